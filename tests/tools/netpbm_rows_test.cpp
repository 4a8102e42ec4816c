// Netpbm files from the driver's rows: for each layout the driver delivers or
// will deliver (1, 2, 4, 8 and 16 bits; grey, white-is-zero, RGB, palette,
// alpha) and each kind, the header and the raster written for known rows.

#include <gtest/gtest.h>

#include "tools/failure.h"
#include "tools/netpbm_rows.h"

namespace tool {
namespace {

using Bytes = std::vector<uint8_t>;

DriverRows Rows(uint32_t width, uint32_t bits, uint32_t samples, Photometric photometric, bool alpha = false) {
  DriverRows rows;
  rows.width = width;
  rows.height = 1;
  rows.bitsPerSample = bits;
  rows.samplesPerPixel = samples;
  rows.photometric = photometric;
  rows.hasAlpha = alpha;
  if (photometric == Photometric::kPalette) {
    rows.paletteRgb.assign(3 * 256, 0);
    for (int i = 0; i < 256; ++i)
      for (int c = 0; c < 3; ++c) rows.paletteRgb[3 * i + c] = static_cast<uint8_t>(i * 10 + c);
  }
  return rows;
}

struct RowCase {
  const char* name;
  DriverRows rows;
  NetpbmKind kind;
  Bytes row;              // one row as the driver delivers it
  std::string header;     // the file's header
  Bytes raster;           // the file's row
  bool asTheyAre = false;  // the driver's row is the file's
};

std::vector<RowCase> Cases() {
  const Photometric grey = Photometric::kGrey, wiz = Photometric::kWhiteIsZero, rgb = Photometric::kRgb,
                    palette = Photometric::kPalette;
  return {
      // 1-bit grey: PBM's set bits are black, padding bits cleared.
      {"OneBitGreyAsPbm", Rows(10, 1, 1, grey), NetpbmKind::kNatural, {0xA5, 0xFF}, "P4\n10 1\n", {0x5A, 0x00}},
      {"OneBitWhiteIsZeroAsPbm", Rows(10, 1, 1, wiz), NetpbmKind::kPbm, {0xA5, 0xFF}, "P4\n10 1\n", {0xA5, 0xC0}},
      {"OneBitGreyAsPam", Rows(4, 1, 1, grey), NetpbmKind::kPam, {0xA0},
       "P7\nWIDTH 4\nHEIGHT 1\nDEPTH 1\nMAXVAL 1\nTUPLTYPE BLACKANDWHITE\nENDHDR\n", {1, 0, 1, 0}},
      {"OneBitWhiteIsZeroAsPgm", Rows(4, 1, 1, wiz), NetpbmKind::kPgm, {0xA0}, "P5\n4 1\n1\n", {0, 1, 0, 1}},
      {"TwoBitGrey", Rows(5, 2, 1, grey), NetpbmKind::kNatural, {0x1B, 0xC0}, "P5\n5 1\n3\n", {0, 1, 2, 3, 3}},
      {"FourBitGrey", Rows(3, 4, 1, grey), NetpbmKind::kNatural, {0x0F, 0x70}, "P5\n3 1\n15\n", {0, 15, 7}},
      {"EightBitGrey", Rows(3, 8, 1, grey), NetpbmKind::kNatural, {0, 128, 255}, "P5\n3 1\n255\n", {0, 128, 255}, true},
      {"EightBitWhiteIsZero", Rows(3, 8, 1, wiz), NetpbmKind::kPgm, {0, 128, 255}, "P5\n3 1\n255\n", {255, 127, 0}},
      {"SixteenBitGrey", Rows(2, 16, 1, grey), NetpbmKind::kNatural, {0x12, 0x34, 0xFF, 0xFE}, "P5\n2 1\n65535\n",
       {0x12, 0x34, 0xFF, 0xFE}, true},
      {"GreyAsPpm", Rows(2, 4, 1, grey), NetpbmKind::kPpm, {0x3C}, "P6\n2 1\n15\n", {3, 3, 3, 12, 12, 12}},
      {"SixteenBitGreyAsPpm", Rows(1, 16, 1, grey), NetpbmKind::kPpm, {0xAB, 0xCD}, "P6\n1 1\n65535\n",
       {0xAB, 0xCD, 0xAB, 0xCD, 0xAB, 0xCD}},
      {"EightBitRgb", Rows(2, 8, 3, rgb), NetpbmKind::kNatural, {1, 2, 3, 4, 5, 6}, "P6\n2 1\n255\n", {1, 2, 3, 4, 5, 6}, true},
      {"SixteenBitRgbAsPam", Rows(1, 16, 3, rgb), NetpbmKind::kPam, {1, 2, 3, 4, 5, 6},
       "P7\nWIDTH 1\nHEIGHT 1\nDEPTH 3\nMAXVAL 65535\nTUPLTYPE RGB\nENDHDR\n", {1, 2, 3, 4, 5, 6}, true},
      {"RgbAlphaAsPam", Rows(1, 8, 4, rgb, true), NetpbmKind::kPam, {1, 2, 3, 4},
       "P7\nWIDTH 1\nHEIGHT 1\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n", {1, 2, 3, 4}, true},
      {"GreyAlphaAsPam", Rows(2, 8, 2, grey, true), NetpbmKind::kPam, {7, 200, 8, 100},
       "P7\nWIDTH 2\nHEIGHT 1\nDEPTH 2\nMAXVAL 255\nTUPLTYPE GRAYSCALE_ALPHA\nENDHDR\n", {7, 200, 8, 100}, true},
      // Palette indexes through the map, at every depth; the plainest kind is PPM.
      {"EightBitPalette", Rows(2, 8, 1, palette), NetpbmKind::kNatural, {2, 255}, "P6\n2 1\n255\n",
       {20, 21, 22, 246, 247, 248}},
      {"TwoBitPalette", Rows(3, 2, 1, palette), NetpbmKind::kNatural, {0x1B}, "P6\n3 1\n255\n", {0, 1, 2, 10, 11, 12, 20, 21, 22}},
      {"FourBitPaletteAsPam", Rows(1, 4, 1, palette), NetpbmKind::kPam, {0x30},
       "P7\nWIDTH 1\nHEIGHT 1\nDEPTH 3\nMAXVAL 255\nTUPLTYPE RGB\nENDHDR\n", {30, 31, 32}},
  };
}

class RowWriting : public ::testing::TestWithParam<RowCase> {};

TEST_P(RowWriting, WritesTheHeaderAndTheRaster) {
  const RowCase& c = GetParam();
  NetpbmRowWriter writer(c.rows, c.kind);
  EXPECT_EQ(writer.header(), c.header);
  ASSERT_EQ(writer.outputRowBytes(), c.raster.size());
  EXPECT_EQ(writer.takesRowsAsTheyAre(), c.asTheyAre);
  Bytes out(writer.outputRowBytes() + 1, 0xEE);  // one byte more, which must stay untouched
  writer.convert(c.row.data(), out.data());
  EXPECT_EQ(Bytes(out.begin(), out.end() - 1), c.raster);
  EXPECT_EQ(out.back(), 0xEE);
}

INSTANTIATE_TEST_SUITE_P(Layouts, RowWriting, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RowWriting, RefusesAKindThatWouldLoseThePicture) {
  EXPECT_THROW(NetpbmRowWriter(Rows(2, 8, 1, Photometric::kGrey), NetpbmKind::kPbm), Failure);
  EXPECT_THROW(NetpbmRowWriter(Rows(2, 8, 3, Photometric::kRgb), NetpbmKind::kPgm), Failure);
  EXPECT_THROW(NetpbmRowWriter(Rows(2, 4, 1, Photometric::kPalette), NetpbmKind::kPgm), Failure);
  EXPECT_THROW(NetpbmRowWriter(Rows(2, 8, 4, Photometric::kRgb, true), NetpbmKind::kPpm), Failure);
}

TEST(RowWriting, ThePlainestKindIsPngtopnms) {
  EXPECT_EQ(NaturalKind(Rows(1, 1, 1, Photometric::kGrey), NetpbmKind::kNatural, false), NetpbmKind::kPbm);
  EXPECT_EQ(NaturalKind(Rows(1, 1, 1, Photometric::kGrey), NetpbmKind::kNatural, true), NetpbmKind::kPpm)
      << "a black and white palette the driver delivers as grey";
  EXPECT_EQ(NaturalKind(Rows(1, 2, 1, Photometric::kGrey), NetpbmKind::kNatural, false), NetpbmKind::kPgm);
  EXPECT_EQ(NaturalKind(Rows(1, 8, 1, Photometric::kPalette), NetpbmKind::kNatural, true), NetpbmKind::kPpm);
  EXPECT_EQ(NaturalKind(Rows(1, 8, 3, Photometric::kRgb), NetpbmKind::kPam, false), NetpbmKind::kPam);
}

}  // namespace
}  // namespace tool
