#include "zip/deflate.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "support/error_codes.h"
#include "support/memory_blocks.h"
#include "zip/adler32.h"
#include "zip/deflate_format.h"
#include "zip/deflate_level.h"
#include "zip/deflate_levels.h"
#include "zip/deflate_symbols.h"
#include "zip/zip_stream.h"

namespace {

// Answer of the block steps when the block is finished and the run goes on.
constexpr int32_t kBlockFinished = 0;

inline uint32_t BlockLength(const DeflateStream* s) { return std::min<uint32_t>(s->pending, kDeflateBlockSize); }

void ReleaseBlockTables(DeflateStream* s) {
  FreqFree(&s->litLenFreq);
  FreqFree(&s->distFreq);
  FreqFree(&s->codeLenFreq);
}

// Turns the block into tokens by greedy matching and counts their symbols.
// Answers the number of tokens.
uint32_t TokeniseBlock(DeflateStream* s, uint32_t blockLength, uint32_t* litLenCounts, uint32_t* distCounts) {
  const uint8_t* block = s->buffer;
  uint32_t* tokens = s->tokens;
  HashChains* hash = s->hash;
  uint32_t count = 0;

  const uint32_t head = std::min<uint32_t>(3, blockLength);
  for (uint32_t p = 0; p < head; ++p) {
    tokens[count++] = LiteralToken(block[p]);
    litLenCounts[block[p]] += 1;
  }
  litLenCounts[kEndOfBlock] += 1;

  // Every position searched has its three bytes in the block, and sees only
  // the positions up to three before it, so no candidate is ever nearer
  // than 3 bytes.
  const int32_t matchLimit = s->matchLimit;
  int32_t p = 3;
  if (p < matchLimit) HashIndexBlock(hash, block, static_cast<uint32_t>(matchLimit));
  // A match and a literal take their own branches: while one search waits
  // for its candidates, the next can already start at the next position.
  const auto addMatch = [&](uint32_t length, uint32_t distance) {
    const uint32_t token = MatchToken(length, distance);
    tokens[count++] = token;
    litLenCounts[kFirstLengthSymbol + kLengthIndex[length - kMinMatch]] += 1;
    distCounts[TokenDistanceCode(token)] += 1;
  };
  const auto addLiteral = [&](uint32_t literal) {
    tokens[count++] = LiteralToken(literal);
    litLenCounts[literal] += 1;
  };
  // Most positions have eight bytes or more after them, up to the block's end.
  const uint8_t* blockEnd = block + blockLength;
  const int32_t eightAheadLimit = std::min<int32_t>(matchLimit, static_cast<int32_t>(blockLength) - 7);
  while (p < eightAheadLimit) {
    const uint8_t* current = block + p;
    const BestMatch best = SearchWithEightAhead(
        hash, block, static_cast<uint32_t>(p), blockEnd - current > kMaxMatchLength ? current + kMaxMatchLength : blockEnd);
    if (best.bits < 8 * kMinMatch) {
      addLiteral(*current);
      p += 1;
      continue;
    }
    addMatch(best.bits >> 3, static_cast<uint32_t>(p) - best.position);
    p += static_cast<int32_t>(best.bits >> 3);
  }
  while (p < matchLimit) {
    uint16_t distance = 0;
    const uint32_t length = LongestMatch(hash, block, static_cast<uint32_t>(p), static_cast<int32_t>(blockLength) - p, &distance);
    if (length < kMinMatch) {
      addLiteral(block[p]);
      p += 1;
      continue;
    }
    addMatch(length, distance);
    p += static_cast<int32_t>(length);
  }
  for (uint32_t tail = std::max<uint32_t>(static_cast<uint32_t>(p), head); tail < blockLength; ++tail) {
    tokens[count++] = LiteralToken(block[tail]);
    litLenCounts[block[tail]] += 1;
  }
  return count;
}

}  // namespace

void FillTokenCodes(DeflateStream* s) {
  for (uint32_t literal = 0; literal < kTokenMatchBase; ++literal) {
    uint32_t code, length;
    CodeLookup(s->litLenFreq, literal, &code, &length);
    s->tokenCodes[literal] = code | (length << 24);
  }
  for (uint32_t matchLength = 0; matchLength <= kMaxMatchLength; ++matchLength) {
    uint32_t& entry = s->tokenCodes[kTokenMatchBase + matchLength];
    entry = 0;
    if (matchLength < kMinMatch) continue;
    const uint32_t index = kLengthIndex[matchLength - kMinMatch];
    uint32_t code, length;
    if (CodeLookup(s->litLenFreq, kFirstLengthSymbol + index, &code, &length)) continue;
    const uint32_t extra = matchLength - kLengthBase[index];
    entry = (code | (extra << length)) | ((length + kLengthExtraBits[index]) << 24);
  }
  for (uint32_t distanceCode = 0; distanceCode <= kLastDistanceCode; ++distanceCode) {
    uint32_t code, length;
    CodeLookup(s->distFreq, distanceCode, &code, &length);
    s->distanceCodes[distanceCode] = code | (length << 16) | (uint32_t{kDistanceExtraBits[distanceCode]} << 20);
  }
  s->distanceCodes[kTokenNoDistance] = 0;
}

