#include "png/unfilter_band.h"

#include "png/unfilter.h"
#include "png/unfilter_sse2.h"

#if defined(QEL_UNFILTER_SSE2)

#include <emmintrin.h>

#include <cstring>
#include <cstdlib>

// Where the build does not assume SSE2, only the functions from here on use
// it, and they run only after Sse2Usable has said yes.
#if !defined(__SSE2__)
#pragma GCC push_options
#pragma GCC target("sse2")
#endif

// The helpers of a step are inlined: a call would pass its registers through memory.
#define BAND_INLINE inline __attribute__((always_inline))

namespace {

constexpr int32_t kLanes = 16;

// Rows into columns: lane c of register r goes to lane r of register c. Each
// round interleaves register i with register i + 8, which turns the 8 bits
// of a byte's (register, lane) place by one; four rounds swap the halves.
BAND_INLINE void Transpose(__m128i v[kLanes]) {
#pragma GCC unroll 4
  for (int round = 0; round < 4; ++round) {
    __m128i t[kLanes];
#pragma GCC unroll 8
    for (int i = 0; i < kLanes / 2; ++i) {
      t[2 * i] = _mm_unpacklo_epi8(v[i], v[i + 8]);
      t[2 * i + 1] = _mm_unpackhi_epi8(v[i], v[i + 8]);
    }
#pragma GCC unroll 16
    for (int i = 0; i < kLanes; ++i) v[i] = t[i];
  }
}

BAND_INLINE __m128i Select(__m128i mask, __m128i ifSet, __m128i ifClear) {
  return _mm_or_si128(_mm_and_si128(mask, ifSet), _mm_andnot_si128(mask, ifClear));
}

BAND_INLINE __m128i Abs16(__m128i x) { return _mm_max_epi16(x, _mm_sub_epi16(_mm_setzero_si128(), x)); }

// PaethPredictor on 16-bit lanes, from its definition: with the distances
// pa = |b - c|, pb = |a - c| and pc = |(a - c) + (b - c)|, a unless pa is
// above pb or pc, else b unless pb is above pc, else c.
BAND_INLINE __m128i PaethOf(__m128i a, __m128i b, __m128i c) {
  const __m128i aLessC = _mm_sub_epi16(a, c), bLessC = _mm_sub_epi16(b, c);
  const __m128i pa = Abs16(bLessC), pb = Abs16(aLessC), pc = Abs16(_mm_add_epi16(aLessC, bLessC));
  const __m128i notA = _mm_or_si128(_mm_cmpgt_epi16(pa, pb), _mm_cmpgt_epi16(pa, pc));
  const __m128i notB = _mm_cmpgt_epi16(pb, pc);
  return Select(notA, Select(notB, c, b), a);
}

// The lanes of each filter type; lane 0 and the lanes past the band are none.
struct TypeLanes {
  __m128i sub, up, average, paeth;
};

template <bool kPaeth>
BAND_INLINE __m128i Predictor(const TypeLanes& lanes, __m128i a, __m128i b, __m128i c) {
  const __m128i linear = _mm_or_si128(_mm_and_si128(lanes.sub, a), _mm_and_si128(lanes.up, b));
  const __m128i average = _mm_and_si128(lanes.average, _mm_srli_epi16(_mm_add_epi16(a, b), 1));
  const __m128i predictor = _mm_or_si128(linear, average);
  if constexpr (!kPaeth) return predictor;
  return _mm_or_si128(predictor, _mm_and_si128(lanes.paeth, PaethOf(a, b, c)));
}

// The 16 bytes of a lane's row from `at` on, as 0 where they lie outside its
// `length` bytes; and the bytes of a register that lie inside stored there.
__m128i LoadInside(const uint8_t* row, int32_t at, int32_t length) {
  alignas(16) uint8_t bytes[kLanes] = {};
  const int32_t from = at < 0 ? 0 : at, to = at + kLanes < length ? at + kLanes : length;
  if (from < to) std::memcpy(bytes + (from - at), row + from, static_cast<size_t>(to - from));
  return _mm_load_si128(reinterpret_cast<const __m128i*>(bytes));
}

void StoreInside(uint8_t* row, int32_t at, int32_t length, __m128i value) {
  alignas(16) uint8_t bytes[kLanes];
  _mm_store_si128(reinterpret_cast<__m128i*>(bytes), value);
  const int32_t from = at < 0 ? 0 : at, to = at + kLanes < length ? at + kLanes : length;
  if (from < to) std::memcpy(row + from, bytes + (from - at), static_cast<size_t>(to - from));
}

// The lane masks of a type, as bytes: 0xFF in the lanes of the rows of that
// type, for the rows of lanes 0 to 7 and 8 to 15 apart.
struct BandTypes {
  TypeLanes low, high;
  bool paeth = false;
};

BandTypes TypesOf(const uint8_t* types, int32_t count) {
  alignas(16) int16_t masks[4][kLanes] = {};
  BandTypes band;
  for (int32_t lane = 1; lane <= count; ++lane) {
    const uint8_t type = types[lane - 1];
    if (type >= kFilterSub && type <= kFilterPaeth) masks[type - 1][lane] = -1;
    band.paeth = band.paeth || type == kFilterPaeth;
  }
  const auto load = [](const int16_t* lanes) { return _mm_load_si128(reinterpret_cast<const __m128i*>(lanes)); };
  band.low = {load(masks[0]), load(masks[1]), load(masks[2]), load(masks[3])};
  band.high = {load(masks[0] + 8), load(masks[1] + 8), load(masks[2] + 8), load(masks[3] + 8)};
  return band;
}

// Step t rebuilds byte t - k of lane k: its left byte a came kBpp steps
// before in the same lane, the byte above b one step before in the lane
// below, the upper left one c kBpp + 1 steps before there. Steps go in
// blocks of 16, each loaded and stored as 16 bytes of each row, turned into
// the 16 steps' registers and back. A step works in 16-bit lanes, rows 0 to
// 7 in one register and 8 to 15 in the other, where the distances of Paeth
// fit. Bytes before a row's start read as 0 and rebuild as 0, which is what
// a row's first pixel sees at its left.
template <int kBpp, bool kPaeth>
void Band(const uint8_t* prior, uint8_t* const* rows, const BandTypes& types, int32_t count, int32_t length) {
  const uint8_t* source[kLanes];
  source[0] = prior;
  for (int32_t lane = 1; lane < kLanes; ++lane)
    source[lane] = rows[(lane <= count ? lane : count) - 1];  // past the band: read, never stored

  // The outputs of the last kBpp + 1 steps, the latest first: the chain runs
  // through these registers, while each step's filtered bytes are loaded and
  // its output stored beside it.
  constexpr int kHistory = kBpp + 1;
  __m128i low[kHistory], high[kHistory];
  for (int i = 0; i < kHistory; ++i) low[i] = high[i] = _mm_setzero_si128();
  const __m128i zero = _mm_setzero_si128(), byte = _mm_set1_epi16(0xFF);
  // The lanes one row down: lane 8 of the high register from lane 7 of the low one.
  const auto below = [](__m128i lowLanes, __m128i highLanes, __m128i* lowBelow, __m128i* highBelow) __attribute__((always_inline)) {
    *lowBelow = _mm_slli_si128(lowLanes, 2);
    *highBelow = _mm_or_si128(_mm_slli_si128(highLanes, 2), _mm_srli_si128(lowLanes, 14));
  };
  alignas(16) uint8_t filtered[kLanes][kLanes], rebuilt[kLanes][kLanes];
  const int32_t steps = length + count;  // the last lane ends count steps after the first
  for (int32_t base = 0; base < steps; base += kLanes) {
    __m128i v[kLanes];
    const bool inside = base >= kLanes - 1 && base + kLanes <= length;
#pragma GCC unroll 16
    for (int32_t lane = 0; lane < kLanes; ++lane)
      v[lane] = inside ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(source[lane] + base - lane))
                       : LoadInside(source[lane], base - lane, length);
    Transpose(v);
#pragma GCC unroll 16
    for (int s = 0; s < kLanes; ++s) _mm_store_si128(reinterpret_cast<__m128i*>(filtered[s]), v[s]);
#pragma GCC unroll 16
    for (int s = 0; s < kLanes; ++s) {
      const __m128i x = _mm_load_si128(reinterpret_cast<const __m128i*>(filtered[s]));
      __m128i bLow, bHigh, cLow, cHigh;
      below(low[0], high[0], &bLow, &bHigh);
      below(low[kBpp], high[kBpp], &cLow, &cHigh);
      const __m128i outLow = _mm_and_si128(
          _mm_add_epi16(_mm_unpacklo_epi8(x, zero), Predictor<kPaeth>(types.low, low[kBpp - 1], bLow, cLow)), byte);
      const __m128i outHigh = _mm_and_si128(
          _mm_add_epi16(_mm_unpackhi_epi8(x, zero), Predictor<kPaeth>(types.high, high[kBpp - 1], bHigh, cHigh)), byte);
      for (int i = kHistory - 1; i > 0; --i) {
        low[i] = low[i - 1];
        high[i] = high[i - 1];
      }
      low[0] = outLow;
      high[0] = outHigh;
      _mm_store_si128(reinterpret_cast<__m128i*>(rebuilt[s]), _mm_packus_epi16(outLow, outHigh));
    }
#pragma GCC unroll 16
    for (int s = 0; s < kLanes; ++s) v[s] = _mm_load_si128(reinterpret_cast<const __m128i*>(rebuilt[s]));
    Transpose(v);
    for (int32_t lane = 1; lane <= count; ++lane) {
      uint8_t* row = rows[lane - 1];
      if (inside) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(row + base - lane), v[lane]);
      } else {
        StoreInside(row, base - lane, length, v[lane]);
      }
    }
  }
}

