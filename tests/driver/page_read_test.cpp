// The scanline decoder through the operations table: rows in requests of any
// size, alpha dropped, filters reversed, IDAT chunks split anywhere, and the
// ways image data can end or break.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "png/png_page.h"
#include "png/unfilter.h"
#include "support/error_codes.h"
#include "tests/common/memory_disk_fixture.h"
#include "tests/common/driver_session.h"
#include "tests/common/memory_disk.h"
#include "tests/common/png_builder.h"
#include "tests/common/test_support.h"
#include "tests/common/zlib_png_reader.h"

namespace {

using namespace testing_support;

class PageRead : public DriverOnMemoryDisk {
 protected:
  OpenedImage Open(const Bytes& file) {
    OpenedImage opened = OpenStored("image" + std::to_string(docs_.size()) + ".png", file);
    EXPECT_EQ(opened.pageStatus, 0);
    return opened;
  }

  // One request; the answer, with the bytes it delivered in *bytes.
  int32_t Read(const OpenedImage& opened, int32_t count, Bytes* bytes = nullptr) {
    Bytes buffer(static_cast<size_t>(count) + 1, 0xEE);
    const int32_t answer = ops().PageRead(opened.page, buffer.data(), count);
    if (bytes) bytes->assign(buffer.begin(), buffer.begin() + (answer > 0 ? answer : 0));
    return answer;
  }
};

const Bytes kTwoByTwoRgb = {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120};

Bytes TwoByTwoRgbFile() { return PngBuilder(2, 2, 8, 2).FilteredRows(WithFilterNone(kTwoByTwoRgb, 6)).Build(); }

TEST_F(PageRead, WholeImageInOneRequestHasNoFilterBytes) {
  OpenedImage opened = Open(TwoByTwoRgbFile());
  Bytes bytes;
  EXPECT_EQ(Read(opened, 12, &bytes), 12);
  EXPECT_EQ(bytes, kTwoByTwoRgb);
  EXPECT_EQ(Read(opened, 12), -1);
  EXPECT_EQ(ops().Error(opened.doc), kQelDataUsedUp);
}

// The last row is still waiting for its last bytes when the zlib stream has
// already ended: the data is used up only once it has been delivered.
TEST_F(PageRead, TwelveOneByteRequestsGiveTheSameBytesToTheLast) {
  OpenedImage opened = Open(TwoByTwoRgbFile());
  Bytes all;
  for (int i = 0; i < 12; ++i) {
    Bytes one;
    ASSERT_EQ(Read(opened, 1, &one), 1) << "request " << i;
    all.push_back(one[0]);
  }
  EXPECT_EQ(all, kTwoByTwoRgb);
  EXPECT_EQ(Read(opened, 1), -1);
  EXPECT_EQ(ops().Error(opened.doc), kQelDataUsedUp);
}

TEST_F(PageRead, AlphaSamplesAreDroppedAcrossRequests) {
  OpenedImage rgba = Open(PngBuilder(2, 1, 8, 6).FilteredRows({0, 10, 20, 30, 40, 11, 21, 31, 41}).Build());
  Bytes first, second;
  EXPECT_EQ(Read(rgba, 3, &first), 3) << "ends after the blue of the first pixel";
  EXPECT_EQ(first, (Bytes{10, 20, 30}));
  EXPECT_EQ(Read(rgba, 10, &second), 3) << "the alpha byte is skipped first";
  EXPECT_EQ(second, (Bytes{11, 21, 31}));

  OpenedImage greyAlpha = Open(PngBuilder(3, 1, 8, 4).FilteredRows({0, 7, 200, 8, 201, 9, 202}).Build());
  Bytes grey;
  EXPECT_EQ(Read(greyAlpha, 10, &grey), 3);
  EXPECT_EQ(grey, (Bytes{7, 8, 9}));
}

TEST_F(PageRead, OneBitRowsKeepThePaddingBitsAsStored) {
  OpenedImage opened = Open(PngBuilder(10, 2, 1, 0).FilteredRows({0, 0xA5, 0xFF, 0, 0x0F, 0x81}).Build());
  Bytes bytes;
  EXPECT_EQ(Read(opened, 100, &bytes), 4);
  EXPECT_EQ(bytes, (Bytes{0xA5, 0xFF, 0x0F, 0x81}));
}

TEST_F(PageRead, FilterTypeFiveFailsTheRequestWith4453) {
  OpenedImage opened = Open(PngBuilder(2, 2, 8, 0).FilteredRows({0, 1, 2, 5, 3, 4}).Build());
  Bytes bytes;
  EXPECT_EQ(Read(opened, 2, &bytes), 2);
  EXPECT_EQ(Read(opened, 2), -1);
  EXPECT_EQ(ops().Error(opened.doc), kQelNotPng);
}

TEST_F(PageRead, CorruptZlibDataFailsWithTheEngine) {
  Bytes zlib = ZlibCompress(WithFilterNone(Bytes(300, 3), 30));
  zlib[2] = 0xFF;  // a block type that does not exist
  OpenedImage opened = Open(PngBuilder(30, 10, 8, 0).ZlibData(zlib).Build());
  EXPECT_EQ(Read(opened, 300), -1);
  EXPECT_EQ(ops().Error(opened.doc), kQelEngineFailed);
}

// Random rows under every filter type, in requests of many sizes, against the
// rows that zlib and a plain unfilter give.
Bytes FilteredImage(uint32_t width, uint32_t height, int samples, uint32_t seed) {
  std::mt19937 random(seed);
  const size_t rowBytes = width * static_cast<size_t>(samples);
  Bytes raw;
  for (uint32_t y = 0; y < height; ++y) {
    raw.push_back(static_cast<uint8_t>(y % 5));
    for (size_t i = 0; i < rowBytes; ++i) raw.push_back(static_cast<uint8_t>(random() % 16 * 16));
  }
  return raw;
}

TEST_F(PageRead, RowsOfEveryFilterTypeInRequestsOfAnySize) {
  const Bytes raw = FilteredImage(301, 40, 3, 5);
  const Bytes file = PngBuilder(301, 40, 8, 2).FilteredRows(raw).Build();
  const ZlibPngImage reference = ReadPngWithZlib(file);
  ASSERT_EQ(reference.error, "");
  for (int32_t piece : {1, 2, 3, 902, 903, 904, 4099, 8192, 1 << 20}) {
    OpenedImage opened = Open(file);
    ReadBack back = ReadAll(ops(), opened.doc, opened.page, piece);
    EXPECT_EQ(back.failure, 0) << piece;
    EXPECT_EQ(back.bytes, reference.rows) << "pieces of " << piece;
  }
}

// Whole rows are rebuilt in the host's buffer, each from the row before it
// there: what the host does with its buffer between requests must not reach
// the next row. Requests of one, two and three rows and of a row and a half,
// each into a buffer filled with other bytes first. The rows are too long
// for two to be rebuilt together in the output buffer.
TEST_F(PageRead, RowsDoNotDependOnWhatTheHostLeavesInItsBuffer) {
  const Bytes raw = FilteredImage(1400, 12, 3, 5);
  const Bytes file = PngBuilder(1400, 12, 8, 2).FilteredRows(raw).Build();
  const ZlibPngImage reference = ReadPngWithZlib(file);
  ASSERT_EQ(reference.error, "");
  for (int32_t piece : {4200, 8400, 12600, 6300}) {
    OpenedImage opened = Open(file);
    Bytes rows, buffer(static_cast<size_t>(piece));
    for (uint8_t junk = 0x5A; rows.size() < reference.rows.size(); junk = static_cast<uint8_t>(junk * 7 + 1)) {
      std::fill(buffer.begin(), buffer.end(), junk);
      const int32_t answer = ops().PageRead(opened.page, buffer.data(), piece);
      ASSERT_GT(answer, 0) << "pieces of " << piece;
      rows.insert(rows.end(), buffer.begin(), buffer.begin() + answer);
    }
    EXPECT_EQ(rows, reference.rows) << "pieces of " << piece;
  }
}

// Rows of small pixels, mostly Average and Paeth, many of them to an output
// buffer: the reader rebuilds such rows together (a band, png/unfilter_band.h)
// where that pays. Grey, and grey with alpha (which the host gets without it),
// in requests of many sizes, against zlib and the definition's rows.
TEST_F(PageRead, RowsRebuiltTogetherInRequestsOfAnySize) {
  struct Case {
    int colourType, samples;
    uint32_t width;
    uint8_t types[8];
  };
  for (const Case& c : {Case{0, 1, 500, {4, 3, 4, 4, 3, 1, 4, 2}}, Case{4, 2, 300, {4, 4, 4, 3, 4, 4, 1, 4}}}) {
    std::mt19937 random(static_cast<uint32_t>(c.colourType));
    const uint32_t width = c.width, height = 70;
    const size_t rowBytes = width * static_cast<size_t>(c.samples);
    Bytes raw;
    for (uint32_t y = 0; y < height; ++y) {
      raw.push_back(c.types[y % 8]);
      for (size_t i = 0; i < rowBytes; ++i) raw.push_back(static_cast<uint8_t>(random() % 8));
    }
    const Bytes file = PngBuilder(width, height, 8, c.colourType).FilteredRows(raw).Build();
    const ZlibPngImage reference = ReadPngWithZlib(file);
    ASSERT_EQ(reference.error, "");
    Bytes expected;
    for (size_t i = 0; i < reference.rows.size(); i += static_cast<size_t>(c.samples)) expected.push_back(reference.rows[i]);
    for (int32_t piece : {1, 7, 499, 500, 501, 4096, 1 << 20}) {
      OpenedImage opened = Open(file);
      ReadBack back = ReadAll(ops(), opened.doc, opened.page, piece);
      EXPECT_EQ(back.failure, 0) << piece;
      EXPECT_EQ(back.bytes, expected) << "colour type " << c.colourType << ", pieces of " << piece;
    }
  }
}

// A filter type of 5 among rows that would be rebuilt together: every row
// before it is delivered as it is, and the request that reaches it fails.
TEST_F(PageRead, FilterTypeFiveAmongRowsRebuiltTogetherFailsAtItsRow) {
  const uint32_t width = 600, height = 12, badRow = 7;
  std::mt19937 random(5);
  Bytes raw;
  for (uint32_t y = 0; y < height; ++y) {
    raw.push_back(kFilterPaeth);
    for (uint32_t i = 0; i < width; ++i) raw.push_back(static_cast<uint8_t>(random() % 8));
  }
  const Bytes sound = PngBuilder(width, height, 8, 0).FilteredRows(raw).Build();
  raw[badRow * (width + 1)] = 5;
  OpenedImage opened = Open(PngBuilder(width, height, 8, 0).FilteredRows(raw).Build());
  const ZlibPngImage reference = ReadPngWithZlib(sound);
  ASSERT_EQ(reference.error, "");
  for (uint32_t y = 0; y < badRow; ++y) {
    Bytes row;
    ASSERT_EQ(Read(opened, static_cast<int32_t>(width), &row), static_cast<int32_t>(width)) << "row " << y;
    EXPECT_TRUE(std::equal(row.begin(), row.end(), reference.rows.begin() + y * width)) << "row " << y;
  }
  EXPECT_EQ(Read(opened, static_cast<int32_t>(width)), -1);
  EXPECT_EQ(ops().Error(opened.doc), kQelNotPng);
}

TEST_F(PageRead, ImageDataSplitIntoChunksOfOneZeroAndSeventyThousandBytes) {
  const Bytes raw = FilteredImage(200, 150, 3, 9);
  const Bytes zlib = ZlibCompress(raw, 0);  // stored blocks: more than 70001 bytes
  ASSERT_GT(zlib.size(), 70001u);
  const Bytes whole = PngBuilder(200, 150, 8, 2).ZlibData(zlib).Build();
  const Bytes split = PngBuilder(200, 150, 8, 2).ZlibData(zlib).IdatSizes({1, 0, 70000}).Build();
  const ZlibPngImage reference = ReadPngWithZlib(split);
  ASSERT_EQ(reference.error, "");
  for (int32_t piece : {7, 8192, 100000}) {
    OpenedImage one = Open(whole), many = Open(split);
    const ReadBack fromOne = ReadAll(ops(), one.doc, one.page, piece);
    const ReadBack fromMany = ReadAll(ops(), many.doc, many.page, piece);
    EXPECT_EQ(fromMany.failure, 0);
    EXPECT_EQ(fromMany.bytes, reference.rows) << piece;
    EXPECT_EQ(fromMany.bytes, fromOne.bytes) << piece;
  }
}

TEST_F(PageRead, RequestThatMeetsTheEndOfTheStreamAnswersWhatItGot) {
  OpenedImage opened = Open(TwoByTwoRgbFile());
  Bytes bytes;
  EXPECT_EQ(Read(opened, 5, &bytes), 5);
  EXPECT_EQ(Read(opened, 100, &bytes), 7);
  EXPECT_EQ(Bytes(bytes.begin(), bytes.end()), Bytes(kTwoByTwoRgb.begin() + 5, kTwoByTwoRgb.end()));
  EXPECT_EQ(Read(opened, 100), -1);
  EXPECT_EQ(ops().Error(opened.doc), kQelDataUsedUp);
}

TEST_F(PageRead, ARequestOfNothingAnswersZeroUntilTheDataIsUsedUp) {
  OpenedImage opened = Open(TwoByTwoRgbFile());
  EXPECT_EQ(Read(opened, 0), 0);
  EXPECT_EQ(Read(opened, 12), 12);
  EXPECT_EQ(Read(opened, 0), -1);
  EXPECT_EQ(ops().Error(opened.doc), kQelDataUsedUp);
}

// Forty rows of 1000 grey bytes in one stored block, cut after 20000 of its
// bytes: the engine hands out two full output buffers (16 whole rows) and
// keeps the rest, waiting for input that never comes.
Bytes RowsCutShort(Bytes* rows) {
  *rows = FilteredImage(1000, 40, 1, 13);
  for (size_t y = 0; y < 40; ++y) (*rows)[y * 1001] = 0;
  Bytes zlib = ZlibCompress(*rows, 0);
  EXPECT_EQ(zlib[2], 1) << "one final stored block";
  zlib.resize(2 + 5 + 20000);
  return zlib;
}

// Requests of 1000 bytes until one fails: the rows served must be the image's
// first rows, at least the 16 that full output buffers hold, and not all.
void ExpectServedWhileTheDataLasts(const QelDriverOps& ops, const OpenedImage& opened, const Bytes& rawRows) {
  Bytes served, buffer(1000);
  int32_t answer;
  while ((answer = ops.PageRead(opened.page, buffer.data(), 1000)) == 1000)
    served.insert(served.end(), buffer.begin(), buffer.end());
  EXPECT_EQ(answer, -1);
  EXPECT_EQ(ops.Error(opened.doc), kQelDataUsedUp);
  EXPECT_GE(served.size(), 16000u);
  EXPECT_LT(served.size(), 40000u);
  for (size_t row = 0; row < served.size() / 1000; ++row)
    ASSERT_TRUE(std::equal(served.begin() + row * 1000, served.begin() + row * 1000 + 1000,
                           rawRows.begin() + row * 1001 + 1))
        << "row " << row;
  EXPECT_EQ(ops.PageRead(opened.page, buffer.data(), 1), -1) << "no row comes after the data is used up";
  EXPECT_EQ(ops.Error(opened.doc), kQelDataUsedUp);
}

// IDAT chunks that stop before the zlib stream is complete, then IEND: the
// rows the data holds are served, and the request that runs dry fails.
TEST_F(PageRead, ImageDataThatStopsEarlyBeforeIendAnswers4522) {
  Bytes rows;
  const Bytes zlib = RowsCutShort(&rows);
  OpenedImage opened = Open(PngBuilder(1000, 40, 8, 0).ZlibData(zlib).IdatSizes({7000}).Build());
  ExpectServedWhileTheDataLasts(ops(), opened, rows);
}

TEST_F(PageRead, FileCutInsideAnIdatChunkAnswers4415) {
  Bytes file = PngBuilder(100, 40, 8, 0).ZlibData(ZlibCompress(WithFilterNone(Bytes(4000, 1), 100), 0)).Build();
  file.resize(41 + 3000);
  OpenedImage opened = Open(file);
  EXPECT_EQ(Read(opened, 4000), -1);
  EXPECT_EQ(ops().Error(opened.doc), kQelShortRead);
}

// The file ends exactly where a portion of 8192 bytes ends, inside the IDAT
// chunk: the read still due in the chunk shows the cut.
TEST_F(PageRead, FileCutAtAPortionBoundaryAnswers4415) {
  Bytes file = PngBuilder(100, 100, 8, 0).ZlibData(ZlibCompress(WithFilterNone(Bytes(10000, 1), 100), 0)).Build();
  file.resize(41 + 8192);
  OpenedImage opened = Open(file);
  EXPECT_EQ(Read(opened, 10000), -1);
  EXPECT_EQ(ops().Error(opened.doc), kQelShortRead);
}

TEST_F(PageRead, LaterIdatChunkWithALengthAbove2To31Answers4453) {
  Bytes zlib = ZlibCompress(WithFilterNone(Bytes(400, 1), 20), 0);
  Bytes file = PngBuilder(20, 20, 8, 0).ZlibData(zlib).IdatSizes({100}).Build();
  const size_t secondIdat = 41 + 100 + 4;
  file[secondIdat] = 0x80;
  OpenedImage opened = Open(file);
  EXPECT_EQ(Read(opened, 400), -1);
  EXPECT_EQ(ops().Error(opened.doc), kQelNotPng);
}

// The chunks after the image data are never meant to be read: a damaged one
// there (a length above 2^31 - 1) costs no row the data holds. With the zlib
// stream complete every row comes; with it cut short, the rows it holds come
// first and the request they cannot satisfy fails with 4453.
TEST_F(PageRead, ADamagedChunkAfterTheImageDataCostsNoRow) {
  const Bytes raw = FilteredImage(100, 20, 1, 5);
  const Bytes sound = PngBuilder(100, 20, 8, 0).FilteredRows(raw).IdatSizes({300}).After("tEXt", Bytes(5, 'x')).Build();
  const ZlibPngImage reference = ReadPngWithZlib(sound);
  ASSERT_EQ(reference.error, "");
  Bytes complete = sound;
  const size_t damaged = complete.size() - 12 - (12 + 5);
  ASSERT_EQ(std::string(complete.begin() + damaged + 4, complete.begin() + damaged + 8), "tEXt");
  complete[damaged] = 0x80;
  OpenedImage opened = Open(complete);
  ReadBack back = ReadAll(ops(), opened.doc, opened.page, 700);
  EXPECT_EQ(back.failure, 0);
  EXPECT_EQ(back.bytes, reference.rows) << "every row";

  Bytes rows;
  Bytes cut = PngBuilder(1000, 40, 8, 0).ZlibData(RowsCutShort(&rows)).IdatSizes({7000}).After("tEXt", {}).Build();
  cut[cut.size() - 12 - 12] = 0xFF;
  OpenedImage short_ = Open(cut);
  Bytes served, buffer(1000);
  int32_t answer;
  while ((answer = ops().PageRead(short_.page, buffer.data(), 1000)) == 1000)
    served.insert(served.end(), buffer.begin(), buffer.end());
  EXPECT_EQ(answer, -1);
  EXPECT_EQ(ops().Error(short_.doc), kQelNotPng);
  EXPECT_GE(served.size(), 16000u) << "the rows the data holds come first";
}

// No IEND after the last IDAT chunk. A complete zlib stream reads to its end;
// an incomplete one is served while the engine, still holding the last
// portion, gives rows, and answers 4522 once it asks for more.
TEST_F(PageRead, FileEndingAfterTheLastIdatWithoutIend) {
  const Bytes raw = WithFilterNone(Bytes(2000, 9), 100);
  OpenedImage complete = Open(PngBuilder(100, 20, 8, 0).FilteredRows(raw).WithoutIend().Build());
  ReadBack whole = ReadAll(ops(), complete.doc, complete.page, 3000);
  EXPECT_EQ(whole.failure, 0);
  EXPECT_EQ(whole.bytes, Bytes(2000, 9));

  Bytes rows;
  const Bytes zlib = RowsCutShort(&rows);
  // The last portion read, 7815 bytes, is still in the engine when the reader
  // finds that no chunk follows.
  OpenedImage cut = Open(PngBuilder(1000, 40, 8, 0).ZlibData(zlib).IdatSizes({4000}).WithoutIend().Build());
  ExpectServedWhileTheDataLasts(ops(), cut, rows);
}

// After an IDAT chunk the reader walks on chunk by chunk, skipping the data of
// other chunks: bytes inside them that look like an IDAT header are data.
TEST_F(PageRead, TheWalkToTheNextIdatSkipsWholeChunks) {
  const Bytes raw = FilteredImage(40, 30, 1, 17);
  const Bytes zlib = ZlibCompress(raw, 0);
  const size_t half = zlib.size() / 2;
  const Bytes decoy = {0, 0, 0, 0, 0, 0, 0, 5, 'I', 'D', 'A', 'T', 1, 2, 3, 4, 5};
  Bytes file = PngBuilder(40, 30, 8, 0).ZlibData(Bytes(zlib.begin(), zlib.begin() + half)).WithoutIend().Build();
  for (const Bytes& chunk : {Chunk("tEXt", decoy), Chunk("IDAT", Bytes(zlib.begin() + half, zlib.end())), Chunk("IEND", {})})
    file.insert(file.end(), chunk.begin(), chunk.end());
  OpenedImage opened = Open(file);
  const ReadBack back = ReadAll(ops(), opened.doc, opened.page, 500);
  EXPECT_EQ(back.failure, 0);
  EXPECT_EQ(back.bytes, ReadPngWithZlib(PngBuilder(40, 30, 8, 0).ZlibData(zlib).Build()).rows);
}

// Two pages of one document share its stream; each reads from where its own
// last read stopped.
TEST_F(PageRead, TwoPagesOfOneDocumentReadInTurnDoNotDisturbEachOther) {
  const Bytes raw = FilteredImage(64, 300, 1, 3);
  const Bytes file = PngBuilder(64, 300, 8, 0).ZlibData(ZlibCompress(raw, 0)).IdatSizes({5000, 5000}).Build();
  const ZlibPngImage reference = ReadPngWithZlib(file);
  ASSERT_EQ(reference.error, "");
  OpenedImage opened = Open(file);
  PngPage* second = nullptr;
  ASSERT_EQ(ops().PageOpen(opened.doc, &second, 1, 0), 0);
  Bytes first, other;
  Bytes buffer(777);
  for (;;) {
    const int32_t a = ops().PageRead(opened.page, buffer.data(), 777);
    if (a > 0) first.insert(first.end(), buffer.begin(), buffer.begin() + a);
    const int32_t b = ops().PageRead(second, buffer.data(), 777);
    if (b > 0) other.insert(other.end(), buffer.begin(), buffer.begin() + b);
    if (a < 777 && b < 777) break;
  }
  EXPECT_EQ(first, reference.rows);
  EXPECT_EQ(other, reference.rows);
}

TEST_F(PageRead, ResetGoesBackToTheFirstRow) {
  const Bytes raw = FilteredImage(50, 200, 3, 21);
  const Bytes file = PngBuilder(50, 200, 8, 2).ZlibData(ZlibCompress(raw, 0)).IdatSizes({9000}).Build();
  const ZlibPngImage reference = ReadPngWithZlib(file);
  OpenedImage opened = Open(file);
  EXPECT_EQ(ops().PageReset(opened.page), 0) << "right after opening it changes nothing";
  Bytes bytes;
  ASSERT_EQ(Read(opened, 12345, &bytes), 12345);
  EXPECT_EQ(ops().PageReset(opened.page), 0);
  ReadBack back = ReadAll(ops(), opened.doc, opened.page, 1000);
  EXPECT_EQ(back.bytes, reference.rows) << "the whole image again, from its first row";
  EXPECT_EQ(ops().PageReset(opened.page), 0);
  ReadBack again = ReadAll(ops(), opened.doc, opened.page, 30000);
  EXPECT_EQ(again.bytes, reference.rows) << "also after the data was used up";
}

// A request that fails part way leaves a failure that every later request
// answers, since rows once delivered cannot be delivered again; a reset goes
// back to the first row and clears it.
TEST_F(PageRead, ResetClearsAFailureThatStayedAfterARequestFailedPartWay) {
  const Bytes raw = FilteredImage(50, 200, 3, 22);
  const Bytes file = PngBuilder(50, 200, 8, 2).ZlibData(ZlibCompress(raw, 0)).IdatSizes({30000}).Build();
  const ZlibPngImage reference = ReadPngWithZlib(file);
  ASSERT_EQ(reference.error, "");
  OpenedImage opened = Open(file);
  // The third portion of compressed data cannot be read, after the first two
  // have given rows to the request.
  MemoryDisk::Get().faults().callFault = {StreamCall::kRead, MemoryDisk::Get().readCalls() + 3, FaultEffect::kFail};
  const int32_t whole = static_cast<int32_t>(reference.rows.size());
  EXPECT_EQ(Read(opened, whole), -1);
  EXPECT_EQ(ops().Error(opened.doc), kQelShortRead);
  EXPECT_EQ(Read(opened, 10), -1) << "the stream is sound again, but the rows would not follow on";
  EXPECT_EQ(ops().Error(opened.doc), kQelShortRead);

  ASSERT_EQ(ops().PageReset(opened.page), 0);
  Bytes first;
  ASSERT_EQ(Read(opened, 150, &first), 150) << "the first row again";
  EXPECT_EQ(first, Bytes(reference.rows.begin(), reference.rows.begin() + 150));
  ASSERT_EQ(ops().PageReset(opened.page), 0);
  ReadBack back = ReadAll(ops(), opened.doc, opened.page, 4096);
  EXPECT_EQ(back.failure, 0);
  EXPECT_EQ(back.bytes, reference.rows) << "and the whole image after it";
}

TEST_F(PageRead, RequestsAWritingPageOrANegativeCountCannotServe) {
  OpenedImage opened = Open(TwoByTwoRgbFile());
  Bytes bytes;
  EXPECT_EQ(Read(opened, -1), -1);
  EXPECT_EQ(ops().Error(opened.doc), kStreamInvalidParameter);
  EXPECT_EQ(Read(opened, 12, &bytes), 12) << "a refused request moves nothing";

  PngDocument* doc = NewInstance(ops(), "new.png", kModeCreate, &disk_);
  docs_.push_back(doc);
  PutLong(ops().DocTags(doc), kTagFormatCode, 0x130000);
  ASSERT_EQ(ops().DocOpen(doc), 0);
  PngPage* page = nullptr;
  ASSERT_EQ(ops().PageOpen(doc, &page, 1, 1), 0);
  uint8_t buffer[4];
  EXPECT_EQ(ops().PageRead(page, buffer, 4), -1);
  EXPECT_EQ(ops().Error(doc), kQelNoEngine) << "a writing page has no inflate engine";
  ops().PageClose(page);
}

TEST_F(PageRead, ASeekThatLandsElsewhereFailsTheRequest) {
  OpenedImage opened = Open(TwoByTwoRgbFile());
  MemoryDisk::Get().faults().seekSkew = 3;
  EXPECT_EQ(Read(opened, 12), -1);
  EXPECT_EQ(ops().Error(opened.doc), kQelSeekMissed);
}

// A read that comes up short (or fails, or answers nothing) once inside the
// image data fails its request with 4415. Bytes that request placed in the
// host's buffer do not count and cannot be given again, so a page that had
// delivered some keeps failing; one that had not goes on exactly where its
// data stopped. Either way no request hands out a byte that does not follow
// the ones the host has.
TEST_F(PageRead, AfterAShortReadInsideTheImageDataNoRequestGivesBytesOutOfPlace) {
  const Bytes file = ReadFileBytes(DataPath("kodak/kodim23.png"));
  OpenedImage clean = Open(file);
  const Bytes rows = ReadAll(ops(), clean.doc, clean.page, 4099).bytes;
  ASSERT_EQ(rows.size(), 768u * 512u * 3u);

  struct Case {
    FaultEffect effect;
    int32_t request;
    bool resumes;  // the failed request had delivered nothing
  };
  const Case cases[] = {
      {FaultEffect::kShort, 4099, false}, {FaultEffect::kFail, 4099, false}, {FaultEffect::kZero, 4099, false},
      {FaultEffect::kShort, 1, true},     {FaultEffect::kFail, 1, true},     {FaultEffect::kZero, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "effect " << static_cast<int>(c.effect) << ", requests of " << c.request);
    OpenedImage opened = Open(file);
    // The third portion of compressed data, well inside the first IDAT chunk.
    MemoryDisk::Get().faults().callFault = {StreamCall::kRead, MemoryDisk::Get().readCalls() + 3, c.effect};
    Bytes served, buffer(static_cast<size_t>(c.request));
    int32_t failures = 0, answer;
    while (failures < 3 && (answer = ops().PageRead(opened.page, buffer.data(), c.request)) != 0) {
      if (answer < 0 && ops().Error(opened.doc) == kQelDataUsedUp) break;  // the end of requests of 1 byte
      if (answer < 0) {
        EXPECT_EQ(ops().Error(opened.doc), kQelShortRead);
        ++failures;
        continue;
      }
      served.insert(served.end(), buffer.begin(), buffer.begin() + answer);
      if (answer < c.request) break;
    }
    ASSERT_LE(served.size(), rows.size());
    EXPECT_TRUE(std::equal(served.begin(), served.end(), rows.begin())) << "the bytes served are the image's first";
    if (c.resumes) {
      EXPECT_EQ(failures, 1);
      EXPECT_EQ(served.size(), rows.size()) << "the photograph whole, after one failed request";
    } else {
      EXPECT_EQ(failures, 3) << "every request after the one that lost bytes fails";
    }
    MemoryDisk::Get().faults().callFault = {};
  }
}

}  // namespace
