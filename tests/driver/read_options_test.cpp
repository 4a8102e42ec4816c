// The reading options of the driver (bits of tag 65000 in the document's
// set), on images made here: what each changes in the tags and the rows, the
// files each refuses, the memory bounds, and that what is read in requests
// of any size is the same. PngSuite in every mode of reading, against
// libpng, is in pngsuite_conformance_test.cpp.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "support/error_codes.h"
#include "tests/common/driver_session.h"
#include "tests/common/memory_disk.h"
#include "tests/common/memory_disk_fixture.h"
#include "tests/common/png_builder.h"
#include "tests/common/test_support.h"

namespace {

using namespace testing_support;

constexpr uint32_t kReadAll = kQelPngOptionReadAll;
constexpr uint32_t kWithAlpha = kQelPngOptionReadAll | kQelPngOptionKeepAlpha | kQelPngOptionTrnsAlpha;

struct Decoded {
  int32_t pageStatus = 0;
  int32_t photometric = -1, samples = -1, bits = -1, extraSamples = -1;  // -1: no such tag
  Bytes rows;
  int32_t failure = 0;  // a request's code other than the data's end
};

class ReadOptions : public DriverOnMemoryDisk {
 protected:
  OpenedImage Open(const Bytes& file, uint32_t options) {
    const std::string name = "image" + std::to_string(docs_.size()) + ".png";
    MemoryDisk::Get().Put(name, file);
    OpenedImage opened = OpenForReadingWithOptions(ops(), name, options, &disk_);
    docs_.push_back(opened.doc);
    return opened;
  }

