// Filter method 0 of PNG, reversed: each row is rebuilt in place from the
// filtered bytes and the previous row, all sums modulo 256.
#pragma once

#include <cstdint>
#include <cstdlib>

constexpr uint8_t kFilterNone = 0;
constexpr uint8_t kFilterSub = 1;
constexpr uint8_t kFilterUp = 2;
constexpr uint8_t kFilterAverage = 3;
constexpr uint8_t kFilterPaeth = 4;

// Reverses filterType on the length bytes of current, against prior (the row
// above, already unfiltered; all zero before the first row). bytesPerPixel is
// the distance to the "left" byte. Filter types above 4 leave the row alone.
void Unfilter(const uint8_t* prior, uint8_t* current, uint8_t filterType, int32_t length, int32_t bytesPerPixel);

// Of left a, up b and upper left c, the one closest to p = a + b - c; ties go
// to a, then b. Written without branches on the data, since Paeth is the
// common filter of photographs and sits in the decoder's hottest loop.
inline uint8_t PaethPredictor(uint8_t a, uint8_t b, uint8_t c) {
  const int pa = std::abs(b - c);          // |p - a|
  const int pb = std::abs(a - c);          // |p - b|
  const int pc = std::abs(a + b - 2 * c);  // |p - c|
  const int notA = -static_cast<int>(pa > pb || pa > pc);
  const int cOverB = -static_cast<int>(pb > pc);
  const int bOrC = (b & ~cOverB) | (c & cOverB);
  return static_cast<uint8_t>((a & ~notA) | (bOrC & notA));
}
