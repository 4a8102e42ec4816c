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

// Tokens, one per literal or match: a literal is its byte (below 256); a
// match holds its length (3..258) in bits 18..26, its distance code in bits
// 13..17 and the distance's extra-bits value in bits 0..12. Written out, a
// match is the parts Deflate sends: the length symbol, its extra bits, the
// distance code, its extra bits.
constexpr uint32_t kTokenLengthShift = 18;
constexpr uint32_t kTokenDistanceCodeShift = 13;
constexpr uint32_t kTokenDistanceExtraMask = 0x1FFF;
inline bool TokenIsMatch(uint32_t token) { return token >> kTokenLengthShift; }
inline uint32_t TokenLength(uint32_t token) { return token >> kTokenLengthShift; }
inline uint32_t TokenDistanceCode(uint32_t token) { return (token >> kTokenDistanceCodeShift) & 31; }

inline uint32_t MatchToken(uint32_t length, uint32_t distance) {
  const uint32_t code = DistanceCode(distance);
  return (length << kTokenLengthShift) | (code << kTokenDistanceCodeShift) | (distance - kDistanceBase[code]);
}

// The literal/length symbol of a token.
inline uint32_t TokenLitLenSymbol(uint32_t token) {
  return TokenIsMatch(token) ? kFirstLengthSymbol + kLengthIndex[TokenLength(token) - 3] : token;
}
