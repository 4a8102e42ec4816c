// The writer through the operations table: the file it makes from the page's
// tags and rows, what it refuses, and how it fails without leaving a file
// that claims to be an image.

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <string>
#include <vector>

#include "driver/qelpng_options.h"
#include "png/png_page.h"
#include "support/error_codes.h"
#include "tests/common/memory_disk_fixture.h"
#include "tests/common/driver_session.h"
#include "tests/common/memory_disk.h"
#include "tests/common/png_builder.h"
#include "tests/common/zlib_png_reader.h"

namespace {

using namespace testing_support;

class PageWrite : public DriverOnMemoryDisk {
 protected:
  // The default piece, 2^30 bytes, is larger than the row data used in these tests, so the rows go
  // in one call unless a test asks for less. The document is also put in docs_, as OpenWritingPage
  // does with its own.
  WriteOutcome Write(const ImageLayout& layout, const Bytes& rows, int32_t piece = 1 << 30, const std::string& name = "out.png") {
    WriteOutcome outcome = WriteImage(ops(), name, layout, rows, piece, &disk_);
    docs_.push_back(outcome.doc);
    return outcome;
  }
  // This is a reference to the disk's own bytes, not a snapshot. A test that compares the file
  // before and after a further call has to copy it first.
  const Bytes& File(const std::string& name = "out.png") { return MemoryDisk::Get().At(name); }

  // A created document with a writing page whose tags hold layout, asked
  // for the option bits when they are not negative.
  PngPage* OpenWritingPage(const ImageLayout& layout, PngDocument** docOut, int32_t optionBits = -1) {
    PngDocument* doc = NewInstance(ops(), "out.png", kModeCreateAnew, &disk_);
    docs_.push_back(doc);
    PutLong(ops().DocTags(doc), kTagFormatCode, 0x130000);
    if (optionBits >= 0) PutLong(ops().DocTags(doc), kQelPngTagOptions, optionBits);
    EXPECT_EQ(ops().DocOpen(doc), 0);
    PngPage* page = nullptr;
    EXPECT_EQ(ops().PageOpen(doc, &page, 1, 1), 0);
    EXPECT_EQ(PutImageTags(ops().PageTags(page), layout), 0);
    *docOut = doc;
    return page;
  }
};

ImageLayout Rgb(int32_t width, int32_t height) {
  ImageLayout layout;
  layout.width = width;
  layout.height = height;
  layout.bitsPerSample = 8;
  layout.samplesPerPixel = 3;
  layout.photometric = 2;
  return layout;
}

// Samples per pixel and photometric keep ImageLayout's defaults. The palette test starts from this
// layout too and changes only the photometric value to 3.
ImageLayout Grey(int32_t width, int32_t height, int32_t bits) {
  ImageLayout layout;
  layout.width = width;
  layout.height = height;
  layout.bitsPerSample = bits;
  return layout;
}

// A fixed seed gives the same bytes on each run. The values are the seven multiples of 37 from 0
// to 222, so the data compresses, but not to almost nothing: large inputs still fill several
// output buffers.
Bytes RandomBytes(size_t n, uint32_t seed) {
  std::mt19937 random(seed);
  Bytes bytes(n);
  for (auto& b : bytes) b = static_cast<uint8_t>(random() % 7 * 37);
  return bytes;
}

// A header refused for its values leaves exactly these eight bytes, because the signature goes out
// before the layout is checked.
const Bytes kSignature = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};

TEST_F(PageWrite, TwoByOneRgbImageInOneCall) {
  const Bytes rows = {1, 2, 3, 250, 251, 252};
  WriteOutcome outcome = Write(Rgb(2, 1), rows);
  ASSERT_EQ(outcome.writeFailure, 0);
  EXPECT_EQ(outcome.closeStatus, 0);
  const ZlibPngImage image = ReadPngWithZlib(File());
  ASSERT_EQ(image.error, "");
  EXPECT_EQ(image.chunkTypes, (std::vector<std::string>{"IHDR", "IDAT", "IEND"}));
  EXPECT_EQ(image.colourType, 2);
  EXPECT_EQ(image.bitDepth, 8);
  // One filter byte stands in front of each row in the compressed data; this image has one row,
  // and its filter is 0, none.
  EXPECT_EQ(image.filterTypes, (Bytes{0}));
  EXPECT_EQ(image.rows, rows);
  // What is taken off is the signature (8), IHDR (4 length + 4 type + 13 data + 4 CRC = 25), the
  // framing of IDAT (12) and the empty IEND (12).
  EXPECT_EQ(image.idatLength, File().size() - 8 - 25 - 12 - 12) << "the length field holds every compressed byte";
  EXPECT_EQ(outcome.compressedBytes + 0, 0) << "a stream this small stays in the engine until the close";
  EXPECT_EQ(outcome.doc->imageWritten, 1u);
  EXPECT_EQ(ops().DocPageCount(outcome.doc), 1);
}

