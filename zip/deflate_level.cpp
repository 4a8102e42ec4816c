#include "zip/deflate_level.h"

#include <algorithm>
#include <cstring>
#include <cstdio>
#include <cstdlib>

#include "support/error_codes.h"
#include "support/memory_blocks.h"
#include "zip/adler32.h"
#include "zip/deflate.h"
#include "zip/deflate_format.h"
#include "zip/deflate_symbols.h"
#include "zip/level_parse.h"
#include "zip/zip_stream.h"

namespace {

// The window of levels 1 to 9: 32768 to 65535 bytes of earlier input, then
// the chunk. A chunk is parsed up to kLookahead bytes before the end of what
// the window holds, so that every match it finds has all 258 bytes to grow
// into; those bytes are parsed with the next chunk.
constexpr int32_t kWindowBufferSize = 4 * kWindowSize;
constexpr int32_t kLookahead = kMaxMatchLength + 4;
// A chunk must leave at least 32768 bytes for the window to move by.
static_assert(kWindowBufferSize - kLookahead - kWindowSize >= kWindowSize);
// Bytes after the input that the match search may read (their values never
// change its answers), and room for the chunk's first byte to wait at level 0.
constexpr int32_t kWindowPad = 32;
constexpr int32_t kStoredMax = 65535;
constexpr int32_t kStoredWindowSize = kStoredMax + 1;

constexpr uint32_t kSegmentTokens = 2048;
// The window's buffer at the first run; it doubles as input comes.
constexpr int32_t kFirstWindowRoom = 16384;

inline uint32_t SegmentsFor(uint32_t tokens) { return (tokens + kSegmentTokens - 1) / kSegmentTokens; }

DeflateLevelState* State(DeflateStream* s) { return s->levelState; }

void ReleaseTables(DeflateStream* s) {
  FreqFree(&s->litLenFreq);
  FreqFree(&s->distFreq);
  FreqFree(&s->codeLenFreq);
}

// Room in the window's buffer for `needed` bytes of input: 0, or -4500 with
// the window as it was.
int32_t GrowWindow(DeflateLevelState* state, int32_t needed) {
  if (needed <= state->windowRoom) return 0;
  const int32_t room = std::min(state->capacity, std::max(needed, 2 * state->windowRoom));
  auto* window = static_cast<uint8_t*>(MemAlloc(static_cast<uint32_t>(room + kWindowPad), kMemZeroFill));
  if (!window) return kQelNoMemory;
  if (state->window) std::memcpy(window, state->window, static_cast<size_t>(state->fill));
  MemFree(state->window);
  state->window = window;
  state->windowRoom = room;
  return 0;
}

void ReleaseChunkBuffers(DeflateLevelState* state) {
  MemFree(state->tokens);
  MemFree(state->segments.counts);
  MemFree(state->segments.bytes);
  MemFree(state->segments.cutAfter);
  MemFree(state->plan.segmentEnds);
  state->tokens = nullptr;
  state->segments.counts = nullptr;
  state->segments.bytes = nullptr;
  state->segments.cutAfter = nullptr;
  state->plan.segmentEnds = nullptr;
  state->tokenRoom = 0;
  state->segments.capacity = 0;
}

// A chunk's tokens and segments, for as many tokens as the window holds
// bytes: 0, or -4500 with none of them.
int32_t GrowChunkBuffers(DeflateLevelState* state) {
  const auto tokens = static_cast<uint32_t>(state->windowRoom);
  if (tokens <= state->tokenRoom) return 0;
  ReleaseChunkBuffers(state);
  const uint32_t segments = std::max(1u, SegmentsFor(tokens));
  state->tokens = static_cast<uint32_t*>(MemAlloc(tokens * sizeof(uint32_t), 0));
  state->segments.counts = static_cast<uint16_t*>(MemAlloc(segments * kSplitSymbols * sizeof(uint16_t), 0));
  state->segments.bytes = static_cast<uint32_t*>(MemAlloc(segments * sizeof(uint32_t), 0));
  state->segments.cutAfter = static_cast<bool*>(MemAlloc(segments, 0));
  state->plan.segmentEnds = static_cast<uint32_t*>(MemAlloc(segments * sizeof(uint32_t), 0));
  if (!state->tokens || !state->segments.counts || !state->segments.bytes || !state->segments.cutAfter ||
      !state->plan.segmentEnds) {
    ReleaseChunkBuffers(state);
    return kQelNoMemory;
  }
  state->tokenRoom = tokens;
  state->segments.capacity = segments;
  return 0;
}

void NewChunk(DeflateLevelState* state) {
  state->chunkStart = state->parsePosition;
  state->blockIndex = 0;
  state->blockTokenStart = state->blockByteStart = 0;
  BlockPlan& plan = state->plan;
  if (!state->params) {
    // Level 0: the whole window is one stored block.
    state->tokenCount = 0;
    plan.count = 1;
    state->parsePosition = state->fill;
    return;
  }
  const int32_t end = state->finalChunk ? state->fill : state->fill - kLookahead;
  if (!state->costsKnown)
    CostsFromBytes(&state->costs, state->window + state->parsePosition,
                   static_cast<uint32_t>(std::max(0, end - state->parsePosition)));
  state->literalSums.limit = 0;  // the costs and the window's place may have changed
  const ParseInput input = {state->buckets, state->heads, state->chains, state->placeOfWindow, &state->costs, &state->literalSums,
                            state->window, state->fill, end};
  state->tokenCount = ParseWindow(input, *state->params, &state->parsePosition, state->tokens, &state->segments);
  PlanBlocks(&state->segments, state->params->splitBlocks != 0, &plan);
  if (state->tokenCount) {
    uint32_t counts[kSplitSymbols];
    SumSegments(&state->segments, 0, state->segments.count, counts);
    CostsFromCounts(&state->costs, counts);
    state->costsKnown = 1;
  }
}

// Bits of the run-coded code lengths of one alphabet under the code-length code.
uint32_t LengthsBits(const FrequencyTable* table, uint32_t count, const FrequencyTable* codeLen) {
  uint32_t bits = 0, symbol, extra;
  for (uint32_t position = 0; NextLengthCode(table, &position, count, &symbol, &extra);) {
    bits += codeLen->records[symbol].length;
    if (symbol >= 16) bits += RepeatExtraBits(symbol);
  }
  return bits;
}

uint64_t CodedBits(const uint32_t* counts, const uint8_t* lengths, uint32_t symbols) {
  uint64_t bits = 0;
  for (uint32_t symbol = 0; symbol < symbols; ++symbol) bits += uint64_t{counts[symbol]} * lengths[symbol];
  return bits;
}

// The block's codes, dynamic or fixed, and the type that makes it smallest,
// from its symbol counts (as block_split.h counts them) and its input bytes.
int32_t PlanBlockCodes(DeflateStream* s, const uint32_t* blockCounts, uint32_t bytes) {
  DeflateLevelState* state = State(s);
  uint32_t litLenCounts[kLitLenSymbols] = {};
  uint32_t distCounts[kDistSymbols] = {};
  uint64_t extraBits = 0;
  for (uint32_t symbol = 0; symbol < kSplitLitLenSymbols; ++symbol) litLenCounts[symbol] = blockCounts[symbol];
  for (uint32_t index = 0; index < 29; ++index)
    extraBits += uint64_t{litLenCounts[kFirstLengthSymbol + index]} * kLengthExtraBits[index];
  for (uint32_t code = 0; code <= kLastDistanceCode; ++code) {
    distCounts[code] = blockCounts[kSplitLitLenSymbols + code];
    extraBits += uint64_t{distCounts[code]} * kDistanceExtraBits[code];
  }
  litLenCounts[kEndOfBlock] = 1;

  if (FreqCreate(&s->litLenFreq, kLitLenSymbols) || FreqCreate(&s->distFreq, kDistSymbols) ||
      FreqCreate(&s->codeLenFreq, kCodeLenSymbols))
    return kQelNoMemory;
  uint8_t litLenLengths[kLitLenSymbols], distLengths[kDistSymbols];
  OptimalLengths(litLenCounts, kLitLenSymbols - 1, kMaxCodeLength, litLenLengths);
  litLenLengths[kLitLenSymbols - 1] = 0;
  OptimalLengths(distCounts, kLastDistanceCode + 1, kMaxCodeLength, distLengths);
  for (uint32_t code = kLastDistanceCode + 1; code < kDistSymbols; ++code) distLengths[code] = 0;
  FreqSetLengths(s->litLenFreq, litLenLengths, kLitLenSymbols);
  FreqSetLengths(s->distFreq, distLengths, kDistSymbols);
  s->hlit = LitLenLengthsSent(s->litLenFreq);
  s->hdist = DistLengthsSent(s->distFreq);
  uint32_t codeLenCounts[kCodeLenSymbols] = {};
  uint32_t symbol;
  for (uint32_t position = 0; NextLengthCode(s->litLenFreq, &position, s->hlit, &symbol, nullptr);)
    codeLenCounts[symbol] += 1;
  for (uint32_t position = 0; NextLengthCode(s->distFreq, &position, s->hdist, &symbol, nullptr);)
    codeLenCounts[symbol] += 1;
  uint8_t codeLenLengths[kCodeLenSymbols];
  OptimalLengths(codeLenCounts, kCodeLenSymbols, kMaxCodeLenLength, codeLenLengths);
  FreqSetLengths(s->codeLenFreq, codeLenLengths, kCodeLenSymbols);
  s->hclen = CodeLenLengthsSent(s->codeLenFreq);

  const uint64_t dynamicBits = 3 + 5 + 5 + 4 + 3u * s->hclen + LengthsBits(s->litLenFreq, s->hlit, s->codeLenFreq) +
                               LengthsBits(s->distFreq, s->hdist, s->codeLenFreq) +
                               CodedBits(litLenCounts, litLenLengths, kLitLenSymbols) +
                               CodedBits(distCounts, distLengths, kDistSymbols) + extraBits;
  uint8_t fixedLitLen[kFixedLiteralSymbols], fixedDist[kDistSymbols];
  for (uint32_t i = 0; i < kFixedLiteralSymbols; ++i) fixedLitLen[i] = static_cast<uint8_t>(FixedLiteralLength(i));
  for (uint32_t i = 0; i < kDistSymbols; ++i) fixedDist[i] = i <= kLastDistanceCode ? 5 : 0;
  const uint64_t fixedBits = 3 + CodedBits(litLenCounts, fixedLitLen, kLitLenSymbols) +
                             CodedBits(distCounts, fixedDist, kDistSymbols) + extraBits;
  // Each part of a stored block: its 3 bits, up to 7 of padding, LEN and NLEN.
  const uint64_t storedParts = std::max<uint64_t>(1, (bytes + kStoredMax - 1) / kStoredMax);
  const uint64_t storedBits = storedParts * (3 + 7 + 32) + 8 * uint64_t{bytes};

  if (storedBits < dynamicBits && storedBits < fixedBits) {
    state->blockType = kBlockStored;
  } else if (fixedBits <= dynamicBits) {
    state->blockType = kBlockFixed;
    FreqSetLengths(s->litLenFreq, fixedLitLen, kFixedLiteralSymbols);
    FreqSetLengths(s->distFreq, fixedDist, kDistSymbols);
  } else {
    state->blockType = kBlockDynamic;
  }
  return 0;
}

// Moves the window down by whole 32768-byte steps, keeping at least 32768
// bytes before the parse position for matches to reach into.
void SlideWindow(DeflateLevelState* state) {
  const int32_t shift = (state->parsePosition - kWindowSize) & ~kWindowMask;
  if (shift <= 0) return;
  std::memmove(state->window, state->window + shift, static_cast<size_t>(state->fill - shift));
  state->fill -= shift;
  state->parsePosition -= shift;
  state->placeOfWindow += static_cast<uint32_t>(shift);
}

}  // namespace

