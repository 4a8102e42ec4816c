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

#include "zip/hash.h"
#include "zip/huffmake.h"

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
};

constexpr uint32_t kDeflateBufferSize = 32769;  // a full block and the first byte of the next
constexpr uint32_t kDeflateBlockSize = 32768;
constexpr uint32_t kDeflateTokenCapacity = 32768;  // a block never yields more tokens than bytes
// The analysis stores a match's four possible tokens before it knows how many
// it keeps, so the token buffer has a few entries more than it ever keeps.
constexpr uint32_t kDeflateTokenSpare = 4;

// Tokens: the two top bits tell the kind, the low 14 bits the value.
constexpr uint16_t kTokenSymbol = 0x0000;       // a literal byte, or a length symbol 257..285
constexpr uint16_t kTokenDistance = 0x4000;     // a distance code 0..29
constexpr uint16_t kTokenLengthExtra = 0x8000;  // extra bits of the length symbol before it
constexpr uint16_t kTokenDistExtra = 0xC000;    // extra bits of the distance code before it
constexpr uint16_t kTokenKindMask = 0xC000;
constexpr uint16_t kTokenValueMask = 0x3FFF;
// The token writer's table is indexed by a token's bits 0..8 and 14:
// literal/length symbols at 0..286, distance codes at 512..541.
constexpr uint32_t kTokenCodeDistances = 512;
constexpr uint32_t kTokenCodeEntries = 1024;
inline uint32_t TokenCodeIndex(uint16_t token) { return ((token >> 5) & 0x200u) | (token & 0x1FFu); }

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
  uint16_t* tokens;
  HashChains* hash;        // the current block's chains and tables, from Analyse to the end of WriteTokens
  FrequencyTable* litLenFreq;
  FrequencyTable* distFreq;
  FrequencyTable* codeLenFreq;
  // The block's codes as the token writer reads them (TokenCodeIndex): bits
  // 0..15 the code, 16..19 its length, 20..23 the extra bits of the token
  // after it; zero where there is no code.
  uint32_t tokenCodes[kTokenCodeEntries];
};

// Consumes input and writes output: 1 needs input, 2 output full, 3 end of
// stream, -4500 out of memory (the state stays where it was), -1 for an
// output buffer of fewer than 2 bytes or a negative input length (refused
// before anything changes).
int32_t DeflateEngineRun(DeflateStream* stream);

// Releases everything the stream holds, at whatever point it stands: the
// block's chains and tables, the input buffer and the token buffer. The
// stream record itself stays.
void DeflateEngineRelease(DeflateStream* stream);