namespace {

// Tokenises the block, counts its symbols and builds its three codes. Writes
// nothing, so it runs whole: on a failure it releases what it made, and the
// next run starts it again.
int32_t AnalyseBody(DeflateStream* s) {
  const uint32_t blockLength = BlockLength(s);
  s->matchLimit = static_cast<int32_t>(blockLength) - 2;

  if (!s->tokens) {
    s->tokenBlock = MemAllocLocked(kDeflateTokenCapacity * sizeof(uint32_t), 0);
    if (!s->tokenBlock) return kQelNoMemory;
    s->tokens = static_cast<uint32_t*>(s->tokenBlock);
    s->tokenCapacity = kDeflateTokenCapacity;
  }
  ReleaseBlockTables(s);
  // The chains are kept from block to block and made afresh for each.
  if (!s->hash && HashCreate(&s->hash)) return kQelNoMemory;
  if (FreqCreate(&s->litLenFreq, kLitLenSymbols) || FreqCreate(&s->distFreq, kDistSymbols))
    return kQelNoMemory;

  uint32_t litLenCounts[kLitLenSymbols] = {};
  uint32_t distCounts[kDistSymbols] = {};
  s->tokenCount = TokeniseBlock(s, blockLength, litLenCounts, distCounts);
  FreqAddCounts(s->litLenFreq, litLenCounts);
  FreqAddCounts(s->distFreq, distCounts);

  FrequencyTable* litLen = s->litLenFreq;
  FrequencyTable* dist = s->distFreq;
  if (BuildLengths(litLen, 0) || BuildLengths(dist, 0)) return kQelNoMemory;
  if (FreqCreate(&s->codeLenFreq, kCodeLenSymbols)) return kQelNoMemory;
  s->hlit = LitLenLengthsSent(litLen);
  s->hdist = DistLengthsSent(dist);
  uint32_t symbol;
  for (uint32_t position = 0; NextLengthCode(litLen, &position, s->hlit, &symbol, nullptr);)
    FreqCount(s->codeLenFreq, symbol);
  for (uint32_t position = 0; NextLengthCode(dist, &position, s->hdist, &symbol, nullptr);)
    FreqCount(s->codeLenFreq, symbol);
  if (BuildLengths(s->codeLenFreq, 1)) return kQelNoMemory;
  s->hclen = CodeLenLengthsSent(s->codeLenFreq);
  FillTokenCodes(s);
  return 0;
}

int32_t Analyse(DeflateStream* s) {
  int32_t result = AnalyseBody(s);
  if (result) ReleaseBlockTables(s);
  return result;
}

inline int32_t PutCode(DeflateStream* s, const FrequencyTable* table, uint32_t symbol) {
  uint32_t code, length;
  CodeLookup(table, symbol, &code, &length);
  return PutBits(s, code, length);
}

// The code lengths of one alphabet, run-coded. A repeat code's extra bits go
// out from repeatStep when the code itself filled the output.
int32_t WriteLengths(DeflateStream* s, const FrequencyTable* table, uint32_t count, DeflateBlockStep step,
                     DeflateBlockStep repeatStep) {
  uint32_t symbol, extra;
  while (NextLengthCode(table, &s->cursor, count, &symbol, &extra)) {
    if (symbol < 16) {
      if (PutCode(s, s->codeLenFreq, symbol)) return kZipOutputFull;
      continue;
    }
    s->blockStep = repeatStep;
    s->pendingRepeat = (extra << 8) | symbol;
    if (PutCode(s, s->codeLenFreq, symbol)) return kZipOutputFull;
    s->blockStep = step;
    if (PutBits(s, extra, RepeatExtraBits(symbol))) return kZipOutputFull;
  }
  s->cursor = 0;
  return 0;
}

int32_t WriteRepeatBits(DeflateStream* s, DeflateBlockStep step) {
  s->blockStep = step;
  uint32_t symbol = s->pendingRepeat & 0xFF;
  return PutBits(s, s->pendingRepeat >> 8, RepeatExtraBits(symbol));
}

inline void Store64(uint8_t* out, uint64_t bits) {
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(out, &bits, sizeof bits);
  } else {
    for (int i = 0; i < 8; ++i) out[i] = static_cast<uint8_t>(bits >> (8 * i));
  }
}

