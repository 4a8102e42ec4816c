#include "png/sample_transforms.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

uint32_t Sample16(const uint8_t* at) { return uint32_t{at[0]} << 8 | at[1]; }

template <int kSamples, int kSampleBytes>
void DropAlphaOf(const uint8_t* from, uint8_t* to, uint32_t width) {
  constexpr int kKept = (kSamples - 1) * kSampleBytes;
  for (uint32_t i = 0; i < width; ++i, from += kSamples * kSampleBytes, to += kKept) std::memcpy(to, from, kKept);
}

template <int kSamples>
void Scale16DropAlphaOf(const uint8_t* from, uint8_t* to, uint32_t width) {
  for (uint32_t i = 0; i < width; ++i, from += 2 * kSamples, to += kSamples - 1)
    for (int s = 0; s < kSamples - 1; ++s) to[s] = static_cast<uint8_t>(Scale16To8(Sample16(from + 2 * s)));
}

// Grey of 1, 2 or 4 bits: each pixel becomes grey and alpha of as many bits
// each, packed from the high bits; the last byte's unused bits are 0.
template <int kBits>
void GreyKeyAlphaPacked(const uint8_t* from, uint8_t* to, uint32_t width, uint32_t key) {
  constexpr uint32_t kMask = (1u << kBits) - 1;
  constexpr uint32_t kPerByte = 8 / kBits;
  uint32_t pending = 0, pendingBits = 0;
  for (uint32_t i = 0; i < width; ++i) {
    const uint32_t grey = from[i / kPerByte] >> (8 - kBits - (i % kPerByte) * kBits) & kMask;
    pending = pending << (2 * kBits) | grey << kBits | (grey == key ? 0 : kMask);
    pendingBits += 2 * kBits;
    if (pendingBits == 8) {
      *to++ = static_cast<uint8_t>(pending);
      pending = pendingBits = 0;
    }
  }
  if (pendingBits != 0) *to = static_cast<uint8_t>(pending << (8 - pendingBits));
}

template <int kSamples>
void KeyAlpha8(const uint8_t* from, uint8_t* to, uint32_t width, const uint16_t* key) {
  for (uint32_t i = 0; i < width; ++i, from += kSamples, to += kSamples + 1) {
    bool match = true;
    for (int s = 0; s < kSamples; ++s) {
      to[s] = from[s];
      match &= from[s] == key[s];
    }
    to[kSamples] = match ? 0 : 255;
  }
}

template <int kSamples>
void KeyAlpha16(const uint8_t* from, uint8_t* to, uint32_t width, const uint16_t* key) {
  for (uint32_t i = 0; i < width; ++i, from += 2 * kSamples, to += 2 * (kSamples + 1)) {
    bool match = true;
    for (int s = 0; s < kSamples; ++s) match &= Sample16(from + 2 * s) == key[s];
    std::memcpy(to, from, 2 * kSamples);
    const uint8_t alpha = match ? 0 : 255;
    to[2 * kSamples] = to[2 * kSamples + 1] = alpha;
  }
}

template <int kSamples>
void KeyAlphaScale16Of(const uint8_t* from, uint8_t* to, uint32_t width, const uint16_t* key) {
  for (uint32_t i = 0; i < width; ++i, from += 2 * kSamples, to += kSamples + 1) {
    bool match = true;
    for (int s = 0; s < kSamples; ++s) {
      const uint32_t value = Sample16(from + 2 * s);
      match &= value == key[s];
      to[s] = static_cast<uint8_t>(Scale16To8(value));
    }
    to[kSamples] = match ? 0 : 255;
  }
}

template <int kBits, int kChannels>
void PaletteOf(const uint8_t* from, uint8_t* to, uint32_t width, const uint8_t (*palette)[4]) {
  constexpr uint32_t kMask = (1u << kBits) - 1;
  constexpr uint32_t kPerByte = 8 / kBits;
  for (uint32_t i = 0; i < width; ++i, to += kChannels) {
    const uint32_t index = kBits == 8 ? from[i] : from[i / kPerByte] >> (8 - kBits - (i % kPerByte) * kBits) & kMask;
    std::memcpy(to, palette[index], kChannels);
  }
}

