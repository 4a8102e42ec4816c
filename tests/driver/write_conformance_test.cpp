// Files the writer makes, judged by readers that are not the driver: zlib
// (every CRC and the Adler-32 checked, on every target), libpng with its CRC
// and Adler-32 checks on and pngcheck (natively; the win32 run hands its
// files to pngcheck afterwards), and the driver reading them back. The
// byte-exact files of tests/data/vectors/png come out byte for byte.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "driver/qelpng_options.h"
#include "support/error_codes.h"
#include "tests/common/driver_fixture.h"
#include "tests/common/driver_session.h"
#include "tests/common/png_builder.h"
#include "tests/common/test_support.h"
#include "tests/common/zlib_png_reader.h"
#if defined(QEL_HAVE_LIBPNG)
#include "tests/common/libpng_reader.h"
#endif

namespace {

using namespace testing_support;

// Sends images through the driver's writer and checks the resulting PNG with outside readers. Each
// test builds a layout with LayoutOf, takes bytes from Pattern or a Netpbm file, and has
// WriteImage pass them on in pieces of a chosen size. The file is judged only after a closeStatus
// of 0 has been asserted. The document outlives that close, so two of the tests open its page
// again before freeing it.
struct Subformat {
  const char* name;
  int32_t bits, photometric, samples;
  uint8_t colourType;
};

// The six kinds of image the driver offers the host's registry.
const Subformat kSubformats[] = {
    {"Binary", 1, 1, 1, 0},        {"4 bit Gray", 4, 1, 1, 0},    {"8 bit Gray", 8, 1, 1, 0},
    {"4 bit Palette", 4, 3, 1, 3}, {"8 bit Palette", 8, 3, 1, 3}, {"24 bit Color", 8, 2, 3, 2},
};

// Runs of seven bytes step through 0, 40, 80, 120 and 160 with a jitter of 0 to 2, so byte 20 lies
// in run 2 and gets 80 to 82. std::mt19937 yields the same sequence for a seed on every platform,
// which keeps failures repeatable.
Bytes Pattern(size_t n, uint32_t seed) {
  std::mt19937 random(seed);
  Bytes bytes(n);
  for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>((i / 7 % 5) * 40 + random() % 3);
  return bytes;
}

// Only photometric 3 gets a colour map, of 3 << bits values: 48 for 4 bits, 16 colours by three
// channels. The unsigned factor makes the product wrap rather than overflow, and the shift keeps
// its upper 16 bits, so value 1 is 0x9E37.
ImageLayout LayoutOf(int32_t width, int32_t height, int32_t bits, int32_t photometric, int32_t samples) {
  ImageLayout layout;
  layout.width = width;
  layout.height = height;
  layout.bitsPerSample = bits;
  layout.photometric = photometric;
  layout.samplesPerPixel = samples;
  if (photometric == 3)
    for (int32_t i = 0; i < 3 << bits; ++i) layout.colourMap.push_back(static_cast<uint16_t>(i * 2654435761u >> 16));
  return layout;
}

#if defined(QEL_HAVE_LIBPNG)
// The unused low bits of a row's last byte are written as the host gave them;
// libpng does not deliver them.
Bytes WithoutPaddingBits(Bytes rows, const ImageLayout& layout) {
  // A row of 61 one-bit pixels has 5 bits in its last byte, so unused is 3 and the mask 0xF8. The
  // outer % 8 turns the 8 of a full last byte into 0, which leaves such rows unchanged.
  const int64_t bits = int64_t{layout.width} * layout.bitsPerSample * layout.samplesPerPixel;
  const int unused = static_cast<int>((8 - bits % 8) % 8);
  const size_t rowBytes = static_cast<size_t>(RowBytesOf(layout));
  for (size_t end = rowBytes; end <= rows.size(); end += rowBytes) rows[end - 1] &= static_cast<uint8_t>(0xFF << unused);
  return rows;
}
#endif

constexpr int32_t kAnyFilter = -1;

class WriteConformance : public LoadedDriver {
 protected:
  // The file judged by the readers that are not the driver; the rows'
  // filter types are None, or those of `filter` (kAnyFilter: any of the five).
  void ExpectReadersAgree(const std::string& path, const ImageLayout& layout, uint8_t colourType, const Bytes& rows,
                          int32_t filter = 0) {
    const Bytes file = ReadFileBytes(path);
    const ZlibPngImage image = ReadPngWithZlib(file);
    ASSERT_EQ(image.error, "") << "zlib";
    EXPECT_EQ(image.bitDepth, layout.bitsPerSample);
    EXPECT_EQ(image.colourType, colourType);
    EXPECT_EQ(image.rows, rows) << "zlib";
    if (filter != kAnyFilter) {
      EXPECT_EQ(image.filterTypes, Bytes(static_cast<size_t>(layout.height), static_cast<uint8_t>(filter)))
          << "filter type " << filter << " on every row";
    }
    if (colourType == 3) {
      ASSERT_EQ(image.palette.size(), layout.colourMap.size());
      const size_t entries = layout.colourMap.size() / 3;
      for (size_t i = 0; i < entries; ++i)
        for (size_t channel = 0; channel < 3; ++channel)
          ASSERT_EQ(image.palette[3 * i + channel], layout.colourMap[channel * entries + i] >> 8) << i;
    }
#if defined(QEL_HAVE_LIBPNG)
    const LibpngImage strict = ReadPngWithLibpng(file, true);
    EXPECT_EQ(strict.error, "") << "libpng with its CRC and Adler-32 checks on";
    EXPECT_EQ(strict.rows, WithoutPaddingBits(rows, layout)) << "libpng";
    EXPECT_EQ(std::system(("pngcheck -q '" + path + "'").c_str()), 0) << "pngcheck " << path;
#endif
  }
};

TEST_F(WriteConformance, EachSubformatIsReadByZlibLibpngPngcheckAndTheDriver) {
  for (const Subformat& kind : kSubformats) {
    SCOPED_TRACE(kind.name);
    const ImageLayout layout = LayoutOf(61, 17, kind.bits, kind.photometric, kind.samples);
    const Bytes rows = Pattern(static_cast<size_t>(RowBytesOf(layout)) * layout.height, kind.bits);
    const std::string path = ScratchFile(std::string(kind.name) + ".png");
    // The 24-bit image has 17 rows of 183 bytes, 3111 in all, so pieces of 1000 bytes end in the
    // middle of rows.
    const WriteOutcome outcome = WriteImage(ops(), path, layout, rows, 1000);
    ASSERT_EQ(outcome.closeStatus, 0);
    ExpectReadersAgree(path, layout, kind.colourType, rows);

    PngPage* page = nullptr;
    ASSERT_EQ(ops().PageOpen(outcome.doc, &page, 1, 0), 0) << "the same document reads the image back";
    EXPECT_EQ(LongOf(ops().PageTags(page), kTagBitsPerSample), kind.bits);
    EXPECT_EQ(LongOf(ops().PageTags(page), kTagPhotometric), kind.photometric);
    EXPECT_EQ(LongOf(ops().PageTags(page), kTagSamplesPerPixel), kind.samples);
    const ReadBack back = ReadAll(ops(), outcome.doc, page, 4099);
    EXPECT_EQ(back.failure, 0);
    EXPECT_EQ(back.bytes, rows);
    ops().Free(outcome.doc);
  }
}

// PNG allows these, so the writer writes them, although the reader refuses
// their bit depths.
TEST_F(WriteConformance, TwoAndSixteenBitImagesPassTheReaders) {
  struct Case {
    const char* name;
    ImageLayout layout;
    uint8_t colourType;
  };
  const Case cases[] = {
      {"2-bit grey", LayoutOf(45, 9, 2, 1, 1), 0},
      {"2-bit palette", LayoutOf(45, 9, 2, 3, 1), 3},
      {"16-bit grey", LayoutOf(45, 9, 16, 1, 1), 0},
      {"16-bit RGB", LayoutOf(45, 9, 16, 2, 3), 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes rows = Pattern(static_cast<size_t>(RowBytesOf(c.layout)) * c.layout.height, 77);
    const std::string path = ScratchFile(std::string(c.name) + ".png");
    // With one byte per call, a call can end between the two bytes of a 16-bit sample.
    const WriteOutcome outcome = WriteImage(ops(), path, c.layout, rows, 1);
    ASSERT_EQ(outcome.closeStatus, 0);
    ExpectReadersAgree(path, c.layout, c.colourType, rows);
    PngPage* page = nullptr;
    EXPECT_EQ(ops().PageOpen(outcome.doc, &page, 1, 0), kQelBitDepth) << "the reader reads 1, 4 and 8 bits only";
    ops().Free(outcome.doc);
  }
}

// A binary PPM (P6) or PGM (P5) of 8-bit samples.
bool ReadNetpbm(const std::string& path, int32_t* width, int32_t* height, int32_t* samples, Bytes* pixels) {
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  int maxval = 0;
  if (!(in >> magic >> *width >> *height >> maxval) || maxval != 255) return false;
  // Takes just the one whitespace byte after the maximum value; skipping more would swallow first
  // pixels that happen to equal a space or line feed.
  in.get();
  *samples = magic == "P6" ? 3 : magic == "P5" ? 1 : 0;
  // An unknown magic leaves samples at 0 and the buffer empty, which the return below reports as
  // failure, like a file with too few pixel bytes.
  pixels->resize(static_cast<size_t>(*width) * *height * *samples);
  in.read(reinterpret_cast<char*>(pixels->data()), static_cast<std::streamsize>(pixels->size()));
  return *samples != 0 && in.gcount() == static_cast<std::streamsize>(pixels->size());
}

TEST_F(WriteConformance, VectorFilesComeOutByteForByte) {
  for (const char* name : {"basn0g08.pgm", "basn2c08.ppm", "f02n2c08.ppm"}) {
    SCOPED_TRACE(name);
    int32_t width = 0, height = 0, samples = 0;
    Bytes pixels;
    ASSERT_TRUE(ReadNetpbm(DataPath(std::string("vectors/png/") + name), &width, &height, &samples, &pixels));
    const ImageLayout layout = LayoutOf(width, height, 8, samples == 3 ? 2 : 1, samples);
    const std::string stem = std::string(name).substr(0, std::string(name).size() - 4);
    const Bytes expected = ReadFileBytes(DataPath("vectors/png/" + stem + ".png"));
    for (int32_t piece : {1 << 30, 1, 1000}) {
      const std::string path = ScratchFile(stem + "-" + std::to_string(piece) + ".png");
      const WriteOutcome outcome = WriteImage(ops(), path, layout, pixels, piece);
      ASSERT_EQ(outcome.closeStatus, 0);
      ops().Free(outcome.doc);
      EXPECT_EQ(ReadFileBytes(path), expected) << "in calls of " << piece << " bytes";
    }
    // Options that ask for nothing the plain writer does not do already:
    // none, the wide images (these are not), filter None alone.
    const WriteOptions plainChoices[] = {{0, -1, -1}, {static_cast<int32_t>(kQelPngOptionWriteWide), -1, -1},
                                         {-1, kQelPngFilterNone, -1}};
    for (const WriteOptions& options : plainChoices) {
      const std::string path = ScratchFile(stem + "-plain-choices.png");
      const WriteOutcome outcome = WriteImage(ops(), path, layout, pixels, 1000, nullptr, options);
      ASSERT_EQ(outcome.closeStatus, 0);
      ops().Free(outcome.doc);
      EXPECT_EQ(ReadFileBytes(path), expected) << "options " << options.bits << ", filter " << options.filter;
    }
  }
}

// Samples that filters and matches find something in: gradients, repeats
// and noise, each byte its own (16-bit samples big-endian as the host gives
// them).
Bytes Photographic(size_t rowBytes, int32_t height, uint32_t seed) {
  std::mt19937 random(seed);
  Bytes bytes(rowBytes * static_cast<size_t>(height));
  for (int32_t y = 0; y < height; ++y)
    for (size_t x = 0; x < rowBytes; ++x)
      bytes[y * rowBytes + x] = static_cast<uint8_t>(x * 3 + y * 5 + (x / 11 % 3 == 0 ? random() % 9 : 0));
  return bytes;
}

ImageLayout WithAlpha(ImageLayout layout) {
  layout.extraSamples = {2};
  return layout;
}

const WriteOptions kWideAdaptive = {static_cast<int32_t>(kQelPngOptionWriteWide), kQelPngFilterAdaptive, 6};

// The kinds of image beyond the plain writer's: alpha at 8 and 16 bits, grey
// and RGB at 16 bits, grey at 2 bits, asked for with the option of wide
// images, written with filters chosen per row at level 6, and read back by
// libpng (natively), zlib and the driver itself with the same samples, and
// passed by pngcheck.
TEST_F(WriteConformance, EveryWideImageKindIsReadBackWithItsSamples) {
  struct Case {
    const char* name;
    ImageLayout layout;
    uint8_t colourType;
  };
  const Case cases[] = {
      {"grey-alpha-8", WithAlpha(LayoutOf(37, 11, 8, 1, 2)), 4},
      {"grey-alpha-16", WithAlpha(LayoutOf(37, 11, 16, 1, 2)), 4},
      {"rgb-alpha-8", WithAlpha(LayoutOf(37, 11, 8, 2, 4)), 6},
      {"rgb-alpha-16", WithAlpha(LayoutOf(37, 11, 16, 2, 4)), 6},
      {"grey-16", LayoutOf(37, 11, 16, 1, 1), 0},
      {"rgb-16", LayoutOf(37, 11, 16, 2, 3), 2},
      {"grey-2", LayoutOf(37, 11, 2, 1, 1), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes rows = Photographic(static_cast<size_t>(RowBytesOf(c.layout)), c.layout.height, 5);
    const std::string path = ScratchFile(std::string("wide-") + c.name + ".png");
    const WriteOutcome outcome = WriteImage(ops(), path, c.layout, rows, 999, nullptr, kWideAdaptive);
    ASSERT_EQ(outcome.writeFailure, 0);
    ASSERT_EQ(outcome.closeStatus, 0);
    ops().Free(outcome.doc);
    ExpectReadersAgree(path, c.layout, c.colourType, rows, kAnyFilter);

    // The driver's own reader, asked for every depth and the alpha, gives the
    // same rows and tags back.
    const OpenedImage opened =
        OpenForReadingWithOptions(ops(), path, kQelPngOptionReadAll | kQelPngOptionKeepAlpha);
    ASSERT_EQ(opened.pageStatus, 0);
    TagSet tags = ops().PageTags(opened.page);
    EXPECT_EQ(LongOf(tags, kTagBitsPerSample), c.layout.bitsPerSample);
    EXPECT_EQ(LongOf(tags, kTagSamplesPerPixel), c.layout.samplesPerPixel);
    if (!c.layout.extraSamples.empty()) {
      EXPECT_EQ(LongOf(tags, kTagExtraSamples), 2);
    }
    const ReadBack back = ReadAll(ops(), opened.doc, opened.page, 777);
    EXPECT_EQ(back.failure, 0);
    EXPECT_EQ(back.bytes, rows);
    ops().Free(opened.doc);
  }
}

// Every filter type, and the choice per row, at every pixel size the writer
// forms (1, 2, 3, 4, 6 and 8 bytes) and at the plain compressor and levels
// 0, 1, 6 and 9: the file holds the rows as given, each with the filter type
// asked for, and the same file comes from rows in calls of 1 byte, of one
// row, and all at once.
TEST_F(WriteConformance, EveryFilterAtEveryPixelSizeAndLevelGivesBackTheRows) {
  struct Kind {
    ImageLayout layout;
    uint8_t colourType;
  };
  const Kind kinds[] = {
      {LayoutOf(29, 7, 8, 1, 1), 0},             {WithAlpha(LayoutOf(29, 7, 8, 1, 2)), 4},
      {LayoutOf(29, 7, 8, 2, 3), 2},             {WithAlpha(LayoutOf(29, 7, 8, 2, 4)), 6},
      {LayoutOf(29, 7, 16, 2, 3), 2},            {WithAlpha(LayoutOf(29, 7, 16, 2, 4)), 6},
      {LayoutOf(29, 7, 4, 1, 1), 0},
  };
  for (const Kind& kind : kinds) {
    const int32_t rowBytes = RowBytesOf(kind.layout);
    const Bytes rows = Photographic(static_cast<size_t>(rowBytes), kind.layout.height, 9);
    for (int32_t filter = kQelPngFilterNone; filter <= kQelPngFilterAdaptive; ++filter) {
      for (int32_t level : {-1, 0, 1, 6, 9}) {
        SCOPED_TRACE("samples " + std::to_string(kind.layout.samplesPerPixel) + " of " +
                     std::to_string(kind.layout.bitsPerSample) + " bits, filter " + std::to_string(filter) +
                     ", level " + std::to_string(level));
        const WriteOptions options = {static_cast<int32_t>(kQelPngOptionWriteWide), filter, level};
        const std::string stem = "filter-" + std::to_string(kind.layout.samplesPerPixel) + "x" +
                                 std::to_string(kind.layout.bitsPerSample) + "-" + std::to_string(filter) + "-" +
                                 std::to_string(level);
        Bytes first;
        for (int32_t piece : {1 << 30, rowBytes, 1}) {
          const std::string path = ScratchFile(stem + "-" + std::to_string(piece) + ".png");
          const WriteOutcome outcome = WriteImage(ops(), path, kind.layout, rows, piece, nullptr, options);
          ASSERT_EQ(outcome.closeStatus, 0);
          ops().Free(outcome.doc);
          if (first.empty()) {
            first = ReadFileBytes(path);
            ExpectReadersAgree(path, kind.layout, kind.colourType, rows,
                               filter == kQelPngFilterAdaptive ? kAnyFilter : filter);
          } else {
            EXPECT_EQ(ReadFileBytes(path), first) << "in calls of " << piece << " bytes";
          }
        }
      }
    }
  }
}

// A photograph written with filters chosen per row at levels 1, 6 and 9 comes
// out smaller than the plain writer's file and is read back by the readers.
TEST_F(WriteConformance, APhotographWithAdaptiveFiltersAndALevelComesOutSmallerThanThePlainFile) {
  int32_t width = 0, height = 0, samples = 0;
  Bytes pixels;
  ASSERT_TRUE(ReadNetpbm(DataPath("vectors/png/basn2c08.ppm"), &width, &height, &samples, &pixels));
  const ImageLayout layout = LayoutOf(width, height, 8, 2, samples);
  const Bytes plain = ReadFileBytes(DataPath("vectors/png/basn2c08.png"));
  for (int32_t level : {1, 6, 9}) {
    const std::string path = ScratchFile("adaptive-" + std::to_string(level) + ".png");
    const WriteOutcome outcome = WriteImage(ops(), path, layout, pixels, width * 3, nullptr,
                                            WriteOptions{-1, kQelPngFilterAdaptive, level});
    ASSERT_EQ(outcome.closeStatus, 0);
    ops().Free(outcome.doc);
    ExpectReadersAgree(path, layout, 2, pixels, kAnyFilter);
    EXPECT_LT(ReadFileBytes(path).size(), plain.size()) << level;
  }
}

}  // namespace