  // The file opened with the options and read to its end in requests of
  // piece bytes.
  Decoded Decode(const Bytes& file, uint32_t options, int32_t piece = 1 << 20) {
    Decoded decoded;
    OpenedImage opened = Open(file, options);
    EXPECT_EQ(opened.docStatus, 0);
    decoded.pageStatus = opened.pageStatus;
    if (opened.pageStatus != 0) return decoded;
    TagSet tags = ops().PageTags(opened.page);
    decoded.photometric = LongOf(tags, kTagPhotometric);
    decoded.samples = LongOf(tags, kTagSamplesPerPixel);
    decoded.bits = LongOf(tags, kTagBitsPerSample);
    decoded.extraSamples = LongOf(tags, kTagExtraSamples);
    const ReadBack back = ReadAll(ops(), opened.doc, opened.page, piece);
    decoded.rows = back.bytes;
    decoded.failure = back.failure;
    return decoded;
  }
};

// A file of the image given as its stored rows, interlaced or not.
Bytes ImageFile(uint32_t width, uint32_t height, uint8_t depth, uint8_t colour, const Bytes& rows, bool interlaced,
                const std::vector<std::pair<std::string, Bytes>>& chunks = {}) {
  const uint32_t bitsPerPixel =
      depth * (colour == 2 ? 3u : colour == 4 ? 2u : colour == 6 ? 4u : 1u);
  const size_t rowBytes = (size_t{width} * bitsPerPixel + 7) / 8;
  PngBuilder builder(width, height, depth, colour);
  builder.Ihdr(IhdrData(width, height, depth, colour, interlaced ? 1 : 0));
  for (const auto& [type, data] : chunks) builder.Before(type, data);
  return builder.FilteredRows(interlaced ? Adam7Filtered(rows, width, height, bitsPerPixel) : WithFilterNone(rows, rowBytes))
      .Build();
}

struct Format {
  uint8_t colour, depth;
};

// Every pair PNG allows.
const Format kFormats[] = {{0, 1}, {0, 2}, {0, 4}, {0, 8}, {0, 16}, {2, 8}, {2, 16}, {3, 1},
                           {3, 2}, {3, 4}, {3, 8}, {4, 8}, {4, 16}, {6, 8}, {6, 16}};

// Random stored rows, the bits beyond the last pixel of each row left 0.
Bytes RandomRows(std::mt19937& random, uint32_t width, uint32_t height, uint32_t bitsPerPixel) {
  const size_t rowBytes = (size_t{width} * bitsPerPixel + 7) / 8;
  Bytes rows(rowBytes * height);
  for (uint8_t& byte : rows) byte = static_cast<uint8_t>(random());
  const uint32_t spare = static_cast<uint32_t>(rowBytes * 8 - size_t{width} * bitsPerPixel);
  for (uint32_t y = 0; y < height; ++y) rows[(y + 1) * rowBytes - 1] &= static_cast<uint8_t>(0xFF << spare);
  return rows;
}

Bytes Palette(size_t entries) {
  Bytes rgb;
  for (size_t i = 0; i < entries; ++i) rgb.insert(rgb.end(), {uint8_t(i), uint8_t(3 * i), uint8_t(255 - i)});
  return rgb;
}

// Every size up to two grids of the passes: passes without pixels, passes
// with one column or row, rows of every padding. Asked to keep alpha, the
// rows are the image's rows as stored, whatever the interlacing.
TEST_F(ReadOptions, ImagesOfEveryFormatAndSmallSizeReadAsStoredInterlacedOrNot) {
  std::mt19937 random(16);
  for (const Format& f : kFormats) {
    const uint32_t bitsPerPixel = f.depth * (f.colour == 2 ? 3u : f.colour == 4 ? 2u : f.colour == 6 ? 4u : 1u);
    for (uint32_t width = 1; width <= 17; ++width) {
      for (uint32_t height = 1; height <= 17; ++height) {
        if (width > 10 && height > 10 && width != 17 && height != 17) continue;
        const Bytes rows = RandomRows(random, width, height, bitsPerPixel);
        for (bool interlaced : {false, true}) {
          SCOPED_TRACE("colour " + std::to_string(f.colour) + " at " + std::to_string(f.depth) + " bits, " +
                       std::to_string(width) + " x " + std::to_string(height) + (interlaced ? ", interlaced" : ""));
          std::vector<std::pair<std::string, Bytes>> chunks;
          if (f.colour == 3) chunks.push_back({"PLTE", Palette(size_t{1} << f.depth)});
          const Decoded decoded =
              Decode(ImageFile(width, height, f.depth, f.colour, rows, interlaced, chunks),
                     kReadAll | kQelPngOptionKeepAlpha);
          ASSERT_EQ(decoded.pageStatus, 0);
          EXPECT_EQ(decoded.failure, 0);
          ASSERT_EQ(decoded.rows, rows);
          EXPECT_EQ(decoded.bits, f.depth);
        }
      }
    }
  }
}

// Reading in requests of every size, down to single bytes, gives the same
// bytes for every path: the rows an interlaced image holds back, pass 7's,
// 16-bit samples scaled, alpha made from tRNS, palettes expanded.
TEST_F(ReadOptions, RequestsOfEverySizeGiveTheSameBytes) {
  std::mt19937 random(7);
  struct Case {
    Format format;
    uint32_t options;
    std::vector<std::pair<std::string, Bytes>> chunks;
  };
  const Case cases[] = {
      {{2, 16}, kWithAlpha | kQelPngOptionScale16, {{"tRNS", {1, 2, 3, 4, 5, 6}}}},
      {{6, 16}, kReadAll, {}},
      {{0, 2}, kWithAlpha, {{"tRNS", {0, 1}}}},
      {{3, 4}, kWithAlpha | kQelPngOptionExpandPalette, {{"PLTE", Palette(16)}, {"tRNS", {9, 99, 199}}}},
      {{4, 8}, kWithAlpha, {}},
  };
  for (const Case& c : cases) {
    const uint32_t bitsPerPixel =
        c.format.depth * (c.format.colour == 2 ? 3u : c.format.colour == 4 ? 2u : c.format.colour == 6 ? 4u : 1u);
    const uint32_t width = 13, height = 11;
    const Bytes rows = RandomRows(random, width, height, bitsPerPixel);
    for (bool interlaced : {false, true}) {
      const Bytes file = ImageFile(width, height, c.format.depth, c.format.colour, rows, interlaced, c.chunks);
      const Decoded whole = Decode(file, c.options);
      ASSERT_EQ(whole.pageStatus, 0);
      ASSERT_FALSE(whole.rows.empty());
      const int32_t rowBytes = static_cast<int32_t>(whole.rows.size() / height);
      for (int32_t piece = 1; piece <= 3 * rowBytes + 1; ++piece) {
        const Decoded pieces = Decode(file, c.options, piece);
        ASSERT_EQ(pieces.rows, whole.rows) << "colour " << int(c.format.colour) << ", pieces of " << piece
                                           << (interlaced ? ", interlaced" : "");
      }
    }
  }
}

TEST_F(ReadOptions, HeadersLibpngRefusesAreRefusedWhenEveryPngIsRead) {
  struct Case {
    const char* what;
    Format format;
    uint8_t interlace;
    int32_t code;  // with kQelPngOptionReadAll
  };
  const Case cases[] = {
      {"RGB at 4 bits", {2, 4}, 0, kQelNotPng},       {"RGB at 2 bits", {2, 2}, 0, kQelNotPng},
      {"RGB at 1 bit", {2, 1}, 0, kQelNotPng},        {"palette at 16 bits", {3, 16}, 0, kQelNotPng},
      {"grey and alpha at 4 bits", {4, 4}, 0, kQelNotPng}, {"RGB and alpha at 2 bits", {6, 2}, 0, kQelNotPng},
      {"grey and alpha at 1 bit", {4, 1}, 0, kQelNotPng}, {"bit depth 3", {0, 3}, 0, kQelBitDepth},
      {"bit depth 32", {0, 32}, 0, kQelBitDepth},     {"interlace method 2", {0, 8}, 2, kQelNotPng},
      {"colour type 5", {5, 8}, 0, kQelNotPng},       {"grey at 2 bits", {0, 2}, 0, 0},
      {"grey at 16 bits, interlaced", {0, 16}, 1, 0}, {"RGB and alpha at 16 bits", {6, 16}, 0, 0},
  };
  for (const Case& c : cases) {
    PngBuilder builder(4, 2, c.format.depth, c.format.colour);
    builder.Ihdr(IhdrData(4, 2, c.format.depth, c.format.colour, c.interlace));
    if (c.format.colour == 3) builder.Before("PLTE", Palette(2));
    const Bytes file = builder.FilteredRows(Bytes(64, 0)).Build();
    EXPECT_EQ(Open(file, kReadAll).pageStatus, c.code) << c.what;
  }
  // The plain driver reads colour type 2 at 4 bits, and refuses what it
  // never read with the codes it always gave.
  EXPECT_EQ(Open(PngBuilder(4, 2, 4, 2).FilteredRows(Bytes(16, 0)).Build(), 0).pageStatus, 0);
  EXPECT_EQ(Open(PngBuilder(4, 2, 16, 0).FilteredRows(Bytes(18, 0)).Build(), 0).pageStatus, kQelBitDepth);
  EXPECT_EQ(Open(PngBuilder(4, 2, 8, 0).Ihdr(IhdrData(4, 2, 8, 0, 1)).FilteredRows(Bytes(64, 0)).Build(), 0).pageStatus,
            kQelNotPng);
}

// libpng refuses a palette image without PLTE; the driver does too when it
// reads every PNG or is to expand the palette, and reads its indexes as the
// plain driver does otherwise.
TEST_F(ReadOptions, APaletteImageWithoutPaletteIsRefusedWhereItsColoursAreNeeded) {
  const Bytes file = PngBuilder(2, 1, 8, 3).FilteredRows({0, 1, 2}).Build();
  EXPECT_EQ(Open(file, 0).pageStatus, 0);
  EXPECT_EQ(Open(file, kQelPngOptionTrnsAlpha).pageStatus, 0);
  EXPECT_EQ(Open(file, kReadAll).pageStatus, kQelNotPng);
  EXPECT_EQ(Open(file, kQelPngOptionExpandPalette).pageStatus, kQelNotPng);
}

// 16-bit samples stay big-endian as stored; scaled, each becomes v × 255 /
// 65535 rounded to the nearest, over every value.
TEST_F(ReadOptions, SixteenBitSamplesAsStoredOrScaledToEightRoundedToTheNearest) {
  Bytes rows;
  for (uint32_t v = 0; v < 65536; ++v) rows.insert(rows.end(), {uint8_t(v >> 8), uint8_t(v)});
  const Bytes file = ImageFile(256, 256, 16, 0, rows, false);
  const Decoded stored = Decode(file, kReadAll);
  EXPECT_EQ(stored.bits, 16);
  EXPECT_EQ(stored.rows, rows);
  const Decoded scaled = Decode(file, kReadAll | kQelPngOptionScale16);
  EXPECT_EQ(scaled.bits, 8);
  ASSERT_EQ(scaled.rows.size(), 65536u);
  for (uint32_t v = 0; v < 65536; ++v)
    ASSERT_EQ(scaled.rows[v], (v * 255 + 32767) / 65535) << "value " << v;
  EXPECT_EQ(scaled.rows[128], 0);
  EXPECT_EQ(scaled.rows[129], 1);
  EXPECT_EQ(scaled.rows[65535], 255);
}

// Alpha of grey and RGB images at 8 and 16 bits: dropped, or kept and marked
// with tag 338; the photometric interpretation stays that of the colours.
TEST_F(ReadOptions, AlphaIsDroppedOrKeptAndMarkedAsUnassociated) {
  struct Case {
    Format format;
    Bytes pixel;  // one pixel as stored
    uint32_t options;
    Bytes delivered;
    int32_t photometric, samples, bits, extraSamples;
  };
  const Case cases[] = {
      {{4, 8}, {7, 200}, 0, {7}, 1, 1, 8, -1},
      {{4, 8}, {7, 200}, kQelPngOptionKeepAlpha, {7, 200}, 1, 2, 8, 2},
      {{6, 8}, {10, 20, 30, 40}, kQelPngOptionKeepAlpha, {10, 20, 30, 40}, 2, 4, 8, 2},
      {{4, 16}, {1, 2, 3, 4}, kReadAll, {1, 2}, 1, 1, 16, -1},
      {{4, 16}, {1, 2, 3, 4}, kReadAll | kQelPngOptionKeepAlpha, {1, 2, 3, 4}, 1, 2, 16, 2},
      {{6, 16}, {1, 2, 3, 4, 5, 6, 0xFF, 0xFF}, kReadAll, {1, 2, 3, 4, 5, 6}, 2, 3, 16, -1},
      {{6, 16}, {0x12, 0x34, 0, 0x80, 0xFF, 0x7F, 0xFF, 0xFF}, kReadAll | kQelPngOptionScale16, {0x12, 0, 0xFF}, 2, 3, 8, -1},
      {{6, 16}, {0x12, 0x34, 0, 0x80, 0xFF, 0x7F, 0x80, 0x80}, kReadAll | kQelPngOptionScale16 | kQelPngOptionKeepAlpha,
       {0x12, 0, 0xFF, 0x80}, 2, 4, 8, 2},
  };
  for (const Case& c : cases) {
    const Decoded d = Decode(ImageFile(1, 1, c.format.depth, c.format.colour, c.pixel, false), c.options);
    ASSERT_EQ(d.pageStatus, 0) << "colour " << int(c.format.colour) << ", options " << c.options;
    EXPECT_EQ(d.rows, c.delivered) << "colour " << int(c.format.colour) << ", options " << c.options;
    EXPECT_EQ(d.photometric, c.photometric);
    EXPECT_EQ(d.samples, c.samples);
    EXPECT_EQ(d.bits, c.bits);
    EXPECT_EQ(d.extraSamples, c.extraSamples);
  }
}

// tRNS as alpha: the key colour gets alpha 0 and every other pixel the
// largest value, at the samples' own depth; palette entries get their tRNS
// alpha (255 beyond it) and the image becomes RGBA.
TEST_F(ReadOptions, TrnsBecomesAnAlphaSampleForGreyRgbAndPalettes) {
  struct Case {
    const char* what;
    Format format;
    uint32_t width;
    Bytes row;
    std::vector<std::pair<std::string, Bytes>> chunks;
    uint32_t options;
    Bytes delivered;
    int32_t photometric, samples, bits;
  };
  const Bytes palette = {10, 11, 12, 20, 21, 22, 30, 31, 32};
  const Case cases[] = {
      {"grey, 8 bits", {0, 8}, 2, {7, 8}, {{"tRNS", {0, 7}}}, kQelPngOptionTrnsAlpha, {7, 0, 8, 255}, 1, 2, 8},
      {"grey, 16 bits", {0, 16}, 2, {0x12, 0x34, 0x12, 0x35}, {{"tRNS", {0x12, 0x34}}}, kReadAll | kQelPngOptionTrnsAlpha,
       {0x12, 0x34, 0, 0, 0x12, 0x35, 0xFF, 0xFF}, 1, 2, 16},
      {"grey, 16 bits as 8", {0, 16}, 2, {0x12, 0x34, 0x12, 0x35}, {{"tRNS", {0x12, 0x34}}},
       kReadAll | kQelPngOptionTrnsAlpha | kQelPngOptionScale16, {0x12, 0, 0x12, 0xFF}, 1, 2, 8},
      // Grey and alpha of 2 bits each: 0 -> 0011, 1 -> 0111, 2 (the key) -> 1000, 3 -> 1111.
      {"grey, 2 bits", {0, 2}, 4, {0x1B}, {{"tRNS", {0, 2}}}, kReadAll | kQelPngOptionTrnsAlpha, {0x37, 0x8F}, 1, 2, 2},
      {"grey, 1 bit", {0, 1}, 3, {0xA0}, {{"tRNS", {0, 1}}}, kQelPngOptionTrnsAlpha, {0x98}, 1, 2, 1},
      {"grey, 4 bits, a key with bits above 4", {0, 4}, 2, {0x56}, {{"tRNS", {0, 0x15}}}, kQelPngOptionTrnsAlpha,
       {0x50, 0x6F}, 1, 2, 4},
      {"RGB, 8 bits", {2, 8}, 2, {1, 2, 3, 1, 2, 4}, {{"tRNS", {0, 1, 0, 2, 0, 3}}}, kQelPngOptionTrnsAlpha,
       {1, 2, 3, 0, 1, 2, 4, 255}, 2, 4, 8},
      {"RGB, 16 bits", {2, 16}, 1, {0, 1, 0, 2, 0, 3}, {{"tRNS", {0, 1, 0, 2, 0, 3}}}, kReadAll | kQelPngOptionTrnsAlpha,
       {0, 1, 0, 2, 0, 3, 0, 0}, 2, 4, 16},
      {"palette, 2 bits, an index beyond PLTE", {3, 2}, 4, {0x1B}, {{"PLTE", palette}, {"tRNS", {0, 128}}},
       kReadAll | kQelPngOptionTrnsAlpha, {10, 11, 12, 0, 20, 21, 22, 128, 30, 31, 32, 255, 0, 0, 0, 255}, 2, 4, 8},
      {"palette expanded without tRNS", {3, 8}, 2, {2, 0}, {{"PLTE", palette}}, kQelPngOptionExpandPalette,
       {30, 31, 32, 10, 11, 12}, 2, 3, 8},
      {"palette expanded, tRNS not asked for", {3, 8}, 1, {0}, {{"PLTE", palette}, {"tRNS", {5}}},
       kQelPngOptionExpandPalette, {10, 11, 12}, 2, 3, 8},
      {"palette, tRNS asked for where there is none", {3, 8}, 1, {2}, {{"PLTE", palette}}, kQelPngOptionTrnsAlpha, {2}, 3,
       1, 8},
      {"black and white palette with tRNS", {3, 1}, 2, {0x40}, {{"PLTE", {0, 0, 0, 255, 255, 255}}, {"tRNS", {0}}},
       kQelPngOptionTrnsAlpha, {0, 0, 0, 0, 255, 255, 255, 255}, 2, 4, 8},
      {"black and white palette expanded stays grey", {3, 1}, 2, {0x40}, {{"PLTE", {0, 0, 0, 255, 255, 255}}},
       kQelPngOptionExpandPalette, {0x40}, 1, 1, 1},
      {"tRNS without the option", {0, 8}, 2, {7, 8}, {{"tRNS", {0, 7}}}, kReadAll | kQelPngOptionKeepAlpha, {7, 8}, 1, 1, 8},
  };
  for (const Case& c : cases) {
    const Decoded d = Decode(ImageFile(c.width, 1, c.format.depth, c.format.colour, c.row, false, c.chunks), c.options);
    ASSERT_EQ(d.pageStatus, 0) << c.what;
    EXPECT_EQ(d.rows, c.delivered) << c.what;
    EXPECT_EQ(d.photometric, c.photometric) << c.what;
    EXPECT_EQ(d.samples, c.samples) << c.what;
    EXPECT_EQ(d.bits, c.bits) << c.what;
    EXPECT_EQ(d.extraSamples, c.samples == 2 || c.samples == 4 ? 2 : -1) << c.what;
  }
}

// A tRNS chunk that does not fit the image is passed over, as libpng passes
// it over, and the rows are those without it.
TEST_F(ReadOptions, ATrnsChunkThatDoesNotFitTheImageIsPassedOver) {
  const Bytes palette = {10, 11, 12, 20, 21, 22};
  struct Case {
    const char* what;
    Format format;
    Bytes row;
    std::vector<std::pair<std::string, Bytes>> chunks;
    Bytes delivered;
  };
  const Case cases[] = {
      {"grey with 3 bytes", {0, 8}, {7}, {{"tRNS", {0, 7, 0}}}, {7}},
      {"RGB with 2 bytes", {2, 8}, {0, 0, 7}, {{"tRNS", {0, 7}}}, {0, 0, 7}},
      {"grey and alpha", {4, 8}, {7, 9}, {{"tRNS", {0, 7}}}, {7, 9}},
      {"palette alphas before PLTE", {3, 8}, {1}, {{"tRNS", {0}}, {"PLTE", palette}}, {20, 21, 22}},
      {"more palette alphas than entries", {3, 8}, {1}, {{"PLTE", palette}, {"tRNS", {0, 0, 0}}}, {20, 21, 22}},
      {"no palette alphas", {3, 8}, {1}, {{"PLTE", palette}, {"tRNS", {}}}, {20, 21, 22}},
  };
  for (const Case& c : cases) {
    const Decoded d = Decode(ImageFile(1, 1, c.format.depth, c.format.colour, c.row, false, c.chunks),
                             kWithAlpha | kQelPngOptionExpandPalette);
    ASSERT_EQ(d.pageStatus, 0) << c.what;
    EXPECT_EQ(d.rows, c.delivered) << c.what;
    EXPECT_EQ(d.extraSamples, c.format.colour == 4 ? 2 : -1) << c.what;
  }
  // Of two, the first counts.
  const Decoded twice =
      Decode(ImageFile(2, 1, 8, 0, {7, 8}, false, {{"tRNS", {0, 8}}, {"tRNS", {0, 7}}}), kQelPngOptionTrnsAlpha);
  EXPECT_EQ(twice.rows, (Bytes{7, 255, 8, 0}));
}

// tRNS is a chunk the image needs once its transparency is used: with the
// checks on, a damaged one refuses the page; one that is not used, because
// it was not asked for or does not fit, is passed over damaged or not.
TEST_F(ReadOptions, ADamagedTrnsRefusesThePageOnlyWhereItIsUsed) {
  auto damaged = [](Bytes file) {
    for (size_t at = 8; at + 8 <= file.size(); at += 12 + (size_t{file[at + 2]} << 8 | file[at + 3]))
      if (std::string(file.begin() + static_cast<long>(at) + 4, file.begin() + static_cast<long>(at) + 8) == "tRNS")
        file[at + 8 + (size_t{file[at + 2]} << 8 | file[at + 3])] ^= 1;  // the first byte of its CRC
    return file;
  };
  const Bytes fits = damaged(ImageFile(2, 1, 8, 0, {7, 8}, false, {{"tRNS", {0, 7}}}));
  const Bytes misfit = damaged(ImageFile(2, 1, 8, 0, {7, 8}, false, {{"tRNS", {0, 7, 0}}}));
  ASSERT_NE(fits, ImageFile(2, 1, 8, 0, {7, 8}, false, {{"tRNS", {0, 7}}}));
  const OpenedImage refused = Open(fits, kQelPngOptionTrnsAlpha);
  EXPECT_EQ(refused.pageStatus, kQelNotPng);
  EXPECT_EQ(ops().Error(refused.doc), kQelNotPng);
  EXPECT_EQ(Decode(fits, kQelPngOptionTrnsAlpha | kQelPngOptionNoChecks).rows, (Bytes{7, 0, 8, 255}));
  EXPECT_EQ(Decode(fits, 0).rows, (Bytes{7, 8}));
  EXPECT_EQ(Decode(misfit, kQelPngOptionTrnsAlpha).rows, (Bytes{7, 8}));
}

// The rows an interlaced image holds back are bounded by a setting of their
// own, checked with the header before anything is made; a converted row by
// the row bound.
void SetSetting(const char* name, const char* value) { SetEnvironment(name, value ? value : ""); }

TEST_F(ReadOptions, HeldRowsAndConvertedRowsBeyondTheirSettingsAreRefusedWith4500) {
  // 10 even rows of 100 bytes.
  const Bytes interlaced = ImageFile(100, 20, 8, 0, Bytes(2000, 5), true);
  struct Case {
    const char* setting;
    int32_t code;
  };
  for (const Case& c : {Case{"1000", 0}, Case{"999", kQelNoMemory}, Case{"0", 0}, Case{"many", 0}, Case{nullptr, 0}}) {
    SetSetting("QELPNG_MAX_INTERLACE_BYTES", c.setting);
    EXPECT_EQ(Open(interlaced, kReadAll).pageStatus, c.code) << (c.setting ? c.setting : "no setting");
  }
  SetSetting("QELPNG_MAX_INTERLACE_BYTES", nullptr);
  // 2^30 even rows of 1000 bytes: beyond the 1 GiB of the default, and
  // refused at once, before the rest of the file is even looked at.
  Bytes tall = PngBuilder(1000, 0x7FFFFFFF, 8, 0).Ihdr(IhdrData(1000, 0x7FFFFFFF, 8, 0, 1)).FilteredRows({0}).Build();
  OpenedImage opened = Open(tall, kReadAll);
  EXPECT_EQ(opened.pageStatus, kQelNoMemory);
  EXPECT_EQ(ops().Error(opened.doc), kQelNoMemory);

  // A 1-bit palette row of 125 bytes becomes 4000 bytes of RGBA.
  const Bytes palette = ImageFile(1000, 1, 1, 3, Bytes(125, 0x55), false, {{"PLTE", {1, 2, 3, 4, 5, 6}}, {"tRNS", {9}}});
  SetSetting("QELPNG_MAX_ROW_BYTES", "3999");
  EXPECT_EQ(Open(palette, 0).pageStatus, 0);
  EXPECT_EQ(Open(palette, kQelPngOptionExpandPalette).pageStatus, 0);
  EXPECT_EQ(Open(palette, kQelPngOptionExpandPalette | kQelPngOptionTrnsAlpha).pageStatus, kQelNoMemory);
  SetSetting("QELPNG_MAX_ROW_BYTES", "4000");
  EXPECT_EQ(Open(palette, kQelPngOptionExpandPalette | kQelPngOptionTrnsAlpha).pageStatus, 0);
  SetSetting("QELPNG_MAX_ROW_BYTES", nullptr);
}

// An interlaced image delivers nothing until passes 1 to 6 are complete; the
// zlib stream ending before then leaves no rows, and data after the last
// pass is passed over.
TEST_F(ReadOptions, InterlacedDataThatEndsEarlyOrRunsOnLeavesOnlyWholeRows) {
  std::mt19937 random(3);
  const uint32_t width = 9, height = 9;
  const Bytes rows = RandomRows(random, width, height, 8);
  const Bytes raw = Adam7Filtered(rows, width, height, 8);
  auto fileOf = [&](const Bytes& data) {
    return PngBuilder(width, height, 8, 0).Ihdr(IhdrData(width, height, 8, 0, 1)).FilteredRows(data).Build();
  };
  // Pass 7 is the last 4 rows of 10 bytes; pass 6 the 5 rows of 5 before.
  Decoded cut = Decode(fileOf(Bytes(raw.begin(), raw.end() - 41)), kReadAll);
  EXPECT_TRUE(cut.rows.empty()) << "pass 6 unfinished";
  cut = Decode(fileOf(Bytes(raw.begin(), raw.end() - 40)), kReadAll);
  EXPECT_EQ(cut.rows, Bytes(rows.begin(), rows.begin() + 9)) << "row 0 is whole without pass 7";
  cut = Decode(fileOf(Bytes(raw.begin(), raw.end() - 30)), kReadAll);
  EXPECT_EQ(cut.rows, Bytes(rows.begin(), rows.begin() + 27)) << "and rows 1 and 2 with its first row";

  Bytes runsOn = raw;
  runsOn.insert(runsOn.end(), 500, 0);
  OpenedImage opened = Open(fileOf(runsOn), kReadAll);
  ASSERT_EQ(opened.pageStatus, 0);
  Bytes buffer(200);
  EXPECT_EQ(ops().PageRead(opened.page, buffer.data(), 200), 81) << "the image, then the stream's end";
  EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 81), rows);
  EXPECT_EQ(ops().PageRead(opened.page, buffer.data(), 1), -1);
  EXPECT_EQ(ops().Error(opened.doc), kQelDataUsedUp);
}