int32_t LevelStart(DeflateStream* s, int32_t level, bool filteredRows) {
  auto* state = static_cast<DeflateLevelState*>(MemAlloc(sizeof(DeflateLevelState), kMemZeroFill));
  if (!state) return kQelNoMemory;
  s->levelState = state;
  state->capacity = level == 0 ? kStoredWindowSize : kWindowBufferSize;
  bool made = GrowWindow(state, kFirstWindowRoom) == 0;
  if (made && level > 0) {
    state->params = &LevelParams(level, filteredRows);
    // The tables start zeroed, so that no stream depends on memory it did not write.
    if (state->params->kind == ParseKind::Buckets)
      state->buckets = static_cast<BucketTables*>(MemAlloc(sizeof(BucketTables), kMemZeroFill));
    else if (state->params->kind == ParseKind::Heads)
      state->heads = static_cast<HeadTables*>(MemAlloc(sizeof(HeadTables), kMemZeroFill));
    else
      state->chains = static_cast<ChainTables*>(MemAlloc(sizeof(ChainTables), kMemZeroFill));
    state->segments.segmentTokens = kSegmentTokens;
    made = state->buckets || state->heads || state->chains;
    if (made) CostsInitial(&state->costs);
  }
  if (!made) {
    LevelRelease(s);
    return kQelNoMemory;
  }
  state->blockIndex = state->plan.count = 0;
  return 0;
}