// Writes tokens while the output has room for more than a token's bytes,
// with a 64-bit buffer held in registers and no branch on the kind of token:
// no byte it stores can fill the output, so it stops where PutBits would not
// yet have answered 2, and leaves the stream as PutBits would have (fewer
// than 8 bits waiting). It starts only at a token's beginning.
void WriteTokensFast(DeflateStream* s) {
  // A match adds at most 20 + 28 bits to the at most 7 waiting: up to 6
  // bytes, stored 8 at a time, and one byte of the output must stay free.
  constexpr int32_t kRoomNeeded = 8 + 6 + 1;
  const uint32_t end = s->tokenCount;
  uint32_t cursor = s->cursor;
  int32_t room = s->outRemaining;
  if (cursor >= end || room < kRoomNeeded || s->bitCount >= 8 || s->tokenPart != MatchPart::LengthSymbol) return;

  const uint32_t* tokens = s->tokens;
  const uint32_t* firstParts = s->tokenCodes;
  const uint32_t* distances = s->distanceCodes;
  uint64_t bits = s->bitBuffer;
  uint32_t count = static_cast<uint32_t>(s->bitCount);
  uint8_t* out = s->outPos;
  while (cursor < end && room >= kRoomNeeded) {
    const uint32_t token = tokens[cursor++];
    // A literal sends its code and an empty distance part; a match its
    // length part and its distance part.
    const uint32_t first = firstParts[token & kTokenCodeMask];
    const uint32_t distance = distances[TokenDistanceCode(token)];
    const uint32_t codeLength = (distance >> 16) & 0xF;
    const uint64_t second = (distance & 0xFFFF) | (uint64_t{TokenDistanceExtra(token)} << codeLength);
    bits |= uint64_t{first & 0xFFFFF} << count;
    count += first >> 24;
    bits |= second << count;
    count += codeLength + (distance >> 20);
    Store64(out, bits);
    const uint32_t whole = count >> 3;
    out += whole;
    room -= static_cast<int32_t>(whole);
    bits >>= whole * 8;
    count &= 7;
  }
  s->bitBuffer = static_cast<uint32_t>(bits);
  s->bitCount = static_cast<int32_t>(count);
  s->outPos = out;
  s->outRemaining = room;
  s->cursor = cursor;
}

// A token as the parts Deflate sends, each by its own PutBits; the part to
// go out next is kept, so that a full output interrupts between parts.
int32_t WriteToken(DeflateStream* s) {
  const uint32_t token = s->tokens[s->cursor];
  if (!TokenIsMatch(token)) {
    ++s->cursor;
    uint32_t code, length;
    CodeLookup(s->litLenFreq, TokenLiteral(token), &code, &length);
    return PutBits(s, code, length);
  }
  const uint32_t matchLength = TokenLength(token);
  const uint32_t lengthIndex = kLengthIndex[matchLength - kMinMatch];
  const uint32_t distanceCode = TokenDistanceCode(token);
  uint32_t code, length;
  switch (s->tokenPart) {
    case MatchPart::LengthSymbol:
      s->tokenPart = MatchPart::LengthExtra;
      CodeLookup(s->litLenFreq, kFirstLengthSymbol + lengthIndex, &code, &length);
      if (PutBits(s, code, length)) return kZipOutputFull;
      [[fallthrough]];
    case MatchPart::LengthExtra:
      s->tokenPart = MatchPart::DistanceCode;
      if (kLengthExtraBits[lengthIndex] &&
          PutBits(s, matchLength - kLengthBase[lengthIndex], kLengthExtraBits[lengthIndex]))
        return kZipOutputFull;
      [[fallthrough]];
    case MatchPart::DistanceCode:
      s->tokenPart = MatchPart::DistanceExtra;
      CodeLookup(s->distFreq, distanceCode, &code, &length);
      if (PutBits(s, code, length)) return kZipOutputFull;
      [[fallthrough]];
    case MatchPart::DistanceExtra:
      s->tokenPart = MatchPart::LengthSymbol;
      ++s->cursor;
      if (kDistanceExtraBits[distanceCode] &&
          PutBits(s, TokenDistanceExtra(token), kDistanceExtraBits[distanceCode]))
        return kZipOutputFull;
  }
  return 0;
}