TEST_F(PageWrite, RowsInOneCallAndInOneByteCallsGiveIdenticalFiles) {
  const ImageLayout layout = Rgb(37, 29);
  const Bytes rows = RandomBytes(37 * 3 * 29, 1);
  Write(layout, rows, 1 << 30, "whole.png");
  Write(layout, rows, 1, "bytes.png");
  // A row is 37 * 3 = 111 bytes, so with pieces of 116 each call ends 5 bytes further into a row
  // than the one before. This exercises the partial row carried between calls at many different
  // offsets.
  Write(layout, rows, 111 + 5, "pieces.png");
  EXPECT_EQ(File("whole.png"), File("bytes.png"));
  EXPECT_EQ(File("whole.png"), File("pieces.png"));
  EXPECT_EQ(ReadPngWithZlib(File("bytes.png")).rows, rows);
}

TEST_F(PageWrite, AnswersAreTheCompressedBytesEachCallAdded) {
  const ImageLayout layout = Rgb(1000, 100);
  PngDocument* doc = nullptr;
  PngPage* page = OpenWritingPage(layout, &doc);
  const Bytes rows = RandomBytes(300000, 2);
  int64_t answered = 0;
  // A row is 3000 bytes, so each of the ten calls brings ten whole rows. The sum is checked before
  // PageClose, which writes the compressed tail that no PageWrite answer counts.
  for (size_t at = 0; at < rows.size(); at += 30000) answered += ops().PageWrite(page, rows.data() + at, 30000);
  EXPECT_GT(answered, 0);
  EXPECT_EQ(answered % 8192, 0) << "the engine's output goes out in whole buffers while rows come";
  EXPECT_EQ(page->idatLength, static_cast<uint32_t>(answered));
  EXPECT_EQ(ops().PageClose(page), 0);
  EXPECT_EQ(ReadPngWithZlib(File()).rows, rows);
}

TEST_F(PageWrite, FourBitPaletteWritesSixteenEntriesFromTheHighBytes) {
  ImageLayout layout = Grey(4, 2, 4);
  layout.photometric = 3;
  // The colour map holds 16 reds, then 16 greens, then 16 blues, while PLTE interleaves them.
  // Index 21 becomes 21 * 0x0101 + 0xCD = 0x15E2, whose high byte is 21 again. The largest index,
  // 47, gives a low byte of 47 + 205 = 252, so the addition never carries into the high byte, and
  // a writer taking the low byte would be noticed.
  for (int channel = 0; channel < 3; ++channel)
    for (int i = 0; i < 16; ++i) layout.colourMap.push_back(static_cast<uint16_t>((channel * 16 + i) * 0x0101 + 0xCD));
  // Without this, entry 0 would be 0x00CD, and its high byte of zero could not be told from a
  // value that was never written.
  layout.colourMap[0] = 0xABCD;
  WriteOutcome outcome = Write(layout, {0x01, 0x23, 0x45, 0x67});
  ASSERT_EQ(outcome.closeStatus, 0);
  const ZlibPngImage image = ReadPngWithZlib(File());
  ASSERT_EQ(image.error, "");
  EXPECT_EQ(image.chunkTypes, (std::vector<std::string>{"IHDR", "PLTE", "IDAT", "IEND"}));
  EXPECT_EQ(image.colourType, 3);
  ASSERT_EQ(image.palette.size(), 48u);
  EXPECT_EQ(image.palette[0], 0xAB);
  EXPECT_EQ(image.palette[3], 1) << "red of entry 1";
  EXPECT_EQ(image.palette[3 * 5 + 1], 16 + 5) << "green of entry 5 from index 21";
  EXPECT_EQ(image.palette[3 * 15 + 2], 32 + 15);
}