template <int kChannels>
void PaletteAtDepth(const SampleTransform& t, const uint8_t* from, uint8_t* to, uint32_t width) {
  switch (t.bitDepth) {
    case 1: PaletteOf<1, kChannels>(from, to, width, t.palette); break;
    case 2: PaletteOf<2, kChannels>(from, to, width, t.palette); break;
    case 4: PaletteOf<4, kChannels>(from, to, width, t.palette); break;
    default: PaletteOf<8, kChannels>(from, to, width, t.palette); break;
  }
}

}  // namespace

void DropAlpha(const SampleTransform& t, const uint8_t* stored, uint8_t* delivered, uint32_t width) {
  if (t.bitDepth == 16) {
    if (t.samples == 2)
      DropAlphaOf<2, 2>(stored, delivered, width);
    else
      DropAlphaOf<4, 2>(stored, delivered, width);
  } else {
    if (t.samples == 2)
      DropAlphaOf<2, 1>(stored, delivered, width);
    else
      DropAlphaOf<4, 1>(stored, delivered, width);
  }
}

void Scale16(const SampleTransform& t, const uint8_t* stored, uint8_t* delivered, uint32_t width) {
  const size_t count = size_t{width} * t.samples;
  size_t i = 0;
#if defined(__SSE2__)
  // Sixteen samples at a time: Scale16To8(v) is also ((v × 0xFF01 >> 16) +
  // 128) >> 8, whose every step fits a 16-bit lane (the tests check each v).
  const __m128i factor = _mm_set1_epi16(static_cast<int16_t>(0xFF01)), half = _mm_set1_epi16(128);
  const auto scale = [&](const uint8_t* at) {
    const __m128i bigEndian = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    const __m128i v = _mm_or_si128(_mm_slli_epi16(bigEndian, 8), _mm_srli_epi16(bigEndian, 8));
    return _mm_srli_epi16(_mm_add_epi16(_mm_mulhi_epu16(v, factor), half), 8);
  };
  for (; i + 16 <= count; i += 16)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(delivered + i), _mm_packus_epi16(scale(stored + 2 * i), scale(stored + 2 * i + 16)));
#endif
  for (; i < count; ++i) delivered[i] = static_cast<uint8_t>(Scale16To8(Sample16(stored + 2 * i)));
}

void Scale16DropAlpha(const SampleTransform& t, const uint8_t* stored, uint8_t* delivered, uint32_t width) {
  if (t.samples == 2)
    Scale16DropAlphaOf<2>(stored, delivered, width);
  else
    Scale16DropAlphaOf<4>(stored, delivered, width);
}

void KeyAlpha(const SampleTransform& t, const uint8_t* stored, uint8_t* delivered, uint32_t width) {
  switch (t.bitDepth) {
    case 1: GreyKeyAlphaPacked<1>(stored, delivered, width, t.key[0]); break;
    case 2: GreyKeyAlphaPacked<2>(stored, delivered, width, t.key[0]); break;
    case 4: GreyKeyAlphaPacked<4>(stored, delivered, width, t.key[0]); break;
    case 8:
      if (t.samples == 1)
        KeyAlpha8<1>(stored, delivered, width, t.key);
      else
        KeyAlpha8<3>(stored, delivered, width, t.key);
      break;
    default:
      if (t.samples == 1)
        KeyAlpha16<1>(stored, delivered, width, t.key);
      else
        KeyAlpha16<3>(stored, delivered, width, t.key);
      break;
  }
}

void KeyAlphaScale16(const SampleTransform& t, const uint8_t* stored, uint8_t* delivered, uint32_t width) {
  if (t.samples == 1)
    KeyAlphaScale16Of<1>(stored, delivered, width, t.key);
  else
    KeyAlphaScale16Of<3>(stored, delivered, width, t.key);
}

void PaletteToRgb(const SampleTransform& t, const uint8_t* stored, uint8_t* delivered, uint32_t width) {
  PaletteAtDepth<3>(t, stored, delivered, width);
}

void PaletteToRgba(const SampleTransform& t, const uint8_t* stored, uint8_t* delivered, uint32_t width) {
  PaletteAtDepth<4>(t, stored, delivered, width);
}
