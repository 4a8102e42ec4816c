#include "png/unfilter.h"

namespace {

// The first bytesPerPixel bytes of a row have no left neighbour: left and
// upper left count as 0 there, which the loops below start from.

void UnfilterSub(uint8_t* row, int32_t length, int32_t bpp) {
  for (int32_t i = bpp; i < length; ++i) row[i] = static_cast<uint8_t>(row[i] + row[i - bpp]);
}

void UnfilterUp(const uint8_t* prior, uint8_t* row, int32_t length) {
  for (int32_t i = 0; i < length; ++i) row[i] = static_cast<uint8_t>(row[i] + prior[i]);
}

void UnfilterAverage(const uint8_t* prior, uint8_t* row, int32_t length, int32_t bpp) {
  const int32_t lead = bpp < length ? bpp : length;
  for (int32_t i = 0; i < lead; ++i) row[i] = static_cast<uint8_t>(row[i] + (prior[i] >> 1));
  for (int32_t i = bpp; i < length; ++i) row[i] = static_cast<uint8_t>(row[i] + ((row[i - bpp] + prior[i]) >> 1));
}

void UnfilterPaeth(const uint8_t* prior, uint8_t* row, int32_t length, int32_t bpp) {
  const int32_t lead = bpp < length ? bpp : length;
  for (int32_t i = 0; i < lead; ++i) row[i] = static_cast<uint8_t>(row[i] + prior[i]);  // Paeth(0, b, 0) is b
  for (int32_t i = bpp; i < length; ++i)
    row[i] = static_cast<uint8_t>(row[i] + PaethPredictor(row[i - bpp], prior[i], prior[i - bpp]));
}

}  // namespace

void Unfilter(const uint8_t* prior, uint8_t* current, uint8_t filterType, int32_t length, int32_t bytesPerPixel) {
  switch (filterType) {
    case kFilterSub: UnfilterSub(current, length, bytesPerPixel); break;
    case kFilterUp: UnfilterUp(prior, current, length); break;
    case kFilterAverage: UnfilterAverage(prior, current, length, bytesPerPixel); break;
    case kFilterPaeth: UnfilterPaeth(prior, current, length, bytesPerPixel); break;
    default: break;
  }
}
