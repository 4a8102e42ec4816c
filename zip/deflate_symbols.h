// From a match to the symbols Deflate sends for it: the length symbol of each
// length, the distance code of each distance, and the compressor's 32-bit
// token of a match. Shared by the plain compressor and the levels.
#pragma once

#include <array>
#include <cstdint>

#include "zip/deflate_format.h"

// Index 0..28 of the length symbol (257 + index) of each length 3..258.
inline constexpr std::array<uint8_t, 256> kLengthIndex = [] {
  std::array<uint8_t, 256> table{};
  for (int index = 0; index < 29; ++index) {
    int last = index == 28 ? 258 : (index == 27 ? 257 : kLengthBase[index + 1] - 1);
    for (int length = kLengthBase[index]; length <= last; ++length) table[length - 3] = static_cast<uint8_t>(index);
  }
  return table;
}();

// Distance codes: distances 1..256 directly, longer ones by (distance - 1) / 128.
inline constexpr std::array<uint8_t, 512> kDistanceCode = [] {
  std::array<uint8_t, 512> table{};
  for (int code = 0; code < 30; ++code) {
    int last = code == 29 ? 32768 : kDistanceBase[code + 1] - 1;
    for (int distance = kDistanceBase[code]; distance <= last; ++distance) {
      if (distance <= 256)
        table[distance - 1] = static_cast<uint8_t>(code);
      else
        table[256 + ((distance - 1) >> 7)] = static_cast<uint8_t>(code);
    }
  }
  return table;
}();

// A select, not a branch: near and far distances alternate unpredictably.
inline uint32_t DistanceCode(uint32_t distance) {
  const uint32_t index = distance - 1;
  return kDistanceCode[index < 256 ? index : 256 + (index >> 7)];
}

// Tokens, one per literal or match, each holding the parts Deflate sends for
// it, so that the token writer takes every token the same way, without a
// branch on its kind:
//
// - bits 0..9: where its first part's code stands in the writer's table: a
//   literal's byte (0..255), or 256 + a match's length (259..514), which
//   stands for the length symbol with its extra bits;
// - bits 10..14: the distance code (0..29), or kTokenNoDistance for a literal;
// - bits 15..27: the distance's extra-bits value (0 for a literal).
constexpr uint32_t kTokenCodeMask = 0x3FF;
constexpr uint32_t kTokenMatchBase = 256;
constexpr uint32_t kTokenCodes = kTokenMatchBase + kMaxMatchLength + 1;
constexpr uint32_t kTokenDistanceCodeShift = 10;
constexpr uint32_t kTokenDistanceExtraShift = 15;
constexpr uint32_t kTokenNoDistance = 30;

inline uint32_t LiteralToken(uint32_t byte) { return byte | (kTokenNoDistance << kTokenDistanceCodeShift); }
inline bool TokenIsMatch(uint32_t token) { return (token & kTokenCodeMask) >= kTokenMatchBase; }
inline uint32_t TokenLiteral(uint32_t token) { return token & 0xFF; }
inline uint32_t TokenLength(uint32_t token) { return (token & kTokenCodeMask) - kTokenMatchBase; }  // of a match
inline uint32_t TokenDistanceCode(uint32_t token) { return (token >> kTokenDistanceCodeShift) & 31; }
inline uint32_t TokenDistanceExtra(uint32_t token) { return token >> kTokenDistanceExtraShift; }

// A match's distance part of its token, for each distance code: the code,
// less the code's first distance in the extra bits' place, so that adding
// the distance there gives the code and the extra-bits value.
inline constexpr std::array<uint32_t, kLastDistanceCode + 1> kDistancePartBase = [] {
  std::array<uint32_t, kLastDistanceCode + 1> table{};
  for (uint32_t code = 0; code <= kLastDistanceCode; ++code)
    table[code] = (code << kTokenDistanceCodeShift) - (uint32_t{kDistanceBase[code]} << kTokenDistanceExtraShift);
  return table;
}();

inline uint32_t MatchToken(uint32_t length, uint32_t distance) {
  return (kTokenMatchBase + length) + kDistancePartBase[DistanceCode(distance)] + (distance << kTokenDistanceExtraShift);
}

// The literal/length symbol of each token's first part.
inline constexpr std::array<uint16_t, kTokenCodes> kTokenLitLenSymbol = [] {
  std::array<uint16_t, kTokenCodes> table{};
  for (uint32_t index = 0; index < kTokenCodes; ++index)
    table[index] = static_cast<uint16_t>(index < kTokenMatchBase ? index
                                         : index < kTokenMatchBase + 3 ? 0
                                         : kFirstLengthSymbol + kLengthIndex[index - kTokenMatchBase - 3]);
  return table;
}();
inline uint32_t TokenLitLenSymbol(uint32_t token) { return kTokenLitLenSymbol[token & kTokenCodeMask]; }
