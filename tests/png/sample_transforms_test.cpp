// Sample transforms on their own, where a fast path stands beside the plain
// definition: 16-bit samples scaled to 8 bits, every value, in rows of every
// width around the sixteen samples a step takes.

#include <gtest/gtest.h>

#include <vector>

#include "png/sample_transforms.h"

namespace {

TEST(SampleTransforms, Scale16GivesTheRoundedScaleOfEveryValueAtEveryWidth) {
  // Every 16-bit value once, big-endian as PNG stores it.
  std::vector<uint8_t> stored;
  for (uint32_t v = 0; v < 65536; ++v) {
    stored.push_back(static_cast<uint8_t>(v >> 8));
    stored.push_back(static_cast<uint8_t>(v));
  }
  for (uint8_t samples : {1, 3, 4}) {
    const SampleTransform transform{Scale16, 16, samples, {}, nullptr};
    for (uint32_t width : {0u, 1u, 5u, 6u, 15u, 16u, 17u, 65536u / samples}) {
      std::vector<uint8_t> delivered(size_t{width} * samples + 1, 0xEE);
      Scale16(transform, stored.data(), delivered.data(), width);
      for (size_t i = 0; i < size_t{width} * samples; ++i) {
        const uint32_t v = static_cast<uint32_t>(i);
        ASSERT_EQ(delivered[i], (v * 255 + 32767) / 65535) << "value " << v << ", width " << width;
      }
      EXPECT_EQ(delivered.back(), 0xEE) << "written past the row, width " << width;
    }
  }
}

}  // namespace