TEST_F(PageWrite, ResolutionsInDotsPerInchBecomePhysInPixelsPerMetre) {
  struct Case {
    uint32_t numerator, denominator, perMetre;
  };
  // The conversion is quotient * 3937 / 100 in whole numbers: 300 gives 1181100 / 100 = 11811, and
  // 72 gives 283464 / 100 = 2834, rounded down. With a denominator of 0 the expected 39 is what
  // one dot per inch gives, 3937 / 100. 600/2 is divided first and equals the 300 case.
  for (const Case& c : {Case{300, 1, 11811}, Case{72, 1, 2834}, Case{72, 0, 39}, Case{600, 2, 11811}}) {
    ImageLayout layout = Grey(2, 1, 8);
    layout.hasResolution = true;
    layout.xResolution[0] = c.numerator;
    layout.xResolution[1] = c.denominator;
    layout.yResolution[0] = 72;
    layout.yResolution[1] = 1;
    ASSERT_EQ(Write(layout, {1, 2}).closeStatus, 0);
    const ZlibPngImage image = ReadPngWithZlib(File());
    ASSERT_TRUE(image.hasPhys);
    EXPECT_EQ(image.chunkTypes, (std::vector<std::string>{"IHDR", "pHYs", "IDAT", "IEND"}));
    EXPECT_EQ(image.physX, c.perMetre) << c.numerator << "/" << c.denominator;
    EXPECT_EQ(image.physY, 2834u);
    EXPECT_EQ(image.physUnit, 1);
  }
  // The same file name is written again without resolutions, so this also shows that no pHYs
  // survives from the images before it.
  ASSERT_EQ(Write(Grey(2, 1, 8), {1, 2}).closeStatus, 0);
  EXPECT_FALSE(ReadPngWithZlib(File()).hasPhys) << "no resolutions, no pHYs";
}

// RATIONAL values are unsigned: 2^31 / (2^32 - 1) is 0, where signed
// arithmetic would divide INT_MIN by -1 and trap.
TEST_F(PageWrite, ResolutionsAreDividedAsUnsignedValues) {
  ImageLayout layout = Grey(2, 1, 8);
  layout.hasResolution = true;
  layout.xResolution[0] = 0x80000000u;
  layout.xResolution[1] = 0xFFFFFFFFu;
  layout.yResolution[0] = 3000000000u;
  layout.yResolution[1] = 1;
  ASSERT_EQ(Write(layout, {1, 2}).closeStatus, 0);
  const ZlibPngImage image = ReadPngWithZlib(File());
  ASSERT_TRUE(image.hasPhys);
  EXPECT_EQ(image.physX, 0u);
  // The product wraps modulo 2^32 before the division: 3000000000 * 3937 leaves 4134903296, so the
  // expected value is 41349032. Widening the multiplication to 64 bits would change what is
  // written and fail here.
  EXPECT_EQ(image.physY, static_cast<uint32_t>(3000000000u * 3937u) / 100u);
}

// An RGB image whose photometric tag says palette is written as RGB, without
// the PLTE of 2^bits entries that would make a 16-bit file unreadable.
TEST_F(PageWrite, AnRgbImageGetsNoPaletteWhateverItsPhotometricTag) {
  for (int32_t bits : {8, 16}) {
    ImageLayout layout = Rgb(3, 2);
    layout.bitsPerSample = bits;
    layout.photometric = 3;
    // Three pixels of three samples make rows of 9 bytes at 8 bits and 18 bytes at 16 bits; the 2
    // is the height.
    const Bytes rows = RandomBytes(static_cast<size_t>(RowBytesOf(layout)) * 2, 9);
    ASSERT_EQ(Write(layout, rows).closeStatus, 0) << bits;
    const ZlibPngImage image = ReadPngWithZlib(File());
    ASSERT_EQ(image.error, "") << bits;
    EXPECT_EQ(image.colourType, 2);
    EXPECT_EQ(image.chunkTypes, (std::vector<std::string>{"IHDR", "IDAT", "IEND"})) << bits;
    EXPECT_EQ(image.rows, rows);
  }
}

TEST_F(PageWrite, AFirstCallOfNothingWritesTheWholeHeaderAndAnEmptyIdatHeader) {
  PngDocument* doc = nullptr;
  PngPage* page = OpenWritingPage(Grey(3, 1, 8), &doc);
  // A count of zero is a valid call, with a null pointer allowed, and still triggers the header.
  // The IDAT length stays zero until the close, which goes back to fill it in.
  EXPECT_EQ(ops().PageWrite(page, nullptr, 0), 0);
  const Bytes& file = File();
  ASSERT_EQ(file.size(), 8u + 25 + 8);
  EXPECT_EQ(Bytes(file.end() - 8, file.end()), (Bytes{0, 0, 0, 0, 'I', 'D', 'A', 'T'}));
  // The chunk starts after the signature and IHDR, 8 + 25 = 33, and its data 8 bytes later, at 41.
  // The close needs the first position to return to the length field.
  EXPECT_EQ(page->idatChunkStart, 33u);
  EXPECT_EQ(page->idatStart, 41u);
  EXPECT_EQ(doc->headerWritten, 1u);
  const uint8_t row[3] = {4, 5, 6};
  // The answer is 0 although the image is now complete: three bytes do not fill an output buffer,
  // so the compressed data appears only at the close.
  EXPECT_EQ(ops().PageWrite(page, row, 3), 0);
  EXPECT_EQ(ops().PageClose(page), 0);
  EXPECT_EQ(ReadPngWithZlib(File()).rows, (Bytes{4, 5, 6}));
}

