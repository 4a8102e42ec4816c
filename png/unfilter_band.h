// Filter method 0 reversed on a band of rows that follow each other. In a row
// each byte waits on the byte one pixel to its left, a chain that no vector
// shortens, and Average and Paeth make each step of it long. But a byte waits
// on the row above only for the bytes above it and above its left: the next
// row can be rebuilt one byte behind this one. So for pixels of 1 and 2 bytes
// each byte lane of a 16-byte register is a row, lane 0 the row above the
// band, lane k the band's k-th row one byte behind lane k - 1, and a step
// rebuilds one byte of every row, each by its own filter type; the chains of
// the rows run side by side. Wider pixels have shorter chains row by row
// (unfilter_sse2.h); there two or three rows of Average and Paeth go side by
// side a pixel apart. Built where SSE2 is.
#pragma once

#include <cstdint>

// A band holds up to this many rows, below the row above it.
constexpr int32_t kBandRows = 15;

// Whether one band rebuilds these rows sooner than UnfilterInto does one row
// at a time: it takes about as long whatever the types, and pays where the
// rows' chains are long (Average and Paeth on small pixels).
bool BandPaysOff(const uint8_t* types, int32_t count, int32_t length, int32_t bytesPerPixel);
// Whether a band of `count` rows could pay, were all of them Paeth: a check
// that needs no look at the rows.
bool BandCanPayOff(int32_t count, int32_t length, int32_t bytesPerPixel);

// Rebuilds rows[0] to rows[count - 1] (count 1 to kBandRows) in place, row k
// filtered with types[k] (0 to 4), each of `length` bytes, against prior, the
// row above rows[0] (rebuilt; zeros above an image's first row). The rows
// and prior do not overlap; bytesPerPixel is 1 to 8.
void UnfilterBand(const uint8_t* prior, uint8_t* const* rows, const uint8_t* types, int32_t count, int32_t length,
                  int32_t bytesPerPixel);
// The same from filtered[k] into rows[k], which is filtered[k] itself or
// overlaps no row nor prior: a band rebuilt straight into the host's buffer.
void UnfilterBandInto(const uint8_t* prior, const uint8_t* const* filtered, uint8_t* const* rows, const uint8_t* types,
                      int32_t count, int32_t length, int32_t bytesPerPixel);