int32_t WriteTokens(DeflateStream* s) {
  for (;;) {
    WriteTokensFast(s);
    if (s->cursor >= s->tokenCount) return 0;
    if (WriteToken(s)) return kZipOutputFull;
  }
}

// After the block's last token: the end-of-block code, and where the stream
// goes next. A non-final block leaves one byte, the first of the next block.
int32_t FinishBlock(DeflateStream* s) {
  uint32_t code, length;
  CodeLookup(s->litLenFreq, kEndOfBlock, &code, &length);
  ReleaseBlockTables(s);
  if (s->finalBlock) {
    HashFree(&s->hash);
    s->topState = DeflateTopState::Align;
  } else {
    const uint32_t blockLength = BlockLength(s);
    s->pending -= blockLength;
    s->fill = s->pending;
    if (s->pending) std::memmove(s->buffer, s->buffer + blockLength, s->pending);
    bool needsInput = s->pending && s->inRemaining == 0;
    s->topState = needsInput ? DeflateTopState::AnswerNeedsInput : DeflateTopState::Fill;
  }
  s->blockStep = DeflateBlockStep::Analyse;
  if (PutBits(s, code, length)) return kZipOutputFull;
  return kBlockFinished;
}

int32_t RunBlockSteps(DeflateStream* s) {
  using Step = DeflateBlockStep;
  for (;;) {
    switch (s->blockStep) {
      case Step::Analyse:
        if (int32_t result = s->levelChosen ? LevelAnalyse(s) : Analyse(s)) return result;
        s->blockStep = Step::WriteBlockType;
        break;
      case Step::WriteBlockType:
        if (s->levelChosen) {
          if (PutBits(s, LevelBlockHeader(s), 3)) return kZipOutputFull;
          break;
        }
        s->blockStep = Step::WriteHlit;
        if (PutBits(s, static_cast<uint32_t>(s->finalBlock) + 4, 3)) return kZipOutputFull;
        break;
      case Step::WriteHlit:
        s->blockStep = Step::WriteHdist;
        if (PutBits(s, s->hlit - 257u, 5)) return kZipOutputFull;
        break;
      case Step::WriteHdist:
        s->blockStep = Step::WriteHclen;
        if (PutBits(s, s->hdist - 1u, 5)) return kZipOutputFull;
        break;
      case Step::WriteHclen:
        s->blockStep = Step::WriteCodeLenLengths;
        s->cursor = 0;
        if (PutBits(s, s->hclen - 4u, 4)) return kZipOutputFull;
        break;
      case Step::WriteCodeLenLengths:
        while (s->cursor < s->hclen) {
          uint32_t symbol = kCodeLengthOrder[s->cursor++];
          if (PutBits(s, s->codeLenFreq->records[symbol].length, 3)) return kZipOutputFull;
        }
        s->cursor = 0;
        s->blockStep = Step::WriteLitLenLengths;
        break;
      case Step::WriteLitLenLengths:
        if (WriteLengths(s, s->litLenFreq, s->hlit, Step::WriteLitLenLengths, Step::LitLenRepeatBits))
          return kZipOutputFull;
        s->blockStep = Step::WriteDistLengths;
        break;
      case Step::LitLenRepeatBits:
        if (WriteRepeatBits(s, Step::WriteLitLenLengths)) return kZipOutputFull;
        break;
      case Step::WriteDistLengths:
        if (WriteLengths(s, s->distFreq, s->hdist, Step::WriteDistLengths, Step::DistRepeatBits))
          return kZipOutputFull;
        s->blockStep = Step::WriteTokens;
        break;
      case Step::DistRepeatBits:
        if (WriteRepeatBits(s, Step::WriteDistLengths)) return kZipOutputFull;
        break;
      case Step::WriteTokens:
        if (WriteTokens(s)) return kZipOutputFull;
        return s->levelChosen ? LevelFinishBlock(s) : FinishBlock(s);
      case Step::StoredAlign:
      case Step::StoredLength:
      case Step::StoredBytes:
        return LevelWriteStored(s);
    }
  }
}

void ReleaseInputBuffer(DeflateStream* s) {
  if (s->bufferBlock) MemFreeLocked(s->bufferBlock);
  s->bufferBlock = nullptr;
  s->buffer = nullptr;
  s->bufferSize = 0;
}

}  // namespace

