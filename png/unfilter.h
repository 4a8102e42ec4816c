// Filter method 0 of PNG, reversed: each row is rebuilt in place from the
// filtered bytes and the previous row, all sums modulo 256.
#pragma once

#include <cstdint>

constexpr uint8_t kFilterNone = 0;
constexpr uint8_t kFilterSub = 1;
constexpr uint8_t kFilterUp = 2;
constexpr uint8_t kFilterAverage = 3;
constexpr uint8_t kFilterPaeth = 4;

// Reverses filterType on the length bytes of current, against prior (the row
// above, already unfiltered; all zero before the first row). bytesPerPixel is
// the distance to the "left" byte. Filter types above 4 leave the row alone.
// The two rows do not overlap.
void Unfilter(const uint8_t* prior, uint8_t* current, uint8_t filterType, int32_t length, int32_t bytesPerPixel);

// The same, with the filtered bytes read from filtered and the row written to
// out: the two are the same bytes, or do not overlap. Filter types 0 and
// above 4 copy the row as it is.
void UnfilterInto(const uint8_t* prior, const uint8_t* filtered, uint8_t* out, uint8_t filterType, int32_t length,
                  int32_t bytesPerPixel);

// Of left a, up b and upper left c, the one closest to p = a + b - c; ties go
// to a, then b. Paeth is the common filter of photographs, and in a row each
// byte waits for this answer on the byte before it, so it is written as a
// short chain of compares and selects without branches on the data. With
// t = 3c - (a + b): t <= min(a, b) gives max(a, b), max(a, b) <= t gives
// min(a, b), and c lies strictly between them otherwise, which is the same
// answer as comparing the three distances (the tests check every triple).
inline int32_t PaethPredictor(int32_t a, int32_t b, int32_t c) {  // each 0 to 255
  const int32_t lo = a < b ? a : b;
  const int32_t hi = a < b ? b : a;
  const int32_t t = 3 * c - (a + b);
  const int32_t notHi = hi <= t ? lo : c;
  return t <= lo ? hi : notHi;
}

inline uint8_t PaethPredictor(uint8_t a, uint8_t b, uint8_t c) {
  return static_cast<uint8_t>(PaethPredictor(int32_t{a}, int32_t{b}, int32_t{c}));
}