template <int kBpp>
void BandOf(const uint8_t* prior, uint8_t* const* rows, const uint8_t* types, int32_t count, int32_t length) {
  const BandTypes band = TypesOf(types, count);
  if (band.paeth) {
    Band<kBpp, true>(prior, rows, band, count, length);
  } else {
    Band<kBpp, false>(prior, rows, band, count, length);
  }
}

// Pixels of 1 and 2 bytes: tenths of a cycle per byte that a row takes alone,
// by filter type and pixel size (the chains of Average and Paeth shorten as
// pixels widen), against the tenths of a cycle per step that a band takes,
// whatever its rows, and its blocks at the rows' ends, which cost about as
// much as kEndSteps steps more: measured on the machine the driver was tuned on.
constexpr uint16_t kPaethAlone[3] = {0, 68, 45};
constexpr uint16_t kAverageAlone[3] = {0, 40, 20};
constexpr int32_t kOtherAlone = 3, kBandStep = 220, kPaethBandStep = 380, kEndSteps = 40;

int32_t PixelIndex(int32_t bytesPerPixel) { return bytesPerPixel < 2 ? 1 : 2; }

bool Cheaper(int64_t alone, int32_t bandStep, int32_t count, int32_t length) {
  return alone * length > int64_t{bandStep} * (length + count + kEndSteps);
}

}  // namespace