TEST_F(PageWrite, IdatCrcCoversTheTypeAndTheCompressedBytesOnly) {
  ASSERT_EQ(Write(Rgb(50, 50), RandomBytes(7500, 3)).closeStatus, 0);
  const Bytes& file = File();
  const size_t idat = 33;
  const uint32_t length = (uint32_t{file[idat]} << 24) | (uint32_t{file[idat + 1]} << 16) | (file[idat + 2] << 8) | file[idat + 3];
  // The sum starts at the chunk type, 4 bytes after the length field, and runs over 4 + length
  // bytes. The stored CRC follows directly, in big-endian order like the length. As the length is
  // filled in last, it must stay outside the CRC.
  const uLong crc = crc32(0, file.data() + idat + 4, 4 + length);
  const size_t at = idat + 8 + length;
  EXPECT_EQ((uint32_t{file[at]} << 24) | (uint32_t{file[at + 1]} << 16) | (file[at + 2] << 8) | file[at + 3],
            static_cast<uint32_t>(crc));
}

TEST_F(PageWrite, TheClosedImageIsReadBackOnTheSameDocument) {
  const Bytes rows = RandomBytes(20 * 3 * 7, 4);
  WriteOutcome outcome = Write(Rgb(20, 7), rows);
  ASSERT_EQ(outcome.closeStatus, 0);
  PngPage* page = nullptr;
  ASSERT_EQ(ops().PageOpen(outcome.doc, &page, 1, 0), 0);
  // Opening a page for reading switches the document from the file it was creating to one it
  // reads, so a single document serves both directions once the writing page is closed.
  EXPECT_EQ(outcome.doc->created, 0u) << "the document reads the file it wrote";
  ReadBack back = ReadAll(ops(), outcome.doc, page, 1000);
  EXPECT_EQ(back.failure, 0);
  EXPECT_EQ(back.bytes, rows);
}

// Every combination PNG forbids is refused before IHDR: the file then holds
// the signature alone.
TEST_F(PageWrite, CombinationsPngForbidsAreRefusedBeforeIhdr) {
  struct Case {
    const char* what;
    int32_t width, height, bits, samples, photometric;
  };
  // The value 264 is 0x108: cut to a byte before the check it would pass as 8. The last case needs
  // 6 bytes per pixel, about 12.9 * 10^9 bytes per row, so row sizes must be computed in more than
  // 32 bits before they are compared.
  const Case cases[] = {
      {"4 samples", 2, 1, 8, 4, 2},          {"2 samples", 2, 1, 8, 2, 1},
      {"bits 0", 2, 1, 0, 1, 1},             {"bits 3", 2, 1, 3, 1, 1},
      {"bits 5", 2, 1, 5, 1, 1},             {"bits 32", 2, 1, 32, 1, 1},
      {"bits 264 (low byte 8)", 2, 1, 264, 1, 1},
      {"RGB at 1 bit", 2, 1, 1, 3, 2},       {"RGB at 2 bits", 2, 1, 2, 3, 2},
      {"RGB at 4 bits", 2, 1, 4, 3, 2},      {"palette at 16 bits", 2, 1, 16, 1, 3},
      {"width 0", 0, 1, 8, 1, 1},            {"height 0", 2, 0, 8, 1, 1},
      {"negative width", -2, 1, 8, 1, 1},    {"negative height", 2, -1, 8, 1, 1},
      {"a row longer than 2^31 - 1 bytes", 0x7FFFFFFF, 1, 16, 3, 2},
  };
  for (const Case& c : cases) {
    ImageLayout layout;
    layout.width = c.width;
    layout.height = c.height;
    layout.bitsPerSample = c.bits;
    layout.samplesPerPixel = c.samples;
    layout.photometric = c.photometric;
    PngDocument* doc = nullptr;
    PngPage* page = OpenWritingPage(layout, &doc);
    const uint8_t row[8] = {};
    // Header failures answer their code directly and leave Error at 0, while failures in the row
    // data answer -1 and record the code. A caller has to look in both places.
    EXPECT_EQ(ops().PageWrite(page, row, 1), kQelNotPng) << c.what;
    EXPECT_EQ(ops().Error(doc), 0) << "a header failure is not recorded: " << c.what;
    EXPECT_EQ(File(), kSignature) << c.what;
    EXPECT_EQ(ops().PageClose(page), kQelEngineFailed) << c.what;
    EXPECT_EQ(File(), kSignature) << "the close adds nothing: " << c.what;
    EXPECT_EQ(doc->imageWritten, 0u);
  }
}

