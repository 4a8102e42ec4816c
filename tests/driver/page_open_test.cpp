// Pages opened for reading (the header parsed into the page's tags) and for
// writing (empty tags for the host), their refusals, and their release.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "png/png_page.h"
#include "support/error_codes.h"
#include "tests/common/memory_disk_fixture.h"
#include "tests/common/driver_session.h"
#include "tests/common/memory_disk.h"
#include "tests/common/png_builder.h"

namespace {

using namespace testing_support;

// Builds small PNG files in memory, opens them through the driver's operations table and checks
// the status, the tags and the page fields that come back. A typical test passes a PngBuilder to
// ImageWith, gives the bytes to Open, then compares the OpenedImage's statuses, page and document
// with worked-out values. Opening a page parses chunks only up to the first IDAT data byte, so the
// rows in these files need not fit the header. Tests that must act between creating the instance,
// DocOpen and PageOpen make those calls themselves and add the instance to docs_. The row limit
// setting, the disk's faults and the tag library's failing allocation outlive a single call, so
// the tests that set them also reset them.
class PageOpen : public DriverOnMemoryDisk {
 protected:
  // The file, opened for reading on a new instance; the instance is freed
  // after the test.
  OpenedImage Open(const Bytes& file) { return OpenStored("image.png", file); }

