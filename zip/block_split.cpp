#include "zip/block_split.h"

#include <bit>
#include <cstring>


namespace {

// log2 of a positive count to about three decimal places, from the float's
// exponent and a cubic on its mantissa: the split compares sizes that differ
// by whole headers, so no more is needed.
inline float FastLog2(uint32_t value) {
  const uint32_t bits = std::bit_cast<uint32_t>(static_cast<float>(value));
  const float exponent = static_cast<float>(static_cast<int32_t>(bits >> 23) - 127);
  const float m = std::bit_cast<float>((bits & 0x7FFFFF) | 0x3F800000) - 1.0f;  // 0 <= m < 1
  return exponent + m * (1.4425449f + m * (-0.7181452f + m * 0.2758972f));
}

// Estimated bits of a block with these counts: each alphabet coded at its
// entropy, plus a header of a fixed part and a few bits for each symbol that
// has a code. Extra bits are left out: no cut changes them.
float EstimatedBits(const uint32_t* counts) {
  float bits = 120.0f;
  const uint32_t alphabets[2][2] = {{0, kSplitLitLenSymbols}, {kSplitLitLenSymbols, kSplitSymbols}};
  for (const auto& range : alphabets) {
    uint32_t total = 0;
    float sum = 0;
    for (uint32_t symbol = range[0]; symbol < range[1]; ++symbol) {
      const uint32_t count = counts[symbol];
      if (!count) continue;
      total += count;
      sum += static_cast<float>(count) * FastLog2(count);
      bits += 4.0f;
    }
    if (total) bits += static_cast<float>(total) * FastLog2(total) - sum;
  }
  return bits;
}

struct Splitter {
  const ChunkSegments* segments;
  bool* cutAfter;  // cutAfter[k]: a block ends after segment k

  void AddSegment(uint32_t* counts, uint32_t segment) const {
    const uint16_t* from = segments->counts + segment * kSplitSymbols;
    for (uint32_t symbol = 0; symbol < kSplitSymbols; ++symbol) counts[symbol] += from[symbol];
  }

  // Segments first to last - 1, whose counts together are whole.
  void Split(uint32_t first, uint32_t last, const uint32_t* whole, float wholeBits) const {
    if (last - first < 2) return;
    uint32_t left[kSplitSymbols] = {};
    uint32_t right[kSplitSymbols];
    float bestBits = wholeBits;
    uint32_t bestCut = 0;
    float bestLeft = 0, bestRight = 0;
    for (uint32_t cut = first + 1; cut < last; ++cut) {
      AddSegment(left, cut - 1);
      for (uint32_t symbol = 0; symbol < kSplitSymbols; ++symbol) right[symbol] = whole[symbol] - left[symbol];
      const float leftBits = EstimatedBits(left), rightBits = EstimatedBits(right);
      if (leftBits + rightBits < bestBits)
        bestBits = leftBits + rightBits, bestCut = cut, bestLeft = leftBits, bestRight = rightBits;
    }
    if (!bestCut) return;
    cutAfter[bestCut - 1] = true;
    SumSegments(segments, first, bestCut, left);
    for (uint32_t symbol = 0; symbol < kSplitSymbols; ++symbol) right[symbol] = whole[symbol] - left[symbol];
    Split(first, bestCut, left, bestLeft);
    Split(bestCut, last, right, bestRight);
  }
};

}  // namespace

void SegmentCounter::OpenNext() {
  if (open_) segments_->bytes[open_ - 1] = bytes_;
  counts_ = segments_->counts + open_ * kSplitSymbols;
  std::memset(counts_, 0, sizeof(uint16_t) * kSplitSymbols);
  ++open_;
  left_ = segments_->segmentTokens;
  bytes_ = 0;
}

void SegmentCounter::Finish() {
  if (open_) segments_->bytes[open_ - 1] = bytes_;
  segments_->count = open_;
}

uint32_t SumSegments(const ChunkSegments* segments, uint32_t first, uint32_t last, uint32_t* counts) {
  std::memset(counts, 0, sizeof(uint32_t) * kSplitSymbols);
  uint32_t bytes = 0;
  for (uint32_t segment = first; segment < last; ++segment) {
    const uint16_t* from = segments->counts + segment * kSplitSymbols;
    for (uint32_t symbol = 0; symbol < kSplitSymbols; ++symbol) counts[symbol] += from[symbol];
    bytes += segments->bytes[segment];
  }
  return bytes;
}

void PlanBlocks(ChunkSegments* segments, bool split, BlockPlan* plan) {
  const uint32_t segmentCount = segments->count;
  if (segmentCount == 0) {
    plan->count = 1;
    plan->segmentEnds[0] = 0;
    return;
  }
  bool* cutAfter = segments->cutAfter;
  std::memset(cutAfter, 0, segmentCount);
  if (split && segmentCount > 1) {
    uint32_t whole[kSplitSymbols];
    SumSegments(segments, 0, segmentCount, whole);
    Splitter{segments, cutAfter}.Split(0, segmentCount, whole, EstimatedBits(whole));
  }
  plan->count = 0;
  for (uint32_t segment = 0; segment < segmentCount; ++segment)
    if (cutAfter[segment] || segment + 1 == segmentCount) plan->segmentEnds[plan->count++] = segment + 1;
}