// Rows whose buffers would pass the row limit (256 MiB) are refused like the
// sizes PNG forbids, with 4500 and before IHDR.
TEST_F(PageWrite, RowsBeyondTheRowLimitAreRefusedWith4500BeforeIhdr) {
  PngDocument* doc = nullptr;
  // The width itself is one PNG permits, but a row takes 300000000 bytes, more than the 268435456
  // of the limit.
  PngPage* page = OpenWritingPage(Rgb(100000000, 1), &doc);
  const uint8_t row[3] = {};
  EXPECT_EQ(ops().PageWrite(page, row, 3), kQelNoMemory);
  EXPECT_EQ(ops().Error(doc), 0) << "a header failure is not recorded";
  EXPECT_EQ(File(), kSignature);
  EXPECT_EQ(ops().PageClose(page), kQelEngineFailed);
}

TEST_F(PageWrite, ARefusedIdatWriteFailsThePageAndTheCloseWritesNothing) {
  const Bytes rows = RandomBytes(300 * 3 * 300, 5);
  // The header takes 41 bytes of each budget. So 100 refuses the first 8192-byte buffer, and the
  // other two let exactly one and three buffers through before the next is refused. Seven equally
  // likely values need about 2.8 bits each, so the 270000 bytes compress to roughly 95 KB, well
  // past the largest budget of 24617.
  for (int64_t budget : {100, 8192 + 41, 3 * 8192 + 41}) {
    PngDocument* doc = nullptr;
    PngPage* page = OpenWritingPage(Rgb(300, 300), &doc);
    MemoryDisk::Get().faults().writeBudget = budget;
    int32_t answer = 0;
    for (size_t at = 0; at < rows.size() && answer >= 0; at += 900) answer = ops().PageWrite(page, rows.data() + at, 900);
    EXPECT_EQ(answer, -1) << budget;
    EXPECT_EQ(ops().Error(doc), kQelEngineFailed) << budget;
    // A copy is needed here, since the comparison after the close would otherwise set the file
    // against itself.
    const Bytes left = File();
    const int64_t writesBefore = MemoryDisk::Get().writeCalls();
    const uint8_t more[900] = {};
    EXPECT_EQ(ops().PageWrite(page, more, 900), -1) << "a failed page takes no more rows";
    EXPECT_EQ(ops().PageClose(page), kQelEngineFailed) << budget;
    EXPECT_EQ(ops().Error(doc), kQelEngineFailed);
    EXPECT_EQ(MemoryDisk::Get().writeCalls(), writesBefore) << "the close runs no engine and writes nothing";
    EXPECT_EQ(File(), left);
    EXPECT_EQ(doc->imageWritten, 0u);
    EXPECT_EQ(ops().DocPageCount(doc), 0);
    // A budget of -1 lifts the limit, so that the next round opens its page on a disk that works.
    MemoryDisk::Get().faults().writeBudget = -1;
  }
}

TEST_F(PageWrite, ARefusedHeaderWriteIsAnsweredWithItsCodeAndTriedAgain) {
  PngDocument* doc = nullptr;
  PngPage* page = OpenWritingPage(Rgb(2, 1), &doc);
  // The signature (8) and the length and type of IHDR (8) fit in 20 bytes, but the 13 bytes of
  // IHDR data do not. A write that does not fit is refused whole, which leaves 16 bytes.
  MemoryDisk::Get().faults().writeBudget = 20;
  const uint8_t row[6] = {1, 2, 3, 4, 5, 6};
  EXPECT_EQ(ops().PageWrite(page, row, 6), kQelWriteRefused);
  EXPECT_EQ(ops().Error(doc), 0);
  EXPECT_EQ(doc->headerWritten, 0u);
  EXPECT_EQ(ops().PageWrite(page, row, 6), kQelWriteRefused) << "the header is started again";
  EXPECT_EQ(File().size(), 16u) << "the signature and IHDR's length and type";
  EXPECT_EQ(ops().PageClose(page), kQelEngineFailed);
  EXPECT_EQ(File().size(), 16u) << "the close adds nothing";
}

TEST_F(PageWrite, ClosingWithoutAnyRowWritesNothingAndFails) {
  PngDocument* doc = nullptr;
  PngPage* page = OpenWritingPage(Rgb(2, 2), &doc);
  // No PageWrite was made, so not even the signature exists. This differs from a first call with
  // zero bytes, which writes the header.
  EXPECT_EQ(ops().PageClose(page), kQelEngineFailed);
  EXPECT_EQ(ops().Error(doc), kQelEngineFailed);
  EXPECT_TRUE(File().empty()) << "no half-written PNG";
  EXPECT_EQ(doc->imageWritten, 0u);
  EXPECT_EQ(ops().DocPageCount(doc), 0);
  PngPage* reading = nullptr;
  // The document counts no page after the failed close, so there is nothing to open for reading.
  EXPECT_EQ(ops().PageOpen(doc, &reading, 1, 0), kQelPageNotFound);
}