bool BandCanPayOff(int32_t count, int32_t length, int32_t bytesPerPixel) {
  if (!Sse2Usable() || count < 2) return false;
  if (bytesPerPixel >= 3) return true;
  return Cheaper(int64_t{kPaethAlone[PixelIndex(bytesPerPixel)]} * count, kPaethBandStep, count, length);
}

bool BandPaysOff(const uint8_t* types, int32_t count, int32_t length, int32_t bytesPerPixel) {
  if (!BandCanPayOff(count, length, bytesPerPixel)) return false;
  const auto serial = [](uint8_t type) { return type == kFilterAverage || type == kFilterPaeth; };
  if (bytesPerPixel >= 3) {
    // Rows side by side pay wherever two of Average or Paeth follow each other.
    for (int32_t k = 0; k + 1 < count; ++k)
      if (serial(types[k]) && serial(types[k + 1])) return true;
    return false;
  }
  const int32_t pixel = PixelIndex(bytesPerPixel);
  int32_t alone = 0;
  bool paeth = false;
  for (int32_t k = 0; k < count; ++k) {
    if (types[k] == kFilterPaeth) {
      alone += kPaethAlone[pixel];
      paeth = true;
    } else {
      alone += types[k] == kFilterAverage ? kAverageAlone[pixel] : kOtherAlone;
    }
  }
  return Cheaper(alone, paeth ? kPaethBandStep : kBandStep, count, length);
}

void UnfilterBandInto(const uint8_t* prior, const uint8_t* const* filtered, uint8_t* const* rows, const uint8_t* types,
                      int32_t count, int32_t length, int32_t bytesPerPixel) {
  if (bytesPerPixel >= 3) {
    // Wide pixels: a row alone has a short chain already; runs of two or
    // three rows of Average or Paeth go side by side (UnfilterRowsSse2),
    // every other row alone.
    for (int32_t k = 0; k < count;) {
      const uint8_t* above = k == 0 ? prior : rows[k - 1];
      int32_t serial = 0;
      while (k + serial < count && serial < kSideBySideRows &&
             (types[k + serial] == kFilterAverage || types[k + serial] == kFilterPaeth))
        ++serial;
      if (serial >= 2 && UnfilterRowsSse2(above, filtered + k, rows + k, types + k, serial, length, bytesPerPixel)) {
        k += serial;
        continue;
      }
      UnfilterInto(above, filtered[k], rows[k], types[k], length, bytesPerPixel);
      ++k;
    }
    return;
  }
  // Byte lanes rebuild rows in place.
  for (int32_t k = 0; k < count; ++k)
    if (filtered[k] != rows[k]) std::memcpy(rows[k], filtered[k], static_cast<size_t>(length));
  if (bytesPerPixel == 1) return BandOf<1>(prior, rows, types, count, length);
  BandOf<2>(prior, rows, types, count, length);
}

#if !defined(__SSE2__)
#pragma GCC pop_options
#endif

#else

bool BandCanPayOff(int32_t, int32_t, int32_t) { return false; }
bool BandPaysOff(const uint8_t*, int32_t, int32_t, int32_t) { return false; }

void UnfilterBandInto(const uint8_t* prior, const uint8_t* const* filtered, uint8_t* const* rows, const uint8_t* types,
                      int32_t count, int32_t length, int32_t bytesPerPixel) {
  for (int32_t k = 0; k < count; ++k)
    UnfilterInto(k == 0 ? prior : rows[k - 1], filtered[k], rows[k], types[k], length, bytesPerPixel);
}

#endif

void UnfilterBand(const uint8_t* prior, uint8_t* const* rows, const uint8_t* types, int32_t count, int32_t length,
                  int32_t bytesPerPixel) {
  UnfilterBandInto(prior, rows, rows, types, count, length, bytesPerPixel);
}
