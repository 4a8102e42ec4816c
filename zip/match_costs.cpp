#include "zip/match_costs.h"

#include "zip/block_split.h"

#include <algorithm>
#include <cmath>

#include "platform/maths.h"

namespace {

// Guesses before any statistics: literals of 8 bits, length symbols of 7 or
// 8 bits as the fixed code gives them, distance codes of 5 bits.
constexpr float kGuessLiteralBits = 8.0f;
constexpr float kGuessDistanceBits = 5.0f;
inline float GuessLengthSymbolBits(uint32_t index) { return index < 23 ? 7.0f : 8.0f; }

// Counts that the guesses weigh as, beside the tokens of a chunk.
constexpr float kGuessWeight = 1024.0f;

uint16_t Scaled(float bits) {
  const float clamped = std::min(std::max(bits, 1.0f), 15.0f + 13.0f);
  return static_cast<uint16_t>(clamped * kCostScale + 0.5f);
}

void SetMatchCosts(MatchCosts* costs, const float* lengthSymbolBits, const float* distanceBits) {
  for (uint32_t length = 0; length <= kMaxMatchLength; ++length) {
    if (length < 3) {
      costs->length[length] = 0;
      continue;
    }
    const uint32_t index = kLengthIndex[length - 3];
    costs->length[length] = Scaled(lengthSymbolBits[index] + kLengthExtraBits[index]);
  }
  for (uint32_t code = 0; code <= kLastDistanceCode; ++code)
    costs->distance[code] = Scaled(distanceBits[code] + kDistanceExtraBits[code]);
}

}  // namespace

void CostsInitial(MatchCosts* costs) {
  for (uint16_t& literal : costs->literal) literal = Scaled(kGuessLiteralBits);
  float lengthBits[29], distanceBits[30];
  for (uint32_t index = 0; index < 29; ++index) lengthBits[index] = GuessLengthSymbolBits(index);
  for (float& bits : distanceBits) bits = kGuessDistanceBits;
  SetMatchCosts(costs, lengthBits, distanceBits);
}

void CostsFromBytes(MatchCosts* costs, const uint8_t* bytes, uint32_t count) {
  uint32_t counts[256] = {};
  for (uint32_t i = 0; i < count; ++i) counts[bytes[i]] += 1;
  const float total = static_cast<float>(count) + 256.0f * 0.5f;
  for (uint32_t byte = 0; byte < 256; ++byte)
    costs->literal[byte] = Scaled(platform::Log2(total / (static_cast<float>(counts[byte]) + 0.5f)));
}

void CostsFromCounts(MatchCosts* costs, const uint32_t* counts) {
  uint32_t symbols = 0, matches = 0;
  for (uint32_t symbol = 0; symbol < kSplitLitLenSymbols; ++symbol) symbols += counts[symbol];
  for (uint32_t code = 0; code < 30; ++code) matches += counts[kSplitLitLenSymbols + code];
  // A literal or length symbol shares its code with all the others; the
  // guesses add the shares of an 8-bit literal and a 7- or 8-bit length.
  const float total = static_cast<float>(symbols) + kGuessWeight;
  const float literalGuess = kGuessWeight * std::exp2(-kGuessLiteralBits);
  for (uint32_t byte = 0; byte < 256; ++byte)
    costs->literal[byte] = Scaled(platform::Log2(total / (static_cast<float>(counts[byte]) + literalGuess)));
  float lengthBits[29], distanceBits[30];
  for (uint32_t index = 0; index < 29; ++index) {
    const float guess = kGuessWeight * std::exp2(-GuessLengthSymbolBits(index));
    lengthBits[index] = platform::Log2(total / (static_cast<float>(counts[kFirstLengthSymbol + index]) + guess));
  }
  const float distances = static_cast<float>(matches) + kGuessWeight;
  const float distanceGuess = kGuessWeight * std::exp2(-kGuessDistanceBits);
  for (uint32_t code = 0; code < 30; ++code)
    distanceBits[code] = platform::Log2(distances / (static_cast<float>(counts[kSplitLitLenSymbols + code]) + distanceGuess));
  SetMatchCosts(costs, lengthBits, distanceBits);
}

void FillLiteralCostSums(LiteralCostSums* sums, const MatchCosts& costs, const uint8_t* window, int32_t start,
                         int32_t fill) {
  const int32_t end = std::min(fill, start + kCostSumStretch + static_cast<int32_t>(kMaxMatchLength));
  uint32_t sum = 0;
  sums->sums[0] = 0;
  for (int32_t i = start; i < end; ++i) sums->sums[i - start + 1] = sum += costs.literal[window[i]];
  sums->start = start;
  sums->limit = start + kCostSumStretch;
}
