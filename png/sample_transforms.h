// Sample transforms: what turns a row as PNG stores it (unfiltered, whole,
// in order) into the row a host asked for: alpha dropped, 16-bit samples
// scaled to 8 bits, a tRNS colour made into an alpha sample, palette indexes
// made into their colours. Each runs over a whole row at a time into a row
// buffer of its own, from which requests of any size are served.
#pragma once

#include <cstdint>

struct SampleTransform;

// Converts the width pixels of stored into delivered; the two do not overlap.
using RowConvert = void (*)(const SampleTransform& transform, const uint8_t* stored, uint8_t* delivered,
                            uint32_t width);

struct SampleTransform {
  RowConvert convert;           // null: rows reach the host as stored
  uint8_t bitDepth;             // of the stored samples
  uint8_t samples;              // stored samples per pixel
  uint16_t key[3];              // the tRNS colour (grey, or red, green, blue), cut to bitDepth bits
  const uint8_t (*palette)[4];  // red, green, blue and alpha of each of 256 indexes
};

// A 16-bit sample v as 8 bits: v × 255 / 65535 rounded to the nearest, which
// is what libpng's png_set_scale_16 gives (not png_set_strip_16's high byte).
inline uint32_t Scale16To8(uint32_t v) { return ((v + 128) - ((v + 128) >> 8)) >> 8; }

// Grey with alpha (samples 2) or RGB with alpha (samples 4), at bit depth 8
// or 16: the alpha sample left out.
void DropAlpha(const SampleTransform& transform, const uint8_t* stored, uint8_t* delivered, uint32_t width);
// 16-bit samples as 8, every sample of the pixel.
void Scale16(const SampleTransform& transform, const uint8_t* stored, uint8_t* delivered, uint32_t width);
// 16-bit grey or RGB with alpha as 8-bit grey or RGB: alpha left out.
void Scale16DropAlpha(const SampleTransform& transform, const uint8_t* stored, uint8_t* delivered, uint32_t width);
// Grey or RGB with an alpha sample after each pixel: 0 where the pixel is
// the key colour, else the largest sample value. At bit depths 1, 2 and 4
// (grey only) a pixel of grey and alpha takes twice the bits, packed as PNG
// packs samples. At 16 bits the key is compared before any scaling.
void KeyAlpha(const SampleTransform& transform, const uint8_t* stored, uint8_t* delivered, uint32_t width);
// The same, from 16-bit samples to 8-bit ones.
void KeyAlphaScale16(const SampleTransform& transform, const uint8_t* stored, uint8_t* delivered, uint32_t width);
// Palette indexes of bit depth 1, 2, 4 or 8 as 8-bit red, green and blue; or
// red, green, blue and alpha.
void PaletteToRgb(const SampleTransform& transform, const uint8_t* stored, uint8_t* delivered, uint32_t width);
void PaletteToRgba(const SampleTransform& transform, const uint8_t* stored, uint8_t* delivered, uint32_t width);