// The last row of an image of odd height is one of those held back: it is
// delivered after pass 7's last row, also when the stream has ended by then.
TEST_F(ReadOptions, TheLastHeldRowOfAnOddHeightComesAfterTheStreamHasEnded) {
  std::mt19937 random(5);
  for (uint32_t height : {1u, 3u, 5u}) {
    const Bytes rows = RandomRows(random, 3, height, 8);
    OpenedImage opened = Open(ImageFile(3, height, 8, 0, rows, true), kReadAll);
    ASSERT_EQ(opened.pageStatus, 0);
    Bytes all;
    for (uint32_t y = 0; y < height; ++y) {
      Bytes row(3);
      ASSERT_EQ(ops().PageRead(opened.page, row.data(), 3), 3) << "row " << y << " of " << height;
      all.insert(all.end(), row.begin(), row.end());
    }
    EXPECT_EQ(all, rows);
    uint8_t byte;
    EXPECT_EQ(ops().PageRead(opened.page, &byte, 1), -1);
    EXPECT_EQ(ops().Error(opened.doc), kQelDataUsedUp);
  }
}

// With the checks on, the request that delivers an interlaced image's last
// row reads on to the zlib stream's end, and so sees a wrong Adler-32; the
// last row may be one of those held back, delivered after the last pass.
TEST_F(ReadOptions, TheRequestThatDeliversTheLastRowOfAnInterlacedImageSeesItsAdler32) {
  std::mt19937 random(11);
  for (uint32_t height : {4u, 5u}) {
    const Bytes rows = RandomRows(random, 6, height, 8);
    Bytes stream = ZlibCompress(Adam7Filtered(rows, 6, height, 8));
    auto fileOf = [&](const Bytes& zlib) {
      return PngBuilder(6, height, 8, 0).Ihdr(IhdrData(6, height, 8, 0, 1)).ZlibData(zlib).Build();
    };
    const Bytes sound = fileOf(stream);
    stream.back() ^= 1;
    const Bytes damaged = fileOf(stream);
    const int32_t size = static_cast<int32_t>(rows.size());
    for (const Bytes* file : {&sound, &damaged}) {
      OpenedImage opened = Open(*file, kReadAll);
      ASSERT_EQ(opened.pageStatus, 0);
      Bytes buffer(rows.size());
      const int32_t answer = ops().PageRead(opened.page, buffer.data(), size);
      if (file == &sound) {
        EXPECT_EQ(answer, size) << "height " << height;
        EXPECT_EQ(buffer, rows);
        EXPECT_EQ(ops().PageRead(opened.page, buffer.data(), 1), -1);
        EXPECT_EQ(ops().Error(opened.doc), kQelDataUsedUp);
      } else {
        EXPECT_EQ(answer, -1) << "height " << height;
        EXPECT_EQ(ops().Error(opened.doc), kQelEngineFailed);
      }
    }
    EXPECT_EQ(Decode(damaged, kReadAll | kQelPngOptionNoChecks).rows, rows) << "without the checks";
  }
}

// A reset goes back to the first pass and the first row.
TEST_F(ReadOptions, AResetInterlacedPageReadsFromItsFirstRowAgain) {
  std::mt19937 random(9);
  const Bytes rows = RandomRows(random, 11, 7, 48);
  OpenedImage opened = Open(ImageFile(11, 7, 16, 2, rows, true), kReadAll | kQelPngOptionScale16);
  ASSERT_EQ(opened.pageStatus, 0);
  Bytes first(11 * 3 * 3 + 5);
  ASSERT_EQ(ops().PageRead(opened.page, first.data(), static_cast<int32_t>(first.size())), int32_t(first.size()));
  ASSERT_EQ(ops().PageReset(opened.page), 0);
  const ReadBack again = ReadAll(ops(), opened.doc, opened.page, 1000);
  ASSERT_EQ(again.bytes.size(), 11u * 3 * 7);
  EXPECT_EQ(Bytes(again.bytes.begin(), again.bytes.begin() + static_cast<long>(first.size())), first);
}

}  // namespace