  // rawBytes counts the bytes before compression, including one filter byte for each row: a 2 x 2
  // RGB image at 8 bits needs 2 * (1 + 2 * 3) = 14. Zeros give filter type 0 and zero samples.
  static Bytes ImageWith(PngBuilder builder, size_t rawBytes) {
    return builder.FilteredRows(Bytes(rawBytes, 0)).Build();
  }
};

Bytes Palette(std::initializer_list<uint8_t> rgb) { return Bytes(rgb); }

TEST_F(PageOpen, PageNumbersAboveOneAreRefusedForBothDirectionsAndNotRecorded) {
  OpenedImage opened = Open(ImageWith(PngBuilder(2, 2, 8, 2), 14));
  ASSERT_EQ(opened.pageStatus, 0);
  // A made-up address that is only compared, never followed: a refused open must leave it as it
  // is, which a null start value could not tell apart from a page pointer being cleared.
  PngPage* page = reinterpret_cast<PngPage*>(0x1234);
  EXPECT_EQ(ops().PageOpen(opened.doc, &page, 2, 0), kQelPageAboveOne);
  EXPECT_EQ(ops().PageOpen(opened.doc, &page, 2, 1), kQelPageAboveOne);
  EXPECT_EQ(page, reinterpret_cast<PngPage*>(0x1234)) << "*out is untouched";
  // The refusal is only the return value; the document's own error stays 0, unlike the missing
  // stream below, which is recorded.
  EXPECT_EQ(ops().Error(opened.doc), 0);
  PngPage* zero = nullptr;
  EXPECT_EQ(ops().PageOpen(opened.doc, &zero, 0, 0), 0) << "page 0 opens the image too";
  EXPECT_EQ(ops().PageClose(zero), 0);
}

TEST_F(PageOpen, ReadingAFreshlyCreatedDocumentFindsNoPage) {
  PngDocument* doc = NewInstance(ops(), "new.png", kModeCreate, &disk_);
  docs_.push_back(doc);
  PutLong(ops().DocTags(doc), kTagFormatCode, 0x130000);
  ASSERT_EQ(ops().DocOpen(doc), 0);
  PngPage* page = nullptr;
  // The document is open, so this is not the missing-stream refusal: there is just no image to
  // read in a new file, and that is not recorded as an error either.
  EXPECT_EQ(ops().PageOpen(doc, &page, 1, 0), kQelPageNotFound);
  EXPECT_EQ(ops().Error(doc), 0);
}

// No stream: a fresh instance, a failed open, a closed document. The page is
// refused instead of handing the stream functions a negative handle.
TEST_F(PageOpen, ADocumentWithoutAnOpenStreamRefusesPages) {
  // DocOpen is deliberately left out, so the instance exists without a stream.
  PngDocument* fresh = NewInstance(ops(), "image.png", kModeReadWrite, &disk_);
  docs_.push_back(fresh);
  PngPage* page = nullptr;
  EXPECT_EQ(ops().PageOpen(fresh, &page, 1, 0), kQelOpenFailed);
  EXPECT_EQ(ops().Error(fresh), kQelOpenFailed);
  // The stream is checked for writing (flag 1) as well as for reading.
  EXPECT_EQ(ops().PageOpen(fresh, &page, 1, 1), kQelOpenFailed);

  PngDocument* failed = NewInstance(ops(), "missing.png", kModeReadWrite, &disk_);
  docs_.push_back(failed);
  // The document reports the stream's own code, while a page asked of it afterwards gets the
  // driver's kQelOpenFailed.
  ASSERT_EQ(ops().DocOpen(failed), kStreamOpenFailed);
  EXPECT_EQ(ops().PageOpen(failed, &page, 1, 0), kQelOpenFailed);

  OpenedImage closed = Open(ImageWith(PngBuilder(2, 2, 8, 2), 14));
  ASSERT_EQ(ops().DocClose(closed.doc), 0);
  EXPECT_EQ(ops().PageOpen(closed.doc, &page, 1, 0), kQelOpenFailed);
  // The same pointer went through each refused call above, so this covers the fresh, the failed
  // and the closed document together.
  EXPECT_EQ(page, nullptr);
}

TEST_F(PageOpen, ReadingPageDescribesTheImageInItsTags) {
  // Three rows of 1 filter byte and 100 pixels of 4 samples: 3 * 401 bytes.
  OpenedImage opened = Open(ImageWith(PngBuilder(100, 3, 8, 6), 3 * 401));
  ASSERT_EQ(opened.pageStatus, 0);
  PngPage* page = opened.page;
  TagSet tags = ops().PageTags(page);
  EXPECT_EQ(LongOf(tags, kTagColourCount), 0);
  EXPECT_EQ(LongOf(tags, kTagPhotometric), 2);
  EXPECT_EQ(LongOf(tags, kTagBitsPerSample), 8);
  EXPECT_EQ(LongOf(tags, kTagSamplesPerPixel), 3) << "the alpha samples are dropped";
  EXPECT_EQ(LongOf(tags, kTagImageWidth), 100);
  EXPECT_EQ(LongOf(tags, kTagImageLength), 3);
  EXPECT_EQ(LongOf(tags, kTagCompression), 1);
  Tag orientation = TagSetFind(tags, kTagOrientation);
  ASSERT_NE(orientation, nullptr);
  int16_t value = 0;
  // The orientation is read as a 16-bit value, so it goes through PageGetData with kTagShort. The
  // null page shows that the tag alone is enough to find the value.
  EXPECT_EQ(ops().PageGetData(nullptr, orientation, 0, kTagShort, 1, &value), 0);
  EXPECT_EQ(value, 1);
  EXPECT_EQ(TagSetFind(tags, kTagXResolution), nullptr);
  EXPECT_EQ(TagSetFind(tags, kTagYResolution), nullptr);
  EXPECT_EQ(TagSetFind(tags, kTagColourMap), nullptr);
  // The page fields describe the rows as stored, alpha included, while the tags describe what the
  // host receives: 4 samples here against 3 in the tag. The row length of 100 * 4 = 400 leaves out
  // the filter byte.
  EXPECT_EQ(page->samplesPerPixel, 4);
  EXPECT_EQ(page->rowBytes, 400);
  EXPECT_EQ(page->samplesTag, nullptr) << "a reading page keeps no samples tag";
  // The page keeps the handle of the tag that is in its set, not a second tag with the same
  // number.
  EXPECT_EQ(page->widthTag, TagSetFind(tags, kTagImageWidth));
  for (int32_t i = 0; i < TagSetSize(tags); ++i) {
    // Starting with every bit set means the check below passes only if TagGetFlags really stores
    // the flags. A page just read must not look as if the host had changed its tags.
    uint32_t flags = 0xFFFFFFFFu;
    ASSERT_EQ(TagGetFlags(TagSetAt(tags, i), &flags), 0);
    EXPECT_EQ(flags & kTagFlagChanged, 0u) << "tag at " << i;
  }
}

// A reading page's output buffer: 8192 bytes, or where three rows and their
// filter type bytes need more, exactly three of them (two where three would
// pass 64 KiB), so that each run of the engine gives whole rows.
TEST_F(PageOpen, AReadingPageInflatesIntoRoomForWholeRowsWhereRowsAreLong) {
  struct Case {
    uint32_t width;
    uint8_t colourType;
    int32_t bufferSize;
  };
  const Case cases[] = {
      {100, 0, 8192},          // rows of 101 bytes
      {2730, 0, 3 * 2731},     // three rows just past 8192
      {7281, 2, 3 * 21844},    // three rows just within 64 KiB
      {7282, 2, 2 * 21847},    // three would pass it, two do not
      {40000, 0, 8192},        // not even two fit
  };
  for (const Case& c : cases) {
    OpenedImage opened = Open(PngBuilder(c.width, 1, 8, c.colourType).ZlibData(ZlibCompress(Bytes(1, 0))).Build());
    ASSERT_EQ(opened.pageStatus, 0) << c.width;
    EXPECT_EQ(opened.page->outBufferSize, c.bufferSize) << c.width;
  }
}

TEST_F(PageOpen, PhotometricSamplesAndRowLengthByColourTypeAndDepth) {
  // samples is the tag's count without alpha, samplesPerPixel the stored count with it. rowBytes
  // is width * depth * samplesPerPixel in bits, rounded up to whole bytes: 10 pixels at 1 bit give
  // 2 bytes, and 3 RGB pixels at 4 bits give 36 bits, so 5 bytes.
  struct Case {
    uint32_t width;
    uint8_t depth, colourType;
    int32_t photometric, samples, samplesPerPixel, rowBytes;
  };
  const Case cases[] = {
      {10, 1, 0, 1, 1, 1, 2},    {10, 4, 0, 1, 1, 1, 5},  {7, 8, 0, 1, 1, 1, 7},    {5, 8, 2, 2, 3, 3, 15},
      {10, 4, 3, 3, 1, 1, 5},    {9, 8, 4, 1, 1, 2, 18},  {100, 8, 6, 2, 3, 4, 400},
      {3, 4, 2, 2, 3, 3, 5},  // RGB at 4 bits, which PNG forbids, is read as the header reader lets it through
  };
  for (const Case& c : cases) {
    // The palette of 16 entries goes into each file, though only colour type 3 needs it; grey and
    // RGB files open with it and keep their own photometric value.
    Bytes file = PngBuilder(c.width, 1, c.depth, c.colourType)
                     .Before("PLTE", Bytes(48, 9))
                     .FilteredRows(Bytes(static_cast<size_t>(c.rowBytes) + 1, 0))
                     .Build();
    OpenedImage opened = Open(file);
    ASSERT_EQ(opened.pageStatus, 0) << int(c.depth) << "-bit colour type " << int(c.colourType);
    TagSet tags = ops().PageTags(opened.page);
    EXPECT_EQ(LongOf(tags, kTagPhotometric), c.photometric) << int(c.colourType);
    EXPECT_EQ(LongOf(tags, kTagSamplesPerPixel), c.samples) << int(c.colourType);
    EXPECT_EQ(LongOf(tags, kTagBitsPerSample), c.depth);
    EXPECT_EQ(opened.page->samplesPerPixel, c.samplesPerPixel);
    EXPECT_EQ(opened.page->rowBytes, c.rowBytes);
  }
}

TEST_F(PageOpen, HeaderPositionsOfAPlainRgbFile) {
  Bytes file = ImageWith(PngBuilder(4, 4, 8, 2), 4 * 13);
  // The signature takes 8 bytes and the IHDR chunk 25 (length 4, type 4, data 13, CRC 4), so the
  // big-endian length of IDAT lies at offset 33 and its data starts at 41.
  const uint32_t idatLength = (uint32_t{file[33]} << 24) | (uint32_t{file[34]} << 16) | (file[35] << 8) | file[36];
  OpenedImage opened = Open(file);
  ASSERT_EQ(opened.pageStatus, 0);
  EXPECT_EQ(opened.doc->colourType, 2);
  EXPECT_EQ(opened.doc->dataStart, 41u) << "8 + 25 + 8";
  EXPECT_EQ(opened.page->idatStart, 41u);
  // The full chunk length is still due: opening has consumed none of the compressed data.
  EXPECT_EQ(opened.page->idatRemaining, idatLength);
  EXPECT_EQ(opened.page->xResolution, 0);
  EXPECT_EQ(opened.page->yResolution, 0);
  // The stream is left on the first byte of image data, just behind the IDAT header.
  EXPECT_EQ(opened.doc->streamPos, 41);
}

TEST_F(PageOpen, PaletteBecomesTheColourMapInTiffOrder) {
  Bytes plte;
  // Entry k is (k, 16k, 255 - k), so each value checked below reveals both its entry and its
  // colour.
  for (int k = 0; k < 16; ++k) plte.insert(plte.end(), {uint8_t(k), uint8_t(16 * k), uint8_t(255 - k)});
  OpenedImage opened = Open(ImageWith(PngBuilder(4, 1, 4, 3).Before("PLTE", plte), 3));
  ASSERT_EQ(opened.pageStatus, 0);
  Tag map = TagSetFind(ops().PageTags(opened.page), kTagColourMap);
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(opened.page->colourMapTag, map);
  // TIFF stores a colour map as all reds, then all greens, then all blues, in 16 bits. With 16
  // entries green starts at index 16 and blue at 32. A byte is widened by 257, which takes 255 to
  // 65535.
  uint16_t values[48];
  ASSERT_EQ(ops().PageGetData(nullptr, map, 0, kTagShort, 48, values), 0);
  EXPECT_EQ(ops().PageGetData(nullptr, map, 0, kTagShort, 49, values), kTagOutOfRange) << "exactly 48 values";
  // Index 21 is 16 + 5, the green of entry 5: 16 * 5 = 80, widened to 80 * 257.
  EXPECT_EQ(values[21], 80 * 257) << "entry 5's green";
  EXPECT_EQ(values[5], 5 * 257);
  EXPECT_EQ(values[32], 255 * 257);
  EXPECT_EQ(values[47], (255 - 15) * 257);
}

TEST_F(PageOpen, BlackAndWhitePalettesOfOneBitImagesAreReadAsGrey) {
  // The files are all written with colour type 3; the colourType here is the one the document
  // holds after opening, 0 once the palette has been taken as grey. That needs depth 1 and exactly
  // two entries, pure black and pure white in either order. White first sets whiteIsZero and gives
  // photometric 0.
  struct Case {
    const char* what;
    uint8_t depth;
    Bytes plte;
    uint8_t colourType;
    uint32_t whiteIsZero;
    int32_t photometric;
  };
  const Case cases[] = {
      {"black, white", 1, Palette({0, 0, 0, 255, 255, 255}), 0, 0, 1},
      {"white, black", 1, Palette({255, 255, 255, 0, 0, 0}), 0, 1, 0},
      {"three entries", 1, Palette({0, 0, 0, 255, 255, 255, 0, 0, 0}), 3, 0, 3},
      {"almost white", 1, Palette({0, 0, 0, 255, 255, 254}), 3, 0, 3},
      {"at bit depth 4", 4, Palette({0, 0, 0, 255, 255, 255}), 3, 0, 3},
      {"at bit depth 8", 8, Palette({255, 255, 255, 0, 0, 0}), 3, 0, 3},
  };
  for (const Case& c : cases) {
    // Nine raw bytes are one row of 8 pixels at 8 bits with its filter byte; the lower depths need
    // fewer, which does not matter for opening.
    OpenedImage opened = Open(ImageWith(PngBuilder(8, 1, c.depth, 3).Before("PLTE", c.plte), 9));
    ASSERT_EQ(opened.pageStatus, 0) << c.what;
    EXPECT_EQ(opened.doc->colourType, c.colourType) << c.what;
    EXPECT_EQ(opened.doc->whiteIsZero, c.whiteIsZero) << c.what;
    EXPECT_EQ(LongOf(ops().PageTags(opened.page), kTagPhotometric), c.photometric) << c.what;
    EXPECT_NE(TagSetFind(ops().PageTags(opened.page), kTagColourMap), nullptr) << "the colour map stays: " << c.what;
  }
}

TEST_F(PageOpen, PhysBecomesResolutionsInPixelsPerInch) {
  // With unit 1 the values are pixels per metre and are multiplied by 0.0254: 2835 gives 72.009,
  // so 72, and 11811 gives 299.9994, so 300. With unit 0 they pass as they are. The fields hold 16
  // bits, so 70000 becomes 4464.
  struct Case {
    uint32_t x, y;
    uint8_t unit;
    bool tags;
    uint16_t xResolution, yResolution;
  };
  const Case cases[] = {
      {2835, 2835, 1, true, 72, 72}, {11811, 2835, 1, true, 300, 72}, {1, 2, 0, true, 1, 2},
      {0, 2835, 1, false, 0, 72},    {2835, 0, 1, false, 72, 0},      {70000, 3, 0, true, 70000 - 65536, 3},
  };
  for (const Case& c : cases) {
    OpenedImage opened = Open(ImageWith(PngBuilder(2, 1, 8, 0).Before("pHYs", PhysData(c.x, c.y, c.unit)), 3));
    ASSERT_EQ(opened.pageStatus, 0);
    EXPECT_EQ(opened.page->xResolution, c.xResolution);
    EXPECT_EQ(opened.page->yResolution, c.yResolution);
    TagSet tags = ops().PageTags(opened.page);
    Tag x = TagSetFind(tags, kTagXResolution), y = TagSetFind(tags, kTagYResolution);
    // Both tags appear or neither does: one axis of 0 removes the pair, although the page field of
    // the other axis still holds its converted value.
    ASSERT_EQ(x != nullptr, c.tags) << c.x << " x " << c.y;
    ASSERT_EQ(y != nullptr, c.tags);
    // Without tags there is no rational to read, and the two page fields have been checked
    // already.
    if (!c.tags) continue;
    uint32_t rational[2];
    ASSERT_EQ(ops().PageGetData(nullptr, x, 0, kTagRational, 1, rational), 0);
    EXPECT_EQ(rational[0], c.xResolution);
    EXPECT_EQ(rational[1], 1u);
    ASSERT_EQ(ops().PageGetData(nullptr, y, 0, kTagRational, 1, rational), 0);
    EXPECT_EQ(rational[0], c.yResolution);
  }
}

// The resolutions hosts use most, from the pixels per metre that writers put
// into pHYs: rounded (libpng's 2835 for 72 dpi) and cut down (the 2834 this
// driver writes for 72 dpi) both read back as the resolution meant. Without a
// unit the values pass unconverted.
TEST_F(PageOpen, PhysOfTheCommonResolutionsReadsBackAsThoseResolutions) {
  struct Case {
    uint32_t perMetre;
    uint8_t unit;
    uint16_t resolution;
  };
  // The results are rounded to the nearest whole number, not cut: 2834 * 0.0254 is 71.98 and 3779
  // * 0.0254 is 95.99, and cutting would give 71 and 95.
  const Case cases[] = {
      {2834, 1, 72},    {2835, 1, 72},    {3779, 1, 96},   {3780, 1, 96},  {5905, 1, 150}, {5906, 1, 150},
      {11811, 1, 300},  {23622, 1, 600},  {72, 0, 72},     {96, 0, 96},    {300, 0, 300},  {11811, 0, 11811},
  };
  for (const Case& c : cases) {
    OpenedImage opened = Open(ImageWith(PngBuilder(2, 1, 8, 0).Before("pHYs", PhysData(c.perMetre, c.perMetre, c.unit)), 3));
    ASSERT_EQ(opened.pageStatus, 0);
    for (const int32_t number : {kTagXResolution, kTagYResolution}) {
      uint32_t rational[2] = {};
      ASSERT_EQ(ops().PageGetData(nullptr, TagSetFind(ops().PageTags(opened.page), number), 0, kTagRational, 1, rational), 0);
      EXPECT_EQ(rational[0], c.resolution) << c.perMetre << " per " << (c.unit ? "metre" : "unit");
      EXPECT_EQ(rational[1], 1u);
    }
  }
}

TEST_F(PageOpen, UnknownChunksBeforeTheImageDataAreSkippedUnchecked) {
  Bytes gamma = Chunk("gAMA", BigEndian32(45455));
  gamma.back() ^= 0xFF;  // a wrong CRC is not noticed
  PngBuilder builder(2, 1, 8, 0);
  // The IEND here comes before the image data and does not end the search for IDAT; it is passed
  // over like the other two chunks.
  builder.Before("tEXt", Bytes{'a', 0, 'b'}).Before("tIME", Bytes(7, 1)).Before("IEND", {});
  Bytes file = ImageWith(builder, 3);
  // Offset 33 is right behind IHDR, so the chunk with the damaged CRC is the first one the search
  // meets.
  file.insert(file.begin() + 33, gamma.begin(), gamma.end());
  OpenedImage opened = Open(file);
  EXPECT_EQ(opened.pageStatus, 0);
}

Bytes Ihdr13(uint32_t width, uint8_t depth, uint8_t colour, uint8_t compression = 0, uint8_t filter = 0,
             uint8_t interlace = 0) {
  Bytes data = IhdrData(width, 1, depth, colour, interlace);
  // In IHDR data the width and height take bytes 0 to 7, depth and colour type 8 and 9, then come
  // compression method, filter method and interlace at 10, 11 and 12.
  data[10] = compression;
  data[11] = filter;
  return data;
}

TEST_F(PageOpen, HeadersTheDriverDoesNotReadAreRefusedWithTheirCodes) {
  Bytes hugeLength = ImageWith(PngBuilder(2, 1, 8, 0), 3);
  hugeLength.insert(hugeLength.begin() + 33, {0x80, 0, 0, 0, 't', 'E', 'X', 't'});
  Bytes iendOnly = PngBuilder(2, 1, 8, 0).Build();
  iendOnly.resize(33);
  const Bytes iend = Chunk("IEND", {});
  iendOnly.insert(iendOnly.end(), iend.begin(), iend.end());
  Bytes cutInIhdr = ImageWith(PngBuilder(2, 1, 8, 0), 3);
  cutInIhdr.resize(20);
  Bytes notIhdrFirst = ImageWith(PngBuilder(2, 1, 8, 0).Before("gAMA", BigEndian32(1)), 3);
  std::copy(notIhdrFirst.begin() + 33, notIhdrFirst.begin() + 49, notIhdrFirst.begin() + 8);

  struct Case {
    const char* what;
    Bytes file;
    int32_t code;
  };
  const Case cases[] = {
      {"16 bits", ImageWith(PngBuilder(2, 1, 16, 0), 5), kQelBitDepth},
      {"2 bits", ImageWith(PngBuilder(2, 1, 2, 3), 2), kQelBitDepth},
      {"16-bit RGB", ImageWith(PngBuilder(2, 1, 16, 2), 13), kQelBitDepth},
      {"bit depth 0", ImageWith(PngBuilder(2, 1, 0, 0), 2), kQelBitDepth},
      {"interlaced", ImageWith(PngBuilder(2, 1, 8, 0).Ihdr(Ihdr13(2, 8, 0, 0, 0, 1)), 3), kQelNotPng},
      {"width 0", ImageWith(PngBuilder(0, 1, 8, 0), 1), kQelNotPng},
      {"width 2^31", ImageWith(PngBuilder(0x80000000u, 1, 1, 0), 3), kQelNotPng},
      {"width 2^32 - 1", ImageWith(PngBuilder(0xFFFFFFFFu, 1, 1, 0), 3), kQelNotPng},
      {"height 0", ImageWith(PngBuilder(2, 0, 8, 0), 3), kQelNotPng},
      {"height 2^31", ImageWith(PngBuilder(2, 0x80000000u, 8, 0), 3), kQelNotPng},
      {"height 2^32 - 1", ImageWith(PngBuilder(2, 0xFFFFFFFFu, 8, 0), 3), kQelNotPng},
      // The width of 0 first, then the bit depth, then the rest of the sizes.
      {"width 0 at 16 bits", ImageWith(PngBuilder(0, 1, 16, 0), 1), kQelNotPng},
      {"height 0 at 16 bits", ImageWith(PngBuilder(2, 0, 16, 0), 5), kQelBitDepth},
      {"width 2^32 - 1 at 2 bits", ImageWith(PngBuilder(0xFFFFFFFFu, 1, 2, 0), 3), kQelBitDepth},
      {"height 2^31 at bit depth 3", ImageWith(PngBuilder(2, 0x80000000u, 3, 0), 3), kQelBitDepth},
      {"colour type 1", ImageWith(PngBuilder(2, 1, 8, 1), 3), kQelNotPng},
      {"colour type 5", ImageWith(PngBuilder(2, 1, 8, 5), 3), kQelNotPng},
      {"colour type 7", ImageWith(PngBuilder(2, 1, 8, 7), 3), kQelNotPng},
      {"compression method 1", ImageWith(PngBuilder(2, 1, 8, 0).Ihdr(Ihdr13(2, 8, 0, 1)), 3), kQelNotPng},
      {"filter method 1", ImageWith(PngBuilder(2, 1, 8, 0).Ihdr(Ihdr13(2, 8, 0, 0, 1)), 3), kQelNotPng},
      {"grey and alpha at 4 bits", ImageWith(PngBuilder(2, 1, 4, 4), 3), kQelNotPng},
      {"RGB and alpha at 1 bit", ImageWith(PngBuilder(2, 1, 1, 6), 3), kQelNotPng},
      {"IHDR of 14 bytes", ImageWith(PngBuilder(2, 1, 8, 0).Ihdr(Bytes(14, 1)), 3), kQelNotPng},
      {"a chunk before IHDR", notIhdrFirst, kQelNotPng},
      {"a length above 2^31 - 1", hugeLength, kQelNotPng},
      {"PLTE of 7 bytes", ImageWith(PngBuilder(2, 1, 8, 3).Before("PLTE", Bytes(7, 0)), 3), kQelNotPng},
      {"PLTE of 257 entries", ImageWith(PngBuilder(2, 1, 8, 3).Before("PLTE", Bytes(771, 0)), 3), kQelNotPng},
      {"pHYs of 10 bytes", ImageWith(PngBuilder(2, 1, 8, 0).Before("pHYs", Bytes(10, 0)), 3), kQelNotPng},
      {"a row longer than 2^31 - 1 bytes", ImageWith(PngBuilder(0x7FFFFFFF, 1, 8, 6), 3), kQelNotPng},
      {"rows of 400 000 000 bytes", ImageWith(PngBuilder(100000000, 1, 8, 6), 3), kQelNoMemory},
      {"IEND and no IDAT", iendOnly, kQelShortRead},
      {"cut inside IHDR", cutInIhdr, kQelShortRead},
  };
  for (const Case& c : cases) {
    OpenedImage opened = Open(c.file);
    ASSERT_EQ(opened.docStatus, 0) << c.what;
    EXPECT_EQ(opened.pageStatus, c.code) << c.what;
    EXPECT_EQ(ops().Error(opened.doc), c.code) << c.what;
    EXPECT_EQ(opened.page, nullptr) << c.what;
    EXPECT_TRUE(PageListEmpty(opened.doc)) << c.what;
  }
}

// Rows up to the limit are made; a row buffer beyond it is refused with 4500
// before any is made. The limit is the setting QELPNG_MAX_ROW_BYTES, 256 MiB
// without it.
void SetRowLimit(const char* value) {
#ifdef _WIN32
  // On Windows an empty value removes the variable, so null means "no setting" on both platforms.
  _putenv_s("QELPNG_MAX_ROW_BYTES", value ? value : "");
#else
  if (value)
    setenv("QELPNG_MAX_ROW_BYTES", value, 1);
  else
    unsetenv("QELPNG_MAX_ROW_BYTES");
#endif
}

TEST_F(PageOpen, RowBuffersBeyondTheSettingAreRefusedWith4500) {
  struct Case {
    const char* setting;
    uint32_t width;  // of RGB and alpha pixels, 4 bytes each
    int32_t code;
  };
  // The limit is inclusive and counts the row without its filter byte: 250 pixels make 1000 bytes
  // and pass, 251 make 1004 and are refused. Both "0" and text that is no number leave 251 pixels
  // readable.
  const Case cases[] = {
      {"1000", 250, 0}, {"1000", 251, kQelNoMemory}, {"0", 251, 0}, {"a lot", 251, 0}, {nullptr, 251, 0},
      {nullptr, (1u << 26) + 1, kQelNoMemory},  // one byte beyond 256 MiB
  };
  for (const Case& c : cases) {
    // The setting takes effect on the next page opened in the same process, so each case can bring
    // its own.
    SetRowLimit(c.setting);
    OpenedImage opened = Open(ImageWith(PngBuilder(c.width, 1, 8, 6), 3));
    EXPECT_EQ(opened.pageStatus, c.code) << (c.setting ? c.setting : "no setting") << ", width " << c.width;
    if (opened.page) ops().PageClose(opened.page);
  }
  // The environment belongs to the whole process; a limit left behind would reach the tests that
  // run later.
  SetRowLimit(nullptr);
}

// The header's CRC is read like any other: a read that fails or comes up
// short there is a failed read, not a file that is not PNG.
TEST_F(PageOpen, AFailedReadOfTheIhdrCrcAnswers4415) {
  const Bytes file = ImageWith(PngBuilder(2, 1, 8, 0), 3);
  for (const FaultEffect effect : {FaultEffect::kFail, FaultEffect::kShort, FaultEffect::kZero}) {
    MemoryDisk::Get().Put("image.png", file);
    // The steps of Open are made one by one here because the fault has to be set between DocOpen
    // and PageOpen; its position is counted from the reads made so far.
    PngDocument* doc = NewInstance(ops(), "image.png", kModeReadWrite, &disk_);
    docs_.push_back(doc);
    ASSERT_EQ(ops().DocOpen(doc), 0);
    // The IHDR header, its data, then its CRC.
    MemoryDisk::Get().faults().callFault = {StreamCall::kRead, MemoryDisk::Get().readCalls() + 3, effect};
    PngPage* page = nullptr;
    EXPECT_EQ(ops().PageOpen(doc, &page, 1, 0), kQelShortRead) << static_cast<int>(effect);
    EXPECT_EQ(ops().Error(doc), kQelShortRead);
    // Cleared before the next round, whose DocOpen must succeed.
    MemoryDisk::Get().faults().callFault = {};
  }
}

TEST_F(PageOpen, ClosingAReadingPageTakesItOutOfTheList) {
  OpenedImage opened = Open(ImageWith(PngBuilder(2, 2, 8, 2), 14));
  ASSERT_EQ(opened.pageStatus, 0);
  // The list runs through link members inside the pages, so PageOfLink is needed to get from the
  // link back to its page.
  EXPECT_EQ(PageOfLink(opened.doc->pageList.next), opened.page);
  EXPECT_EQ(ops().PageClose(opened.page), 0);
  EXPECT_TRUE(PageListEmpty(opened.doc));
  EXPECT_EQ(ops().DocClose(opened.doc), 0);
  // Closing the page and then the document leaves no stream open on the disk.
  EXPECT_EQ(MemoryDisk::Get().openStreams(), 0);
}

TEST_F(PageOpen, WritingPageOffersEmptyTagsForTheHost) {
  PngDocument* doc = NewInstance(ops(), "new.png", kModeCreate, &disk_);
  docs_.push_back(doc);
  PutLong(ops().DocTags(doc), kTagFormatCode, 0x130000);
  ASSERT_EQ(ops().DocOpen(doc), 0);
  // Set by hand so that the 0 expected after PageOpen shows that opening a writing page resets it.
  doc->headerWritten = 1;
  PngPage* page = nullptr;
  ASSERT_EQ(ops().PageOpen(doc, &page, 1, 4), 0) << "any of the low three flag bits writes";
  EXPECT_EQ(doc->headerWritten, 0u);
  EXPECT_TRUE(PageListEmpty(doc)) << "a writing page is in no list";
  // A link that points to itself is one outside any list.
  EXPECT_EQ(page->link.next, &page->link);
  TagSet tags = ops().PageTags(page);
  // The order counts as well: the loop compares the tag at each position with the one found by
  // number. Unlike a reading page, the set has the colour map and both resolutions from the start,
  // for the host to fill in or leave.
  const int32_t numbers[] = {2319, 320, 262, 258, 256, 257, 259, 274, 277, 282, 283};
  ASSERT_EQ(TagSetSize(tags), 11);
  for (int32_t i = 0; i < 11; ++i) {
    Tag tag = TagSetAt(tags, i);
    EXPECT_EQ(TagSetFind(tags, numbers[i]), tag) << numbers[i] << " in order";
    // TagGetValue has to fail here: the tags exist but hold nothing until the host sets them.
    int32_t value = 0;
    EXPECT_NE(TagGetValue(tag, &value), 0) << numbers[i] << " has no value";
  }
  EXPECT_EQ(page->colourMapTag, TagSetFind(tags, 320));
  EXPECT_EQ(page->samplesTag, TagSetFind(tags, 277));
  EXPECT_EQ(page->yResolutionTag, TagSetFind(tags, 283));
  EXPECT_TRUE(page->deflating);
  EXPECT_EQ(page->outBufferSize, 8192);
  EXPECT_EQ(ops().PageClose(page), kQelEngineFailed) << "nothing was written";
}

TEST_F(PageOpen, EveryFailureOfTheTagLibraryReleasesThePage) {
  // The file has a palette, so the allocations for the colour map are among those made to fail
  // when reading.
  const Bytes file = ImageWith(PngBuilder(4, 1, 4, 3).Before("PLTE", Bytes(48, 1)), 3);
  for (int32_t flags : {0, 1}) {
    // Fails the first allocation, then the second and so on, until the open succeeds because it
    // makes fewer than nth allocations. That reaches each point of failure without knowing how
    // many there are.
    for (int32_t nth = 1;; ++nth) {
      // Ends the test if the open never succeeds, which would otherwise loop forever.
      ASSERT_LT(nth, 100);
      OpenedImage opened = Open(file);
      ASSERT_EQ(opened.pageStatus, 0);
      // The page from Open is closed first, so the list is empty and the check below sees only
      // what the failed open left behind.
      ASSERT_EQ(ops().PageClose(opened.page), 0);
      PngPage* page = reinterpret_cast<PngPage*>(0x1234);
      TagLibraryFailAllocation(nth);
      const int32_t status = ops().PageOpen(opened.doc, &page, 1, flags);
      // Switched off right after the call, so that neither the close nor the next round's Open
      // meets the failure.
      TagLibraryFailAllocation(0);
      if (status == 0) {
        // Success ends the search for this direction. A writing page closed without any rows
        // answers kQelEngineFailed, a reading page 0.
        EXPECT_EQ(ops().PageClose(page), flags ? kQelEngineFailed : 0);
        break;
      }
      EXPECT_TRUE(status == kTagNoMemory || status == kQelEngineFailed) << status << " at allocation " << nth;
      EXPECT_EQ(ops().Error(opened.doc), status);
      // A failed open hands out no pointer, so the host is never left with a page that has been
      // released.
      EXPECT_EQ(page, reinterpret_cast<PngPage*>(0x1234));
      EXPECT_TRUE(PageListEmpty(opened.doc));
    }
  }
}

}  // namespace