// Fewer rows than the height: the host is told, the document counts no page,
// and the file is left unfinished (no IEND), so no reader takes it for an image.
TEST_F(PageWrite, ClosingWithFewerRowsThanTheHeightFails) {
  // The image needs 4 rows of 6 bytes. The cases stop after the header alone, after one whole row,
  // and after 20 bytes, which is three rows and two bytes of the fourth.
  for (size_t given : {size_t{0}, size_t{6}, size_t{6 * 3 + 2}}) {
    MemoryDisk::Get().Reset();
    PngDocument* doc = nullptr;
    PngPage* page = OpenWritingPage(Rgb(2, 4), &doc);
    const Bytes rows = RandomBytes(given, 6);
    ASSERT_EQ(ops().PageWrite(page, rows.data(), static_cast<int32_t>(given)), 0);
    EXPECT_EQ(ops().PageClose(page), kQelEngineFailed) << given;
    EXPECT_EQ(ops().Error(doc), kQelEngineFailed);
    EXPECT_EQ(doc->imageWritten, 0u);
    EXPECT_NE(ReadPngWithZlib(File()).error, "") << given;
  }
}

TEST_F(PageWrite, RowsBeyondTheHeightAreRefusedAndTheImageStaysWhole) {
  PngDocument* doc = nullptr;
  PngPage* page = OpenWritingPage(Grey(4, 2, 8), &doc);
  const Bytes rows = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  // The image holds 8 bytes. A call that would pass that is refused as a whole instead of being
  // cut short: 9 is refused, 6 is taken, then 3 is refused because 2 remain. Unlike an engine
  // failure, this error is recorded but leaves the page usable, so the right amount can still
  // follow.
  EXPECT_EQ(ops().PageWrite(page, rows.data(), 9), -1);
  EXPECT_EQ(ops().Error(doc), kQelNotPng);
  EXPECT_EQ(ops().PageWrite(page, rows.data(), 6), 0) << "nothing of the refused call was taken";
  EXPECT_EQ(ops().PageWrite(page, rows.data() + 6, 3), -1);
  EXPECT_EQ(ops().PageWrite(page, rows.data() + 6, 2), 0);
  EXPECT_EQ(ops().PageClose(page), 0);
  EXPECT_EQ(ReadPngWithZlib(File()).rows, Bytes(rows.begin(), rows.begin() + 8));
}

TEST_F(PageWrite, AFailedPhysWriteFailsTheHeaderAndTheNextCallStartsAgain) {
  ImageLayout layout = Grey(2, 1, 8);
  layout.hasResolution = true;
  layout.xResolution[0] = layout.yResolution[0] = 300;
  PngDocument* doc = nullptr;
  PngPage* page = OpenWritingPage(layout, &doc);
  // The signature and IHDR use 33 bytes, leaving 10 for a pHYs chunk of 21 (8 + 9 data + 4 CRC).
  MemoryDisk::Get().faults().writeBudget = 8 + 25 + 10;  // pHYs cannot be written whole
  const uint8_t row[2] = {9, 8};
  EXPECT_EQ(ops().PageWrite(page, row, 2), kQelWriteRefused);
  EXPECT_EQ(doc->headerWritten, 0u);
  MemoryDisk::Get().faults().writeBudget = -1;
  // The header starts again from the signature and overwrites the partial one. The row bytes of
  // the failed call were not taken either, so the caller passes them again.
  EXPECT_EQ(ops().PageWrite(page, row, 2), 0);
  EXPECT_EQ(ops().PageClose(page), 0);
  const ZlibPngImage image = ReadPngWithZlib(File());
  ASSERT_EQ(image.error, "");
  EXPECT_TRUE(image.hasPhys);
  EXPECT_EQ(image.rows, (Bytes{9, 8}));
}

TEST_F(PageWrite, ASignatureSeekThatAnswersAPositionIsAFailure) {
  PngDocument* doc = nullptr;
  PngPage* page = OpenWritingPage(Grey(2, 1, 8), &doc);
  // The seek to the start must answer 0. With an answer of 1 the header stops before its first
  // write, which is why the file stays empty.
  MemoryDisk::Get().faults().seekToZeroAnswers1 = true;
  const uint8_t row[2] = {1, 2};
  EXPECT_EQ(ops().PageWrite(page, row, 2), kQelSeekMissed) << "not a count of compressed bytes";
  EXPECT_TRUE(File().empty());
  EXPECT_EQ(ops().PageClose(page), kQelEngineFailed);
}

