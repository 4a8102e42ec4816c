// Filter method 0 of PNG, as the writer applies it: each byte of a row minus
// its predictor, all differences modulo 256, with the row above as the host
// gave it (all zero above the first row). The adaptive writer also chooses a
// filter for each row here.
#pragma once

#include <cstdint>

#include "png/unfilter.h"  // the filter type numbers

// The distance to the "left" byte: the bytes of a pixel, at least 1.
inline int32_t FilterDistance(uint32_t bitDepth, int32_t samplesPerPixel) {
  const int32_t bytes = static_cast<int32_t>(bitDepth * static_cast<uint32_t>(samplesPerPixel) / 8);
  return bytes > 0 ? bytes : 1;
}

// Writes the length bytes of row, filtered with filterType (0 to 4) against
// prior, to out. bytesPerPixel is the distance to the "left" byte (1 for the
// depths below 8). out does not overlap row or prior.
void FilterRow(const uint8_t* prior, const uint8_t* row, uint8_t* out, uint8_t filterType, int32_t length,
               int32_t bytesPerPixel);

// The filter the adaptive writer gives the row: of the five, the one whose
// filtered bytes need the fewest bits, each byte read as signed and counted
// by the bit length of its magnitude (ties go to the lower type). A code
// spends about as many bits on a difference as its size has digits, so this
// estimate follows the compressed size more closely than the sum of the
// magnitudes that libpng minimises, and on photographs it chooses filters
// whose files come out smaller; it is as quick to find.
uint8_t ChooseRowFilter(const uint8_t* prior, const uint8_t* row, int32_t length, int32_t bytesPerPixel);

// The score ChooseRowFilter compares: the bit lengths of the magnitudes of the
// row's bytes filtered with filterType, each byte read as signed (0x80 has 8
// bits, 0 none), summed.
uint64_t FilterScore(const uint8_t* prior, const uint8_t* row, uint8_t filterType, int32_t length,
                     int32_t bytesPerPixel);
