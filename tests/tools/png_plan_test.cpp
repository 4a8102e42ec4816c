// How a Netpbm image becomes what the driver is asked to write: the bit depth
// from the maxval (the plain writer's under --strict), scaling only where the
// maxval asks for it, alpha, palettes, and the images refused before any file
// is made.

#include <gtest/gtest.h>

#include "tools/failure.h"
#include "tools/png_writing.h"

namespace tool {
namespace {

RasterImage Image(uint32_t width, uint32_t channels, uint32_t maxval, std::vector<uint16_t> samples, bool alpha = false) {
  RasterImage image;
  image.width = width;
  image.height = 1;
  image.channels = channels;
  image.maxval = maxval;
  image.hasAlpha = alpha;
  image.samples = std::move(samples);
  return image;
}

EncodeOptions Strict() {
  EncodeOptions options;
  options.strict = true;
  return options;
}

EncodeOptions WithPalette() {
  EncodeOptions options;
  options.palette = true;
  return options;
}

struct PlanCase {
  const char* name;
  RasterImage image;
  EncodeOptions options;
  uint32_t bits, photometric, samplesPerPixel;
  std::vector<uint8_t> row;
  bool alpha = false;
};

class PngPlanning : public ::testing::TestWithParam<PlanCase> {};

TEST_P(PngPlanning, PacksTheRowAtTheDepthTheMaxvalAsksFor) {
  const PlanCase& c = GetParam();
  PngPlan plan = PlanPng(c.image, c.options);
  EXPECT_EQ(plan.bitsPerSample, c.bits);
  EXPECT_EQ(plan.photometric, c.photometric);
  EXPECT_EQ(plan.samplesPerPixel, c.samplesPerPixel);
  EXPECT_EQ(plan.alpha, c.alpha);
  EXPECT_EQ(plan.rows, c.row);
}

// Without --strict every depth PNG has; under --strict the plain writer's
// 1, 4 and 8 bits, as the tool has always written them.
INSTANTIATE_TEST_SUITE_P(
    Depths, PngPlanning,
    ::testing::Values(
        PlanCase{"BlackAndWhiteAtOneBit", Image(10, 1, 1, {0, 1, 1, 0, 0, 0, 0, 1, 1, 1}), {}, 1, 1, 1, {0x61, 0xC0}},
        PlanCase{"ThreeAtTwoBitsUnscaled", Image(4, 1, 3, {0, 1, 2, 3}), {}, 2, 1, 1, {0x1B}},
        PlanCase{"TwoScaledToTwoBits", Image(3, 1, 2, {0, 1, 2}), {}, 2, 1, 1, {0x2C}},
        PlanCase{"FifteenAtFourBitsUnscaled", Image(3, 1, 15, {1, 15, 7}), {}, 4, 1, 1, {0x1F, 0x70}},
        PlanCase{"TwoFiftyFiveAtEightBitsUnscaled", Image(2, 1, 255, {0, 200}), {}, 8, 1, 1, {0, 200}},
        PlanCase{"HundredScaledToEightBits", Image(3, 1, 100, {0, 50, 100}), {}, 8, 1, 1, {0, 128, 255}},
        PlanCase{"SixteenBitGreyBigEndian", Image(2, 1, 65535, {0x0102, 0xFFFE}), {}, 16, 1, 1, {1, 2, 0xFF, 0xFE}},
        PlanCase{"ThousandScaledToSixteenBits", Image(2, 1, 1000, {1, 1000}), {}, 16, 1, 1, {0, 66, 0xFF, 0xFF}},
        PlanCase{"ColourAlwaysAtEightBits", Image(1, 3, 15, {1, 2, 15}), {}, 8, 2, 3, {17, 34, 255}},
        PlanCase{"ColourAtTwoFiftyFive", Image(1, 3, 255, {1, 2, 3}), {}, 8, 2, 3, {1, 2, 3}},
        PlanCase{"ColourAtSixteenBits", Image(1, 3, 65535, {1, 2, 3}), {}, 16, 2, 3, {0, 1, 0, 2, 0, 3}},
        PlanCase{"GreyAndAlphaAtEightBits", Image(2, 2, 255, {7, 0, 9, 255}, true), {}, 8, 1, 2, {7, 0, 9, 255}, true},
        PlanCase{"BlackAndWhiteAlphaScaledToEightBits", Image(2, 2, 1, {1, 0, 0, 1}, true), {}, 8, 1, 2, {255, 0, 0, 255},
                 true},
        PlanCase{"RgbAndAlphaAtSixteenBits", Image(1, 4, 65535, {1, 2, 3, 0xABCD}, true), {}, 16, 2, 4,
                 {0, 1, 0, 2, 0, 3, 0xAB, 0xCD}, true},
        PlanCase{"StrictThreeScaledToFourBits", Image(4, 1, 3, {0, 1, 2, 3}), Strict(), 4, 1, 1, {0x05, 0xAF}},
        PlanCase{"StrictFifteenAtFourBits", Image(3, 1, 15, {1, 15, 7}), Strict(), 4, 1, 1, {0x1F, 0x70}},
        PlanCase{"StrictOneBit", Image(2, 1, 1, {0, 1}), Strict(), 1, 1, 1, {0x40}},
        PlanCase{"StrictColourAtEightBits", Image(1, 3, 15, {1, 2, 15}), Strict(), 8, 2, 3, {17, 34, 255}},
        PlanCase{"FewColoursAsFourBitPalette", Image(3, 3, 255, {9, 9, 9, 1, 2, 3, 9, 9, 9}), WithPalette(), 4, 3, 1,
                 {0x01, 0x00}},
        PlanCase{"GreyAsPalette", Image(2, 1, 255, {5, 6}), WithPalette(), 4, 3, 1, {0x01}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PngPlanning, APaletteHoldsTheColoursInTheOrderTheyAppear) {
  PngPlan plan = PlanPng(Image(2, 3, 255, {0xAB, 0x01, 0xFF, 0x10, 0x20, 0x30}), WithPalette());
  ASSERT_EQ(plan.colourMap.size(), 48u);  // 16 entries: reds, greens, blues
  EXPECT_EQ(plan.colourMap[0], 0xABAB);
  EXPECT_EQ(plan.colourMap[16], 0x0101);
  EXPECT_EQ(plan.colourMap[32], 0xFFFF);
  EXPECT_EQ(plan.colourMap[1], 0x1010);
  EXPECT_EQ(plan.colourMap[2], 0);
}

TEST(PngPlanning, SeventeenColoursNeedAnEightBitPalette) {
  RasterImage image = Image(17, 1, 255, {});
  for (uint16_t i = 0; i < 17; ++i) image.samples.push_back(i);
  PngPlan plan = PlanPng(image, WithPalette());
  EXPECT_EQ(plan.bitsPerSample, 8u);
  EXPECT_EQ(plan.colourMap.size(), 3u * 256);
  EXPECT_EQ(plan.rows[16], 16);
}

std::string RefusalOf(const RasterImage& image, const EncodeOptions& options) {
  try {
    PlanPng(image, options);
  } catch (const Failure& failure) {
    return failure.what();
  }
  return "";
}

TEST(PngPlanning, RefusesWhatTheWriterAskedForCannotWrite) {
  RasterImage many = Image(257, 1, 255, {});
  for (uint16_t i = 0; i < 257; ++i) many.samples.push_back(i % 256);
  many.samples[256] = 0;
  EXPECT_NO_THROW(PlanPng(many, WithPalette()));  // 256 colours fit
  RasterImage tooMany = Image(257, 3, 255, {});
  for (uint16_t i = 0; i < 257; ++i) tooMany.samples.insert(tooMany.samples.end(), {uint16_t(i % 256), uint16_t(i / 256), 0});
  EXPECT_THROW(PlanPng(tooMany, WithPalette()), Failure);
  // A palette of 8-bit colours and no transparency.
  EXPECT_NE(RefusalOf(Image(1, 1, 65535, {300}), WithPalette()), "");
  EXPECT_NE(RefusalOf(Image(1, 2, 255, {3, 4}, true), WithPalette()), "");
  // The plain writer: at most 8 bits, no alpha; without --strict both are written.
  EXPECT_EQ(RefusalOf(Image(1, 1, 256, {0}), Strict()),
            "the image has samples of more than 8 bits (maxval 256), which the plain writer does not write; without "
            "--strict it is written");
  EXPECT_EQ(RefusalOf(Image(1, 4, 255, {1, 2, 3, 4}, true), Strict()),
            "the image has an alpha channel, which the plain writer does not write; without --strict it is written");
  EXPECT_EQ(RefusalOf(Image(1, 1, 256, {0}), {}), "");
  EXPECT_EQ(RefusalOf(Image(1, 4, 255, {1, 2, 3, 4}, true), {}), "");
}

}  // namespace
}  // namespace tool
