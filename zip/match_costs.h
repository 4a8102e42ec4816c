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

inline uint32_t MatchCost(const MatchCosts& costs, uint32_t length, uint32_t distance) {
  return costs.length[length] + costs.distance[DistanceCode(distance)];
}