int32_t DeflateEngineRun(DeflateStream* s) {
  using State = DeflateTopState;
  if (s->topState != State::Done) {
    // Refused before anything changes: an output buffer below 2 bytes (a
    // cut-short write could leave more bits waiting than the bit buffer
    // holds), a negative input length, input bytes without an address.
    // Without room left there is nothing to do but say so.
    if (!s->outPos || s->outSize < 2 || s->inRemaining < 0 || (!s->inPos && s->inRemaining > 0))
      return kQelEngineFailed;
    if (s->outRemaining <= 0) return kZipOutputFull;
  }
  for (;;) {
    switch (s->topState) {
      case State::Start:
        if (s->levelChosen) {
          if (LevelStart(s, s->level, s->filteredRows != 0)) return kQelNoMemory;
          s->adler = kAdler32Initial;
          s->topState = State::WriteCmf;
          break;
        }
        s->bufferBlock = MemAllocLocked(kDeflateBufferSize, kMemZeroFill);
        if (!s->bufferBlock) return kQelNoMemory;
        s->buffer = static_cast<uint8_t*>(s->bufferBlock);
        s->bufferSize = kDeflateBufferSize;
        s->pending = 0;
        s->fill = 0;
        s->adler = kAdler32Initial;
        s->topState = State::WriteCmf;
        break;
      case State::WriteCmf:
        s->topState = State::WriteFlg;
        if (PutBits(s, 0x78, 8)) return kZipOutputFull;
        break;
      case State::WriteFlg:
        s->topState = State::Fill;
        if (PutBits(s, s->levelChosen ? LevelFlagByte(s->level) : 0x9C, 8)) return kZipOutputFull;
        break;
      case State::Fill: {
        if (s->levelChosen) {
          if (int32_t result = LevelFill(s)) return result;
          break;
        }
        // A run that finds no input asks for the end. On a stream never given
        // a byte that is an empty final block, so the stream is still whole.
        if (s->inRemaining == 0) {
          s->topState = State::Block;
          s->finalBlock = 1;
          s->blockStep = DeflateBlockStep::Analyse;
          s->fill = 0;
          break;
        }
        uint32_t copied = std::min(static_cast<uint32_t>(s->inRemaining), s->bufferSize - s->fill);
        std::memcpy(s->buffer + s->fill, s->inPos, copied);
        s->adler = Adler32Update(s->adler, s->inPos, copied);
        s->fill += copied;
        s->pending += copied;
        s->inPos += copied;
        s->inRemaining -= static_cast<int32_t>(copied);
        if (s->fill != s->bufferSize) return kZipNeedsInput;
        s->fill = 0;
        s->topState = State::Block;
        s->blockStep = DeflateBlockStep::Analyse;
        break;
      }
      case State::Block:
        if (int32_t result = RunBlockSteps(s)) return result;
        break;
      case State::AnswerNeedsInput:
        s->topState = State::Fill;
        return kZipNeedsInput;
      case State::Align:
        if (AlignBits(s)) return kZipOutputFull;
        s->topState = State::TrailerByte1;
        break;
      case State::TrailerByte1:
        s->topState = State::TrailerByte2;
        if (PutBits(s, (s->adler >> 24) & 0xFF, 8)) return kZipOutputFull;
        break;
      case State::TrailerByte2:
        s->topState = State::TrailerByte3;
        if (PutBits(s, (s->adler >> 16) & 0xFF, 8)) return kZipOutputFull;
        break;
      case State::TrailerByte3:
        s->topState = State::TrailerByte4;
        if (PutBits(s, (s->adler >> 8) & 0xFF, 8)) return kZipOutputFull;
        break;
      case State::TrailerByte4:
        s->topState = State::Done;
        if (PutBits(s, s->adler & 0xFF, 8)) return kZipOutputFull;
        break;
      case State::Done:
        ReleaseInputBuffer(s);
        LevelRelease(s);
        return kZipStreamEnd;
    }
  }
}

int32_t DeflateEngineSetLevel(DeflateStream* s, int32_t level) {
  if (level < 0 || level > kDeflateLevelMax || s->topState != DeflateTopState::Start) return kQelEngineFailed;
  s->levelChosen = 1;
  s->level = static_cast<uint8_t>(level);
  return 0;
}

int32_t DeflateEngineSetFilteredRows(DeflateStream* s) {
  if (s->topState != DeflateTopState::Start) return kQelEngineFailed;
  s->filteredRows = 1;
  return 0;
}

void DeflateEngineRelease(DeflateStream* s) {
  LevelRelease(s);
  ReleaseBlockTables(s);
  HashFree(&s->hash);
  ReleaseInputBuffer(s);
  if (s->tokenBlock) MemFreeLocked(s->tokenBlock);
  s->tokenBlock = nullptr;
  s->tokens = nullptr;
  s->tokenCapacity = 0;
}
