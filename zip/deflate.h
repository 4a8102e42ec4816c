// The deflate compressor: a resumable state machine that turns the bytes it is
// fed into a zlib stream of dynamic-Huffman blocks. Its choices are fixed: the
// header 0x78 0x9C, blocks of at most 32768 bytes with matches searched only
// inside the block (greedily, by hash chains built afresh for every block),
// and the Adler-32 of all input at the end.
//
// Every state that writes sets its successor before it writes, so a run cut
// short by a full output buffer continues on the next run with the next item
// and nothing is written twice.
#pragma once

#include <cstdint>

#include "zip/deflate_format.h"
#include "zip/deflate_symbols.h"
#include "zip/hash.h"
#include "zip/huffmake.h"

struct DeflateLevelState;

enum class DeflateTopState : int32_t {
  Start,
  WriteCmf,
  WriteFlg,
  Fill,
  Block,
  Align,
  TrailerByte1,
  TrailerByte2,
  TrailerByte3,
  TrailerByte4,
  Done,
  // A non-final block ended with all input consumed, but its end-of-block
  // code filled the output: the run after that answers 1 and does nothing else.
  AnswerNeedsInput,
};

enum class DeflateBlockStep : int32_t {
  Analyse,
  WriteBlockType,
  WriteHlit,
  WriteHdist,
  WriteHclen,
  WriteCodeLenLengths,
  WriteLitLenLengths,
  LitLenRepeatBits,
  WriteDistLengths,
  DistRepeatBits,
  WriteTokens,
  // A stored block of the levels, after its 3 header bits.
  StoredAlign,
  StoredLength,
  StoredBytes,
};

constexpr uint32_t kDeflateBufferSize = 32769;  // a full block and the first byte of the next
constexpr uint32_t kDeflateBlockSize = 32768;
constexpr uint32_t kDeflateTokenCapacity = 32768;  // a block never yields more tokens than bytes

// Parts of a match being written, kept in tokenPart across interruptions.
enum class MatchPart : int32_t { LengthSymbol, LengthExtra, DistanceCode, DistanceExtra };

struct DeflateStream {
  DeflateTopState topState;
  DeflateBlockStep blockStep;
  int32_t finalBlock;      // 1 while the block being built is the last one
  uint32_t cursor;         // position kept across interruptions by the writing steps
  uint32_t pendingRepeat;  // low byte: a repeat code whose extra bits are still to be written; next byte: their value
  uint32_t bitBuffer;      // bits not yet stored, the oldest in bit 0
  int32_t bitCount;
  uint16_t hclen;          // code-length code lengths sent (4..19)
  uint16_t hlit;           // literal/length code lengths sent (257..286)
  uint16_t hdist;          // distance code lengths sent (1..30)
  uint32_t adler;          // Adler-32 of all input consumed
  uint8_t* outPos;
  int32_t outRemaining;
  int32_t outSize;
  const uint8_t* inPos;
  int32_t inRemaining;
  uint32_t bufferSize;     // kDeflateBufferSize while the stream runs, 0 after its end
  uint32_t pending;        // bytes in the input buffer not yet compressed
  int32_t matchLimit;      // length of the current block minus 2; -1 for a block of one byte
  uint32_t fill;           // where the next input byte is copied
  void* bufferBlock;       // the input buffer's allocation, released at the end of the stream
  uint8_t* buffer;
  uint32_t tokenCapacity;
  uint32_t tokenCount;
  void* tokenBlock;        // the token buffer's allocation, made on the first block
  uint32_t* tokens;
  // The hash chains, made on the first block, indexed afresh for each block and
  // released after the last; the block's three tables, from Analyse to the
  // end of WriteTokens.
  HashChains* hash;
  FrequencyTable* litLenFreq;
  FrequencyTable* distFreq;
  FrequencyTable* codeLenFreq;
  // The part of the match at cursor that goes out next, when an earlier part
  // of it filled the output.
  MatchPart tokenPart;
  // The block's codes as the token writer reads them (deflate_symbols.h).
  // For each literal and for each match length (its length symbol with the
  // extra bits after it): the bits to send in bits 0..19 and their number in
  // 24..28. For each distance code: the code in bits 0..15, its length in
  // 16..19 and the number of extra bits after it in 20..23; a literal's
  // distance part is empty. Zero where there is no code.
  uint32_t tokenCodes[kTokenCodes];
  uint32_t distanceCodes[kTokenNoDistance + 1];
  // A compression level asked for before the first run (DeflateSetLevel);
  // without one the stream is the plain compressor described above.
  uint8_t levelChosen;
  uint8_t level;                  // 0 to 9
  uint8_t filteredRows;           // the input is filtered image rows (DeflateSetFilteredRows)
  DeflateLevelState* levelState;  // the level's window, chains and tokens, from the first run (deflate_level.h)
};

// Consumes input and writes output: 1 needs input, 2 output full, 3 end of
// stream, -4500 out of memory (the state stays where it was), -1 for an
// output buffer of fewer than 2 bytes, a negative input length or input
// without an address (refused before anything changes).
int32_t DeflateEngineRun(DeflateStream* stream);

// Chooses a compression level, 0 to 9, for a stream that has not run yet:
// 0, or -1 for a level out of range or a stream already started.
int32_t DeflateEngineSetLevel(DeflateStream* stream, int32_t level);
// Says, for a stream that has not run yet, that its input is filtered image
// rows: 0, or -1 for a stream already started.
int32_t DeflateEngineSetFilteredRows(DeflateStream* stream);

// The tables from which the token writer takes each token's bits, from the
// block's literal/length and distance codes.
void FillTokenCodes(DeflateStream* stream);

// Releases everything the stream holds, at whatever point it stands: the
// block's chains and tables, the input buffer and the token buffer. The
// stream record itself stays.
void DeflateEngineRelease(DeflateStream* stream);