void LevelRelease(DeflateStream* s) {
  DeflateLevelState* state = State(s);
  if (!state) return;
  MemFree(state->window);
  MemFree(state->buckets);
  MemFree(state->heads);
  MemFree(state->chains);
  ReleaseChunkBuffers(state);
  MemFree(state);
  s->levelState = nullptr;
  s->tokens = nullptr;
}

int32_t LevelFill(DeflateStream* s) {
  DeflateLevelState* state = State(s);
  if (s->inRemaining == 0) {
    state->finalChunk = 1;
  } else {
    const auto copied = static_cast<uint32_t>(std::min(s->inRemaining, state->capacity - state->fill));
    if (GrowWindow(state, state->fill + static_cast<int32_t>(copied))) return kQelNoMemory;
    std::memcpy(state->window + state->fill, s->inPos, copied);
    s->adler = Adler32Update(s->adler, s->inPos, copied);
    state->fill += static_cast<int32_t>(copied);
    s->inPos += copied;
    s->inRemaining -= static_cast<int32_t>(copied);
    if (state->fill != state->capacity) return kZipNeedsInput;
  }
  s->topState = DeflateTopState::Block;
  s->blockStep = DeflateBlockStep::Analyse;
  return 0;
}

int32_t LevelAnalyse(DeflateStream* s) {
  DeflateLevelState* state = State(s);
  ReleaseTables(s);
  if (state->blockIndex >= state->plan.count) {
    if (state->params && GrowChunkBuffers(state)) return kQelNoMemory;
    // Level 0 stores all but the window's last byte while more may come, so
    // that the input's last byte always ends up in the final block.
    if (!state->params && !state->finalChunk) state->fill -= 1;
    NewChunk(state);
  }
  const uint32_t index = state->blockIndex;
  uint32_t counts[kSplitSymbols];
  uint32_t bytes, tokens;
  if (state->params) {
    const uint32_t firstSegment = index ? state->plan.segmentEnds[index - 1] : 0;
    const uint32_t lastSegment = state->plan.segmentEnds[index];
    bytes = SumSegments(&state->segments, firstSegment, lastSegment, counts);
    tokens = std::min(lastSegment * state->segments.segmentTokens, state->tokenCount) - state->blockTokenStart;
  } else {
    bytes = static_cast<uint32_t>(state->fill - state->chunkStart);
    tokens = 0;
    std::memset(counts, 0, sizeof counts);
  }
  s->finalBlock = state->finalChunk && index + 1 == state->plan.count;
  s->tokens = state->tokens + state->blockTokenStart;
  s->tokenCount = tokens;
  s->cursor = 0;
  s->tokenPart = MatchPart::LengthSymbol;
  state->storedNext = state->chunkStart + static_cast<int32_t>(state->blockByteStart);
  state->storedEnd = state->storedNext + static_cast<int32_t>(bytes);
  state->storedPartEnd = std::min(state->storedEnd, state->storedNext + kStoredMax);
  if (!state->params && bytes > 0) {
    state->blockType = kBlockStored;
    return 0;
  }
  if (int32_t result = PlanBlockCodes(s, counts, bytes)) {
    ReleaseTables(s);
    return result;
  }
  if (state->blockType != kBlockStored) FillTokenCodes(s);
  return 0;
}

