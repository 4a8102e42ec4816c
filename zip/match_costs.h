// What the parse expects a literal and a match to cost, in sixteenths of a
// bit: a match is only worth taking where it costs less than the literals it
// replaces. In filtered images literals are cheap (often five or six bits)
// and a short match far back is dearer than its bytes; zlib drops only
// three-byte matches beyond 4096 bytes, these costs drop every match that does
// not pay. The costs come from the symbols of the chunk before, blended with
// plain guesses so that a length or distance that went unused once is not
// priced out for good; the first chunk's literal costs come from its bytes.
#pragma once

#include <cstdint>

#include "zip/deflate_format.h"
#include "zip/deflate_symbols.h"

constexpr uint32_t kCostScale = 16;

struct MatchCosts {
  uint16_t literal[256];
  uint16_t length[kMaxMatchLength + 1];        // the length symbol and its extra bits
  uint16_t distance[kLastDistanceCode + 1];    // the distance code and its extra bits
};

// Plain guesses for every cost.
void CostsInitial(MatchCosts* costs);
// Literal costs from the statistics of these bytes.
void CostsFromBytes(MatchCosts* costs, const uint8_t* bytes, uint32_t count);
// All costs from a chunk's symbol counts (literal/length symbols, then
// distance codes, as block_split.h counts them), blended with the guesses.
void CostsFromCounts(MatchCosts* costs, const uint32_t* counts);

// The literal costs of the window's bytes summed from the start of a stretch
// of positions, so that what the literals from a position on would cost is
// the difference of two sums, whatever their number: a match is weighed
// against its literals with two loads. A search at a position the stretch
// does not cover fills it afresh from there; the sums, and so every weighing,
// are the same whichever stretch a position falls in.
constexpr int32_t kCostSumStretch = 4096;

struct LiteralCostSums {
  int32_t start = 0;  // the window position whose sum is sums[0]
  int32_t limit = 0;  // positions from start below limit are covered, with all their lengths
  uint32_t sums[kCostSumStretch + kMaxMatchLength + 1];
};

// Covers the positions from start on (bytes up to fill) with the costs.
void FillLiteralCostSums(LiteralCostSums* sums, const MatchCosts& costs, const uint8_t* window, int32_t start,
                         int32_t fill);

// The sums from position on: what the literals of n bytes from there cost
// is at[n] - at[0], for n up to 258 and to the bytes in the window.
inline const uint32_t* LiteralCostsFrom(LiteralCostSums& sums, const MatchCosts& costs, const uint8_t* window,
                                        int32_t fill, int32_t position) {
  if (position >= sums.limit || position < sums.start) [[unlikely]]
    FillLiteralCostSums(&sums, costs, window, position, fill);
  return sums.sums + (position - sums.start);
}

inline uint32_t MatchCost(const MatchCosts& costs, uint32_t length, uint32_t distance) {
  return costs.length[length] + costs.distance[DistanceCode(distance)];
}
