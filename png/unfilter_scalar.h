// The plain loops of Unfilter, for every filter type and pixel size: what a
// processor without SSE2 runs, and what the SSE2 paths leave to them (the
// pixel sizes whose bytes gain nothing from vectors, and the last bytes of a
// row, where a vector load would reach past its end). Like UnfilterInto, they
// read the filtered bytes from filtered and write the row to out, which may
// be the same bytes.
#pragma once

#include <cstdint>

void UnfilterScalar(const uint8_t* prior, const uint8_t* filtered, uint8_t* out, uint8_t filterType, int32_t length,
                    int32_t bytesPerPixel);

// The bytes of a row at from and after it, when those before from are
// rebuilt already: one at a time, left and upper left read back from the rows.
void UnfilterTail(const uint8_t* prior, const uint8_t* filtered, uint8_t* out, uint8_t filterType, int32_t from,
                  int32_t length, int32_t bytesPerPixel);