TEST_F(PageWrite, ASeekBackToTheWritersPositionThatMissesFailsThePage) {
  PngDocument* doc = nullptr;
  PngPage* page = OpenWritingPage(Grey(2, 2, 8), &doc);
  const uint8_t row[2] = {1, 2};
  ASSERT_EQ(ops().PageWrite(page, row, 2), 0);
  MemoryDisk::Get().faults().seekSkew = 1;
  // Each call seeks to the writer's own position before it goes on, so a skewed seek is noticed
  // even when the call has no output to write yet.
  EXPECT_EQ(ops().PageWrite(page, row, 2), -1);
  EXPECT_EQ(ops().Error(doc), kQelSeekMissed);
  // After a missed seek the document no longer claims to know where the stream stands.
  EXPECT_EQ(doc->streamPos, -1);
  // The fault is removed before the close, so the failure there comes from the page's own failed
  // state and not from a second missed seek.
  MemoryDisk::Get().faults().seekSkew = 0;
  EXPECT_EQ(ops().PageClose(page), kQelEngineFailed);
}

TEST_F(PageWrite, FailuresAfterTheLastOutputAnswerTheirCodeUnrecorded) {
  // The IEND write is refused, or the seek back to the IDAT header misses.
  for (int failure = 0; failure < 2; ++failure) {
    MemoryDisk::Get().Reset();
    PngDocument* doc = nullptr;
    PngPage* page = OpenWritingPage(Grey(2, 1, 8), &doc);
    const uint8_t row[2] = {1, 2};
    ASSERT_EQ(ops().PageWrite(page, row, 2), 0);
    if (failure == 0)  // after the last IDAT data and the IDAT CRC
      MemoryDisk::Get().faults().refuseFromWriteCall = MemoryDisk::Get().writeCalls() + 3;
    else
      MemoryDisk::Get().faults().seekSkew = 1;
    EXPECT_EQ(ops().PageClose(page), failure == 0 ? kQelWriteRefused : kQelSeekMissed);
    // These failures come after the engine has finished, and the close answers their code without
    // recording it. The image still does not count as written.
    EXPECT_EQ(ops().Error(doc), 0);
    EXPECT_EQ(doc->imageWritten, 0u);
  }
}

TEST_F(PageWrite, ResetOnAWritingPageKeepsThePartialRowAndTheStream) {
  const ImageLayout layout = Rgb(5, 3);
  const Bytes rows = RandomBytes(45, 7);
  Write(layout, rows, 45, "plain.png");
  PngDocument* doc = nullptr;
  PngPage* page = OpenWritingPage(layout, &doc);
  // A row is 15 bytes, so 22 bytes are one row and 7 bytes of the next. If the reset dropped those
  // 7 bytes or restarted the deflate stream, the file would differ from the plain one.
  ASSERT_EQ(ops().PageWrite(page, rows.data(), 22), 0);
  EXPECT_EQ(ops().PageReset(page), 0);
  ASSERT_EQ(ops().PageWrite(page, rows.data() + 22, 23), 0);
  EXPECT_EQ(ops().PageClose(page), 0);
  EXPECT_EQ(File(), File("plain.png"));
}

TEST_F(PageWrite, RowsForAReadingPageOrANegativeCountAreRefused) {
  PngDocument* doc = nullptr;
  PngPage* page = OpenWritingPage(Grey(2, 1, 8), &doc);
  // The count is checked before the header is started, and the refusal does not fail the page: the
  // same page takes its row afterwards and closes well.
  EXPECT_EQ(ops().PageWrite(page, nullptr, -3), -1);
  EXPECT_EQ(ops().Error(doc), kStreamInvalidParameter);
  EXPECT_TRUE(File().empty()) << "nothing is written";
  const uint8_t row[2] = {1, 2};
  ASSERT_EQ(ops().PageWrite(page, row, 2), 0);
  ASSERT_EQ(ops().PageClose(page), 0);
  const Bytes written = File();

  PngPage* reading = nullptr;
  ASSERT_EQ(ops().PageOpen(doc, &reading, 1, 0), 0);
  // The reading page belongs to the same document, so this shows that a stray write cannot damage
  // the finished file.
  EXPECT_EQ(ops().PageWrite(reading, row, 2), -1);
  EXPECT_EQ(ops().Error(doc), kQelNoEngine) << "a reading page has no deflate engine";
  EXPECT_EQ(File(), written);
  ops().PageClose(reading);
}