uint32_t LevelBlockHeader(DeflateStream* s) {
  const DeflateLevelState* state = State(s);
  bool last = s->finalBlock != 0;
  switch (state->blockType) {
    case kBlockStored:
      s->blockStep = DeflateBlockStep::StoredAlign;
      last = last && state->storedPartEnd == state->storedEnd;
      break;
    case kBlockFixed: s->blockStep = DeflateBlockStep::WriteTokens; break;
    default: s->blockStep = DeflateBlockStep::WriteHlit; break;
  }
  return (state->blockType << 1) | (last ? 1u : 0u);
}

int32_t LevelWriteStored(DeflateStream* s) {
  using Step = DeflateBlockStep;
  DeflateLevelState* state = State(s);
  for (;;) {
    switch (s->blockStep) {
      case Step::StoredAlign:
        s->blockStep = Step::StoredLength;
        s->cursor = 0;
        if (AlignBits(s)) return kZipOutputFull;
        break;
      case Step::StoredLength: {
        const auto length = static_cast<uint32_t>(state->storedPartEnd - state->storedNext);
        while (s->cursor < 4) {
          const uint32_t field = s->cursor < 2 ? length : ~length;
          const uint32_t byte = (field >> (8 * (s->cursor & 1))) & 0xFF;
          ++s->cursor;
          if (PutBits(s, byte, 8)) return kZipOutputFull;
        }
        s->blockStep = Step::StoredBytes;
        break;
      }
      case Step::StoredBytes: {
        // The bit buffer is empty here: the bytes go straight to the output.
        const int32_t copied = std::min(s->outRemaining, state->storedPartEnd - state->storedNext);
        std::memcpy(s->outPos, state->window + state->storedNext, static_cast<size_t>(copied));
        s->outPos += copied;
        s->outRemaining -= copied;
        state->storedNext += copied;
        if (state->storedNext < state->storedPartEnd) return kZipOutputFull;
        if (state->storedNext < state->storedEnd) {
          state->storedPartEnd = std::min(state->storedEnd, state->storedNext + kStoredMax);
          s->blockStep = Step::WriteBlockType;
          if (s->outRemaining == 0) return kZipOutputFull;
          return 0;
        }
        const int32_t result = LevelFinishBlock(s);
        if (result == 0 && s->outRemaining == 0) return kZipOutputFull;
        return result;
      }
      default: return 0;
    }
  }
}

int32_t LevelFinishBlock(DeflateStream* s) {
  DeflateLevelState* state = State(s);
  const bool stored = state->blockType == kBlockStored;
  uint32_t code = 0, length = 0;
  if (!stored) CodeLookup(s->litLenFreq, kEndOfBlock, &code, &length);
  ReleaseTables(s);
  state->blockTokenStart += s->tokenCount;
  state->blockByteStart = static_cast<uint32_t>(state->storedEnd - state->chunkStart);  // the block's end
  state->blockIndex += 1;
  if (state->blockIndex < state->plan.count) {
    s->topState = DeflateTopState::Block;
  } else if (state->finalChunk) {
    s->topState = DeflateTopState::Align;
  } else {
    if (state->params) {
      SlideWindow(state);
    } else {
      // Level 0 keeps the byte it held back.
      state->window[0] = state->window[state->fill];
      state->fill = 1;
      state->parsePosition = 0;
    }
    s->topState = s->inRemaining == 0 ? DeflateTopState::AnswerNeedsInput : DeflateTopState::Fill;
  }
  s->blockStep = DeflateBlockStep::Analyse;
  if (!stored && PutBits(s, code, length)) return kZipOutputFull;
  return 0;
}
