// Netpbm files from the driver's rows: for each layout the driver delivers
// (1, 2, 4, 8 and 16 bits; grey, white-is-zero, RGB, palette, alpha) and each
// kind, with and without an alpha sample asked for, the header and the raster
// written for known rows.

#include <gtest/gtest.h>

#include "tools/failure.h"
#include "tools/netpbm_rows.h"

namespace tool {
namespace {

using Bytes = std::vector<uint8_t>;

DriverRows Rows(uint32_t width, uint32_t bits, uint32_t samples, Photometric photometric, bool alpha = false,
                bool fromGreyPalette = false) {
  DriverRows rows;
  rows.width = width;
  rows.height = 1;
  rows.bitsPerSample = bits;
  rows.samplesPerPixel = samples;
  rows.photometric = photometric;
  rows.hasAlpha = alpha;
  rows.fromGreyPalette = fromGreyPalette;
  if (photometric == Photometric::kPalette) {
    rows.paletteRgb.assign(3 * 256, 0);
    for (int i = 0; i < 256; ++i)
      for (int c = 0; c < 3; ++c) rows.paletteRgb[3 * i + c] = static_cast<uint8_t>(i * 10 + c);
  }
  return rows;
}

DriverRows WithPalette(DriverRows rows, const Bytes& rgb) {
  rows.paletteRgb.assign(3 * 256, 0);
  std::copy(rgb.begin(), rgb.end(), rows.paletteRgb.begin());
  rows.fromGreyPalette = true;
  for (size_t i = 0; i < rgb.size(); i += 3) rows.fromGreyPalette &= rgb[i] == rgb[i + 1] && rgb[i] == rgb[i + 2];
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
  bool withAlpha = false;  // --alpha: PAM with an alpha sample, opaque where the rows have none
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
      {"WhiteIsZeroAsPpm", Rows(2, 8, 1, wiz), NetpbmKind::kPpm, {0, 255}, "P6\n2 1\n255\n", {255, 255, 255, 0, 0, 0}},
      // A palette that is all grey is written as grey, as pngtopnm writes it,
      // from indexes and from the RGB the driver expands them to.
      {"GreyPaletteAsPgm", WithPalette(Rows(3, 2, 1, palette), {0, 0, 0, 85, 85, 85, 9, 9, 9}), NetpbmKind::kNatural,
       {0x24}, "P5\n3 1\n255\n", {0, 9, 85}},
      {"GreyPaletteAsPpm", WithPalette(Rows(1, 8, 1, palette), {7, 7, 7}), NetpbmKind::kPpm, {0}, "P6\n1 1\n255\n",
       {7, 7, 7}},
      {"ExpandedGreyPaletteAsPgm", Rows(2, 8, 3, rgb, false, true), NetpbmKind::kNatural, {5, 5, 5, 9, 9, 9},
       "P5\n2 1\n255\n", {5, 9}},
      {"BlackWhitePaletteAsPgm", WithPalette(Rows(4, 1, 1, palette), {255, 255, 255, 0, 0, 0}), NetpbmKind::kNatural,
       {0xA0}, "P5\n4 1\n255\n", {0, 255, 0, 255}},
      {"BlackWhitePaletteAsPbm", WithPalette(Rows(8, 1, 1, palette), {0, 0, 0, 255, 255, 255}), NetpbmKind::kPbm,
       {0xA5}, "P4\n8 1\n", {0x5A}},
      {"WhiteBlackPaletteAsPbm", WithPalette(Rows(8, 1, 1, palette), {255, 255, 255, 0, 0, 0}), NetpbmKind::kPbm,
       {0xA5}, "P4\n8 1\n", {0xA5}},
      // --alpha: the rows' alpha, or an opaque one of the image's maxval.
      {"OneBitGreyWithOpaqueAlpha", Rows(4, 1, 1, grey), NetpbmKind::kPam, {0xA0},
       "P7\nWIDTH 4\nHEIGHT 1\nDEPTH 2\nMAXVAL 1\nTUPLTYPE GRAYSCALE_ALPHA\nENDHDR\n", {1, 1, 0, 1, 1, 1, 0, 1}, false,
       true},
      {"TwoBitGreyWithItsAlpha", Rows(2, 2, 2, grey, true), NetpbmKind::kPam, {0x3B},
       "P7\nWIDTH 2\nHEIGHT 1\nDEPTH 2\nMAXVAL 3\nTUPLTYPE GRAYSCALE_ALPHA\nENDHDR\n", {0, 3, 2, 3}, false, true},
      {"EightBitRgbWithOpaqueAlpha", Rows(2, 8, 3, rgb), NetpbmKind::kPam, {1, 2, 3, 4, 5, 6},
       "P7\nWIDTH 2\nHEIGHT 1\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n", {1, 2, 3, 255, 4, 5, 6, 255}, false,
       true},
      {"SixteenBitRgbWithOpaqueAlpha", Rows(1, 16, 3, rgb), NetpbmKind::kPam, {1, 2, 3, 4, 5, 6},
       "P7\nWIDTH 1\nHEIGHT 1\nDEPTH 4\nMAXVAL 65535\nTUPLTYPE RGB_ALPHA\nENDHDR\n", {1, 2, 3, 4, 5, 6, 0xFF, 0xFF},
       false, true},
      {"SixteenBitGreyWithItsAlpha", Rows(1, 16, 2, grey, true), NetpbmKind::kPam, {1, 2, 3, 4},
       "P7\nWIDTH 1\nHEIGHT 1\nDEPTH 2\nMAXVAL 65535\nTUPLTYPE GRAYSCALE_ALPHA\nENDHDR\n", {1, 2, 3, 4}, true, true},
      {"PaletteWithOpaqueAlpha", Rows(1, 4, 1, palette), NetpbmKind::kPam, {0x30},
       "P7\nWIDTH 1\nHEIGHT 1\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n", {30, 31, 32, 255}, false, true},
      {"ExpandedGreyPaletteWithItsAlpha", Rows(2, 8, 4, rgb, true, true), NetpbmKind::kPam, {5, 5, 5, 0, 9, 9, 9, 255},
       "P7\nWIDTH 2\nHEIGHT 1\nDEPTH 2\nMAXVAL 255\nTUPLTYPE GRAYSCALE_ALPHA\nENDHDR\n", {5, 0, 9, 255}, false, true},
  };
}

class RowWriting : public ::testing::TestWithParam<RowCase> {};

TEST_P(RowWriting, WritesTheHeaderAndTheRaster) {
  const RowCase& c = GetParam();
  NetpbmRowWriter writer(c.rows, c.kind, c.withAlpha);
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
  EXPECT_THROW(NetpbmRowWriter(Rows(2, 1, 1, Photometric::kPalette), NetpbmKind::kPbm), Failure) << "not black and white";
  EXPECT_THROW(NetpbmRowWriter(Rows(2, 8, 4, Photometric::kRgb, true), NetpbmKind::kPpm), Failure);
  EXPECT_THROW(NetpbmRowWriter(Rows(2, 8, 3, Photometric::kRgb), NetpbmKind::kPpm, true), Failure) << "alpha in PAM only";
  EXPECT_THROW(NetpbmRowWriter(Rows(2, 1, 1, Photometric::kGrey), NetpbmKind::kPbm, true), Failure);
  EXPECT_THROW(NetpbmRowWriter(Rows(2, 8, 2, Photometric::kWhiteIsZero, true), NetpbmKind::kPam), Failure);
}

TEST(RowWriting, ThePlainestKindIsPngtopnms) {
  EXPECT_EQ(NaturalKind(Rows(1, 1, 1, Photometric::kGrey), NetpbmKind::kNatural), NetpbmKind::kPbm);
  EXPECT_EQ(NaturalKind(WithPalette(Rows(1, 1, 1, Photometric::kPalette), {0, 0, 0, 255, 255, 255}), NetpbmKind::kNatural),
            NetpbmKind::kPgm)
      << "a black and white palette, which is grey";
  EXPECT_EQ(NaturalKind(Rows(1, 2, 1, Photometric::kGrey), NetpbmKind::kNatural), NetpbmKind::kPgm);
  EXPECT_EQ(NaturalKind(Rows(1, 8, 1, Photometric::kPalette), NetpbmKind::kNatural), NetpbmKind::kPpm);
  EXPECT_EQ(NaturalKind(Rows(1, 8, 3, Photometric::kRgb, false, true), NetpbmKind::kNatural), NetpbmKind::kPgm);
  EXPECT_EQ(NaturalKind(Rows(1, 8, 3, Photometric::kRgb), NetpbmKind::kNatural), NetpbmKind::kPpm);
  EXPECT_EQ(NaturalKind(Rows(1, 8, 3, Photometric::kRgb), NetpbmKind::kPam), NetpbmKind::kPam);
}

}  // namespace
}  // namespace tool
