// Filtering reads only the host's bytes, so unlike unfiltering no byte waits
// on the one before it: one loop a filter type, over the whole row.

#include "png/row_filter_scalar.h"

#include <bit>

#include "png/unfilter.h"

namespace {

// The predictor of byte i: left a, up b, upper left c, with a and c 0 in the
// first pixel.
template <uint8_t kType>
inline uint8_t Predictor(const uint8_t* prior, const uint8_t* row, int32_t i, int32_t bytesPerPixel) {
  const bool hasLeft = i >= bytesPerPixel;
  const int32_t a = hasLeft ? row[i - bytesPerPixel] : 0;
  const int32_t b = prior[i];
  const int32_t c = hasLeft ? prior[i - bytesPerPixel] : 0;
  if constexpr (kType == kFilterSub) return static_cast<uint8_t>(a);
  if constexpr (kType == kFilterUp) return static_cast<uint8_t>(b);
  if constexpr (kType == kFilterAverage) return static_cast<uint8_t>((a + b) >> 1);
  if constexpr (kType == kFilterPaeth) return static_cast<uint8_t>(PaethPredictor(a, b, c));
  return 0;
}

template <uint8_t kType>
void FilterLoop(const uint8_t* prior, const uint8_t* row, uint8_t* out, int32_t from, int32_t length,
                int32_t bytesPerPixel) {
  for (int32_t i = from; i < length; ++i)
    out[i] = static_cast<uint8_t>(row[i] - Predictor<kType>(prior, row, i, bytesPerPixel));
}

// The bits of a filtered byte's magnitude, the byte read as signed: 0 for 0,
// 1 for 1 and -1, 2 for 2, 3, -2 and -3, up to 8 for -128.
inline uint32_t MagnitudeBits(uint8_t byte) {
  const uint32_t magnitude = byte < 128 ? byte : 256u - byte;
  return static_cast<uint32_t>(std::bit_width(magnitude));
}

template <uint8_t kType>
uint64_t ScoreLoop(const uint8_t* prior, const uint8_t* row, int32_t from, int32_t length, int32_t bytesPerPixel) {
  uint64_t sum = 0;
  for (int32_t i = from; i < length; ++i)
    sum += MagnitudeBits(static_cast<uint8_t>(row[i] - Predictor<kType>(prior, row, i, bytesPerPixel)));
  return sum;
}

}  // namespace

void FilterRowScalar(const uint8_t* prior, const uint8_t* row, uint8_t* out, uint8_t filterType, int32_t from,
                     int32_t length, int32_t bytesPerPixel) {
  switch (filterType) {
    case kFilterSub: return FilterLoop<kFilterSub>(prior, row, out, from, length, bytesPerPixel);
    case kFilterUp: return FilterLoop<kFilterUp>(prior, row, out, from, length, bytesPerPixel);
    case kFilterAverage: return FilterLoop<kFilterAverage>(prior, row, out, from, length, bytesPerPixel);
    case kFilterPaeth: return FilterLoop<kFilterPaeth>(prior, row, out, from, length, bytesPerPixel);
    default: return FilterLoop<kFilterNone>(prior, row, out, from, length, bytesPerPixel);
  }
}

uint64_t FilterScoreScalar(const uint8_t* prior, const uint8_t* row, uint8_t filterType, int32_t from,
                           int32_t length, int32_t bytesPerPixel) {
  switch (filterType) {
    case kFilterSub: return ScoreLoop<kFilterSub>(prior, row, from, length, bytesPerPixel);
    case kFilterUp: return ScoreLoop<kFilterUp>(prior, row, from, length, bytesPerPixel);
    case kFilterAverage: return ScoreLoop<kFilterAverage>(prior, row, from, length, bytesPerPixel);
    case kFilterPaeth: return ScoreLoop<kFilterPaeth>(prior, row, from, length, bytesPerPixel);
    default: return ScoreLoop<kFilterNone>(prior, row, from, length, bytesPerPixel);
  }
}
