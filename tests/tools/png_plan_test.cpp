// How a Netpbm image becomes what the driver is asked to write: the bit depth
// from the maxval, scaling only where the maxval asks for it, palettes, and the
// images refused before any file is made.

#include <gtest/gtest.h>

#include "tools/failure.h"
#include "tools/png_writing.h"

namespace tool {
namespace {

// Checks the plan PlanPng makes from an image: bit depth, photometric, samples per pixel, packed
// bytes and colour map. Image builds rasters of height 1, so the rows of a plan are a single
// packed row that can be written out by hand. A table covers the choice of depth and the scaling;
// the tests after it cover the order of a palette, the step from 4 to 8 bits, and the refusals.
RasterImage Image(uint32_t width, uint32_t channels, uint32_t maxval, std::vector<uint16_t> samples) {
  RasterImage image;
  image.width = width;
  image.height = 1;
  image.channels = channels;
  image.maxval = maxval;
  image.samples = std::move(samples);
  return image;
}

// The image and the palette flag go in; the fields after them are the plan expected back.
struct PlanCase {
  const char* name;
  RasterImage image;
  bool palette;
  uint32_t bits, photometric, samplesPerPixel;
  std::vector<uint8_t> row;
};

class PngPlanning : public ::testing::TestWithParam<PlanCase> {};

TEST_P(PngPlanning, PacksTheRowAtTheDepthTheMaxvalAsksFor) {
  const PlanCase& c = GetParam();
  PngPlan plan = PlanPng(c.image, EncodeOptions{c.palette, 0});
  EXPECT_EQ(plan.bitsPerSample, c.bits);
  EXPECT_EQ(plan.photometric, c.photometric);
  EXPECT_EQ(plan.samplesPerPixel, c.samplesPerPixel);
  EXPECT_EQ(plan.rows, c.row);
}

// Ten one-bit samples 0110000111 pack into 0x61 0xC0, with the unused low bits 0. Maxval 3 goes to
// four bits by a factor of 5, so 0, 1, 2, 3 become 0, 5, 10, 15, or 05 AF. With maxval 100, 50
// gives 127.5 and rounds to 128. In the first palette row the colours get indexes 0, 1, 0, packed
// as 01 00.
INSTANTIATE_TEST_SUITE_P(
    Depths, PngPlanning,
    ::testing::Values(
        PlanCase{"BlackAndWhiteAtOneBit", Image(10, 1, 1, {0, 1, 1, 0, 0, 0, 0, 1, 1, 1}), false, 1, 1, 1, {0x61, 0xC0}},
        PlanCase{"FifteenAtFourBitsUnscaled", Image(3, 1, 15, {1, 15, 7}), false, 4, 1, 1, {0x1F, 0x70}},
        PlanCase{"ThreeScaledToFourBits", Image(4, 1, 3, {0, 1, 2, 3}), false, 4, 1, 1, {0x05, 0xAF}},
        PlanCase{"TwoFiftyFiveAtEightBitsUnscaled", Image(2, 1, 255, {0, 200}), false, 8, 1, 1, {0, 200}},
        PlanCase{"HundredScaledToEightBits", Image(3, 1, 100, {0, 50, 100}), false, 8, 1, 1, {0, 128, 255}},
        PlanCase{"ColourAlwaysAtEightBits", Image(1, 3, 15, {1, 2, 15}), false, 8, 2, 3, {17, 34, 255}},
        PlanCase{"ColourAtTwoFiftyFive", Image(1, 3, 255, {1, 2, 3}), false, 8, 2, 3, {1, 2, 3}},
        PlanCase{"FewColoursAsFourBitPalette", Image(3, 3, 255, {9, 9, 9, 1, 2, 3, 9, 9, 9}), true, 4, 3, 1, {0x01, 0x00}},
        PlanCase{"GreyAsPalette", Image(2, 1, 255, {5, 6}), true, 4, 3, 1, {0x01}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PngPlanning, APaletteHoldsTheColoursInTheOrderTheyAppear) {
  PngPlan plan = PlanPng(Image(2, 3, 255, {0xAB, 0x01, 0xFF, 0x10, 0x20, 0x30}), EncodeOptions{true, 0});
  ASSERT_EQ(plan.colourMap.size(), 48u);  // 16 entries: reds, greens, blues
  // Entry 0 has its red at 0, green at 16 and blue at 32. Eight-bit values are widened to sixteen
  // by repeating the byte, so 0xAB becomes 0xABAB.
  EXPECT_EQ(plan.colourMap[0], 0xABAB);
  EXPECT_EQ(plan.colourMap[16], 0x0101);
  EXPECT_EQ(plan.colourMap[32], 0xFFFF);
  EXPECT_EQ(plan.colourMap[1], 0x1010);
  // Two colours are in use, and the red of the next entry stays 0.
  EXPECT_EQ(plan.colourMap[2], 0);
}

TEST(PngPlanning, SeventeenColoursNeedAnEightBitPalette) {
  RasterImage image = Image(17, 1, 255, {});
  // Four bits can index 16 colours, 0 to 15; the seventeenth forces eight.
  for (uint16_t i = 0; i < 17; ++i) image.samples.push_back(i);
  PngPlan plan = PlanPng(image, EncodeOptions{true, 0});
  EXPECT_EQ(plan.bitsPerSample, 8u);
  EXPECT_EQ(plan.colourMap.size(), 3u * 256);
  // One byte a pixel now, and as the greys appear in rising order, each index equals its grey
  // value.
  EXPECT_EQ(plan.rows[16], 16);
}

TEST(PngPlanning, RefusesWhatTheDriverCannotWrite) {
  RasterImage many = Image(257, 1, 255, {});
  // 257 pixels but 256 colours, as the last wraps round to 0: the limit is on colours, not on
  // pixels.
  for (uint16_t i = 0; i < 257; ++i) many.samples.push_back(i % 256);
  many.samples[256] = 0;
  EXPECT_NO_THROW(PlanPng(many, EncodeOptions{true, 0}));  // 256 colours fit
  RasterImage tooMany = Image(257, 3, 255, {});
  // The second component turns 1 at pixel 256, so (0, 1, 0) is a 257th colour.
  for (uint16_t i = 0; i < 257; ++i) tooMany.samples.insert(tooMany.samples.end(), {uint16_t(i % 256), uint16_t(i / 256), 0});
  EXPECT_THROW(PlanPng(tooMany, EncodeOptions{true, 0}), Failure);
  EXPECT_THROW(PlanPng(Image(1, 1, 65535, {300}), EncodeOptions{}), Failure);
  // The maxval alone decides: 256 is refused even though the only sample is 0.
  EXPECT_THROW(PlanPng(Image(1, 1, 256, {0}), EncodeOptions{}), Failure);
}

}  // namespace
}  // namespace tool
