// The inflate decoder: a zlib stream (RFC 1950) with a Deflate body (RFC 1951),
// decoded by a resumable state machine. A run decodes as far as its input and
// output allow and answers 1 (needs input), 2 (output full) or 3 (end of
// stream); the next run goes on exactly where it stopped. Decoded bytes pass
// through the history window and reach the caller's buffer in batches.
//
// Choices: the zlib header is checked and a preset dictionary refused; the
// window is 32 KB whatever the header says. The Adler-32 trailer is read only
// when the caller asks for it (InflateCheckTrailer): then the engine sums the
// bytes it delivers and, after the last block, reads the trailer and answers
// 3 only when the two agree. Without that the run answers 3 as soon as the
// last block has been delivered, and the trailer is never looked at.
#pragma once

#include <cstddef>
#include <cstdint>

#include "zip/inflate_table.h"

// States, numbered as the engine has always numbered them (16 is unused).
enum InflateState : int32_t {
  kInflateInit = 0,
  kInflateZlibHeader = 1,
  kInflateBlockHeader = 2,
  kInflateDynamicHeader = 3,
  kInflateStoredLength = 4,
  kInflateStoredCheck = 5,
  kInflateStoredCopy = 6,
  kInflateCodeLenLengths = 7,
  kInflateLitLengths = 8,
  kInflateLitRepeat = 9,
  kInflateLitZeros = 10,      // code 17: 3 bits + 3 zeros
  kInflateLitZerosLong = 11,  // code 18: 7 bits + 11 zeros
  kInflateDistLengths = 12,
  kInflateDistRepeat = 13,
  kInflateDistZeros = 14,
  kInflateDistZerosLong = 15,
  kInflateSymbol = 17,
  kInflateLengthExtra = 18,
  kInflateDistance = 19,
  kInflateDistanceExtra = 20,
  kInflateCopy = 21,
  kInflateFlush = 22,
  kInflateBlockEnd = 23,
  kInflateRelease = 24,
  kInflateFailed = 25,  // a run answered `failure`; every later run answers it again
  kInflateTrailer = 26,  // after the last block, when asked for: the Adler-32, a byte at a time
  kInflateDone = 27,     // the trailer agreed; every later run answers 3
};

// Engine results beyond the run results 1, 2 and 3.
constexpr int32_t kInflateBadHeaderCheck = -30;   // (CMF * 256 + FLG) is not a multiple of 31
constexpr int32_t kInflateBadMethod = -29;        // compression method other than 8
constexpr int32_t kInflatePresetDictionary = -28;
constexpr int32_t kInflateBadBlockType = -26;     // block type 3
constexpr int32_t kInflateBadStoredLength = -23;  // NLEN is not the complement of LEN
constexpr int32_t kInflateBadCode = -22;          // a code no symbol has; too many lengths; symbol 286/287, distance 30/31
constexpr int32_t kInflateBadLengths = -1;        // code lengths that do not form a code
constexpr int32_t kInflateBadCheck = -3;          // the Adler-32 trailer is not the sum of the bytes delivered

constexpr uint16_t kInflatePendingLimit = 32768;
// The window: the 33026 bytes it keeps when it slides, and as many again
// written behind them before it slides next (inflate_window.h).
constexpr uint32_t kInflateWindowSize = 2 * (32768 + 258) + 1024;

// The bit buffer holds fewer bits than a machine word has, so that the fast
// path keeps it in one register on either target.
constexpr uint32_t kInflateBitBufferBits = sizeof(size_t) * 8;

struct InflateStream {
  int32_t state;
  uint8_t windowBits;       // CINFO of the zlib header (read, not used)
  uint8_t blockType;
  int32_t symbol;           // the length symbol or distance code whose extra bits are awaited
  uint16_t matchLength;
  uint16_t matchDistance;   // up to 32768: unsigned
  uint16_t pendingLimit;    // the most bytes that wait in the window before they are delivered
  uint16_t storedLeft;
  int32_t finalBlock;
  uint64_t bitBuffer;       // input bits not yet used, the oldest in bit 0; bits above bitCount are 0
  uint8_t bitCount;
  uint8_t* outPos;
  int32_t outRemaining;
  const uint8_t* inPos;
  int32_t inRemaining;
  uint32_t readPos;         // window index of the next byte to deliver
  uint16_t pending;         // bytes in the window not yet delivered: those from readPos to writePos
  uint32_t windowSize;
  uint32_t writePos;
  int32_t hclen;
  int32_t hclenRead;
  int32_t hlit;
  int32_t litIndex;
  uint8_t prevLitLength;
  int32_t hdist;
  int32_t distIndex;
  uint8_t prevDistLength;
  uint8_t repeatBits;
  uint8_t repeatBase;

  // Beyond the decoder's own fields: the answer a failed stream keeps giving;
  // the bytes delivered so far, counted up to 32768, which with `pending`
  // tell how far back the decoded data reaches; the width of the literal/length
  // table's first level; whether that table holds runs of symbols, or is to
  // be made wide and weighed for runs once the block shows input enough to
  // pay for them; and whether the tables hold the fixed codes (a run of fixed
  // blocks builds them once).
  int32_t failure;
  uint16_t deliveredBytes;
  uint8_t literalTableBits;
  uint8_t literalRuns;
  uint8_t runsWanted;
  uint8_t fixedTables;
  // The trailer check, when asked for: the Adler-32 of the bytes delivered so
  // far, and the stored one as far as its bytes have been read.
  uint8_t checkTrailer;
  uint8_t trailerBytesRead;
  uint32_t adler;
  uint32_t storedAdler;

  // Everything from here on is written before it is read: the window (a
  // distance that reaches before the stream's first byte reads 0s), the code
  // lengths of a dynamic block, and the block's decoding tables. Only the
  // fields above start at 0.
  uint8_t window[kInflateWindowSize];
  uint8_t codeLenLengths[19];
  uint8_t codeLengths[288 + 32];
  uint32_t codeLenSlots[kCodeLenTableSlots];
  uint32_t litSlots[kLiteralTableSlots];
  uint32_t distSlots[kDistanceTableSlots];
};

// Wine's heap maps every block of more than about 92 KB afresh, which would
// cost a small stream more than decoding it.
static_assert(sizeof(InflateStream) <= 90 * 1024);

// The body of InflateRun: 1, 2, 3, or a negative engine result.
int32_t InflateStreamRun(InflateStream* stream);