TEST_F(PageWrite, SixteenAndTwoBitGreyAndSixteenBitRgbAreWritten) {
  struct Case {
    ImageLayout layout;
    uint8_t colourType;
  };
  ImageLayout rgb16 = Rgb(3, 2);
  rgb16.bitsPerSample = 16;
  // Nine pixels of 2 bits are 18 bits, so those rows take 3 bytes and the last 6 bits are padding.
  // The random data fills the padding too, and the comparison of rows requires it to come back
  // unchanged. The 16-bit samples likewise pass through in the byte order given.
  for (const Case& c : {Case{Grey(5, 3, 16), 0}, Case{Grey(9, 3, 2), 0}, Case{rgb16, 2}}) {
    const Bytes rows = RandomBytes(static_cast<size_t>(RowBytesOf(c.layout)) * c.layout.height, 8);
    ASSERT_EQ(Write(c.layout, rows).closeStatus, 0) << c.layout.bitsPerSample;
    const ZlibPngImage image = ReadPngWithZlib(File());
    ASSERT_EQ(image.error, "") << c.layout.bitsPerSample << "-bit, " << File().size() << " bytes";
    EXPECT_EQ(image.bitDepth, c.layout.bitsPerSample);
    EXPECT_EQ(image.colourType, c.colourType);
    EXPECT_EQ(image.rows, rows);
  }
}

// Alpha is written only when the host asks for wide images and marks the
// sample beyond the colour as unassociated alpha (tag 338 = 2), at the
// depths PNG allows it; anything else is refused before IHDR.
TEST_F(PageWrite, AlphaIsWrittenOnlyWhenAskedForAndMarked) {
  const auto wide = static_cast<int32_t>(kQelPngOptionWriteWide);
  struct Case {
    const char* what;
    int32_t options, bits, samples, photometric;
    std::vector<uint16_t> extraSamples;
    int32_t expected;
  };
  const Case cases[] = {
      {"grey and alpha", wide, 8, 2, 1, {2}, 0},
      {"RGB and alpha at 16 bits", wide, 16, 4, 2, {2}, 0},
      {"grey and alpha without the option", -1, 8, 2, 1, {2}, kQelNotPng},
      {"RGB and alpha without the option", 0, 8, 4, 2, {2}, kQelNotPng},
      {"no tag 338", wide, 8, 2, 1, {}, kQelNotPng},
      {"associated alpha", wide, 8, 4, 2, {1}, kQelNotPng},
      {"unspecified extra sample", wide, 8, 2, 1, {0}, kQelNotPng},
      {"two extra samples marked", wide, 8, 4, 2, {2, 2}, kQelNotPng},
      {"alpha at 4 bits", wide, 4, 2, 1, {2}, kQelNotPng},
      {"palette and alpha", wide, 8, 2, 3, {2}, kQelNotPng},
      {"5 samples", wide, 8, 5, 2, {2}, kQelNotPng},
  };
  for (const Case& c : cases) {
    ImageLayout layout = Grey(3, 2, c.bits);
    layout.samplesPerPixel = c.samples;
    layout.photometric = c.photometric;
    layout.extraSamples = c.extraSamples;
    PngDocument* doc = nullptr;
    PngPage* page = OpenWritingPage(layout, &doc, c.options);
    const Bytes rows = RandomBytes(static_cast<size_t>(RowBytesOf(layout)) * 2, 3);
    const int32_t answer = ops().PageWrite(page, rows.data(), static_cast<int32_t>(rows.size()));
    if (c.expected != 0) {
      EXPECT_EQ(answer, c.expected) << c.what;
      EXPECT_EQ(File(), kSignature) << c.what;
      ops().PageClose(page);
      continue;
    }
    EXPECT_GE(answer, 0) << c.what;
    ASSERT_EQ(ops().PageClose(page), 0) << c.what;
    const ZlibPngImage image = ReadPngWithZlib(File());
    ASSERT_EQ(image.error, "") << c.what;
    EXPECT_EQ(image.colourType, c.samples == 2 ? 4 : 6) << c.what;
    EXPECT_EQ(image.bitDepth, c.bits) << c.what;
    EXPECT_EQ(image.rows, rows) << c.what;
  }
}

// A writing page of a host that asks for wide images holds an empty tag 338
// to fill, beside the others; without the option its set is the plain one.
TEST_F(PageWrite, TheWideOptionGivesTheWritingPageAnExtraSamplesTag) {
  for (int32_t options : {-1, static_cast<int32_t>(kQelPngOptionWriteWide)}) {
    PngDocument* doc = nullptr;
    PngPage* page = OpenWritingPage(Rgb(2, 1), &doc, options);
    Tag extra = TagSetFind(ops().PageTags(page), kTagExtraSamples);
    EXPECT_EQ(extra != nullptr, options >= 0);
    if (extra) {
      uint16_t value = 0;
      EXPECT_NE(TagGetData(extra, 0, kTagShort, 1, &value), 0) << "empty until the host fills it";
    }
    ops().PageClose(page);
  }
}

}  // namespace
