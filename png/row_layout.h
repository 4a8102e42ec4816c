// The shape of a PNG row: samples per pixel by colour type, and the row's
// length in bytes, checked before anything is sized by it.
#pragma once

#include <cstdint>

// PNG colour types.
constexpr uint8_t kColourGrey = 0;
constexpr uint8_t kColourRgb = 2;
constexpr uint8_t kColourPalette = 3;
constexpr uint8_t kColourGreyAlpha = 4;
constexpr uint8_t kColourRgbAlpha = 6;

// 3 for RGB, 2 for grey with alpha, 4 for RGB with alpha, else 1.
int32_t SamplesPerPixelOf(uint8_t colourType);

// (bits × width × samples + 7) / 8 into *rowBytes; false, with *rowBytes
// untouched, when it does not fit a signed 32-bit length.
bool RowBytesFor(uint32_t bitDepth, uint32_t width, uint32_t samplesPerPixel, int32_t* rowBytes);

// The distance from a byte to the "left" byte of the row filters: the bytes
// of a pixel, and 1 where pixels are smaller than a byte. The plain reader
// reads colour type 2 at bit depths 1 and 4 too, which PNG does not allow;
// there it keeps the distance of its 8-bit rows, the samples per pixel.
int32_t FilterBytesPerPixel(uint32_t bitDepth, int32_t samplesPerPixel);

// The most bytes one row buffer of a page may have: the setting
// QELPNG_MAX_ROW_BYTES (a positive decimal number of bytes), or 256 MiB, more
// than any real image needs. It keeps a small file from making a page commit
// gigabytes for rows it may never have.
int64_t RowBufferLimit();

// The most bytes the rows an interlaced image holds back may have (the even
// rows of the image, which passes 1 to 6 fill before any row can be
// delivered): the setting QELPNG_MAX_INTERLACE_BYTES (a positive decimal
// number of bytes), or 1 GiB, more than the 600 MB of a 20000 × 20000 RGB
// image. Like the row bound, it is read at every page.
int64_t InterlaceBufferLimit();
