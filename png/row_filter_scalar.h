// The plain loops of FilterRow and FilterScore, for every filter type and
// pixel size: what a processor without SSE2 runs, and what the SSE2 paths
// leave to them (the first pixel of a row, and its last bytes, where a vector
// load would reach past its end).
#pragma once

#include <cstdint>

// The bytes from `from` to length of the row, filtered into out.
void FilterRowScalar(const uint8_t* prior, const uint8_t* row, uint8_t* out, uint8_t filterType, int32_t from,
                     int32_t length, int32_t bytesPerPixel);

// FilterScore over the bytes from `from` to length of the row.
uint64_t FilterScoreScalar(const uint8_t* prior, const uint8_t* row, uint8_t filterType, int32_t from,
                           int32_t length, int32_t bytesPerPixel);
