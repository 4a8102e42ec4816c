// The compression levels 0 to 9: every stream inflates with zlib, Adler-32
// checked, to its input; the bytes depend only on the input and the level,
// never on how the input was handed over or how much output room each run
// had; the header names the level as zlib does; level 0 stores; the other
// levels match across blocks and chunks, choose stored and fixed blocks where
// those are smaller, and come out no larger than zlib at the same level.
// All of it holds as well for input said to be filtered image rows.

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "png/row_filter.h"
#include "support/error_codes.h"
#include "tests/common/test_support.h"
#include "tests/zip/deflate_drive.h"
#include "tests/zip/deflate_reference.h"
#include "tests/zip/zip_test_data.h"
#include "zip/zip_stream.h"

namespace {

using deflate_testing::Bytes;
using deflate_testing::DeflateInPieces;
using deflate_testing::DeflateWhole;
using deflate_testing::DeflateWithPieces;
using deflate_testing::kFilteredRows;
using deflate_testing::kPlain;

constexpr int32_t kLevels[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
// The levels, and those whose input is said to be filtered rows: level 1
// parses such rows in a way of its own, the others as any input.
constexpr int32_t kLevelsAndFilteredRows[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 1 | kFilteredRows, 6 | kFilteredRows};

std::string LevelName(int32_t level) {
  return "level " + std::to_string(level & ~kFilteredRows) + (level & kFilteredRows ? " on filtered rows" : "");
}

void ExpectZlibInflatesTo(const Bytes& stream, const Bytes& input, const std::string& name) {
  Bytes back;
  ASSERT_EQ(zip_testing::ZlibInflateStatus(stream, back), Z_STREAM_END) << name;
  EXPECT_TRUE(back == input) << name << ": " << back.size() << " bytes back of " << input.size();
}

// Runs of a few lengths and distances, literals between them: what makes a
// parse choose, wait and insert.
Bytes Mixed(size_t size, uint32_t seed) {
  Bytes bytes = zip_testing::RandomBytes(size, seed);
  for (size_t i = 300; i + 300 < size; i += 97 + (i * 7 % 389)) {
    const size_t distance = 1 + (i * 31 % 40000) % i;
    const size_t length = 3 + i % 300;
    for (size_t k = 0; k < length && i + k < size; ++k) bytes[i + k] = bytes[i + k - distance];
    i += length;
  }
  return bytes;
}

// The inputs of every level: the reference inputs and the sizes at the
// edges of the window, its chunks and stored blocks.
std::vector<zip_testing::NamedInput> LevelInputs() {
  std::vector<zip_testing::NamedInput> inputs = zip_testing::ReferenceInputs();
  for (size_t size : {size_t{1}, size_t{2}, size_t{3}, size_t{4}, size_t{259}, size_t{65535}, size_t{65536},
                      size_t{65537}, size_t{130810}, size_t{131071}, size_t{131072}, size_t{131073},
                      size_t{196609}}) {
    inputs.push_back({"mixed " + std::to_string(size), Mixed(size, static_cast<uint32_t>(size))});
  }
  inputs.push_back({"zeros 300000", Bytes(300000, 0)});
  return inputs;
}

TEST(DeflateLevels, EveryLevelInflatesWithZlibToItsInput) {
  const auto inputs = LevelInputs();
  for (int32_t level : kLevelsAndFilteredRows) {
    for (const auto& input : inputs) {
      const Bytes stream = DeflateWhole(input.bytes, level);
      ExpectZlibInflatesTo(stream, input.bytes, input.name + " at " + LevelName(level));
    }
  }
}

TEST(DeflateLevels, PiecesOfInputAndOutputDoNotChangeTheStream) {
  const Bytes inputs[] = {Mixed(70001, 5), zip_testing::PngRows(testing_support::DataPath("kodak/kodim23.png"), 0, 60),
                          zip_testing::RandomBytes(70000, 6)};
  for (int32_t level : kLevelsAndFilteredRows) {
    for (const Bytes& input : inputs) {
      SCOPED_TRACE(LevelName(level) + ", " + std::to_string(input.size()) + " bytes");
      const Bytes whole = DeflateWhole(input, level);
      EXPECT_EQ(DeflateInPieces(input, 1153, 2, level).stream, whole) << "2-byte output";
      EXPECT_EQ(DeflateInPieces(input, 2305, 61, level).stream, whole) << "rows of 2305 bytes";
      EXPECT_EQ(DeflateWithPieces(input, {1, 7, 40000, 3}, 8191, level).stream, whole) << "uneven pieces";
    }
  }
  // Byte by byte takes a run per byte: a smaller input.
  const Bytes small = Mixed(5000, 7);
  for (int32_t level : kLevelsAndFilteredRows)
    EXPECT_EQ(DeflateInPieces(small, 1, 3, level).stream, DeflateWhole(small, level));
}

// Every output buffer size from the smallest: a run may stop after any byte.
TEST(DeflateLevels, EveryOutputBufferSizeGivesTheSameStream) {
  const Bytes small = Mixed(3000, 12);
  for (int32_t level : kLevelsAndFilteredRows) {
    const Bytes whole = DeflateWhole(small, level);
    for (int32_t outSize = 2; outSize <= 70; ++outSize)
      ASSERT_EQ(DeflateInPieces(small, 701, outSize, level).stream, whole) << LevelName(level) << ", " << outSize;
  }
  // Across chunks, stored parts and blocks of every type.
  Bytes large = Mixed(150000, 13);
  const Bytes random = zip_testing::RandomBytes(70000, 14);
  large.insert(large.end(), random.begin(), random.end());
  for (int32_t level : {0, 1, 6}) {
    const Bytes whole = DeflateWhole(large, level);
    for (int32_t outSize : {2, 3, 5, 7, 11, 13})
      EXPECT_EQ(DeflateInPieces(large, 4096, outSize, level).stream, whole) << "level " << level << ", " << outSize;
  }
}

TEST(DeflateLevels, TheHeaderNamesTheLevelAsZlibDoes) {
  const Bytes input = zip_testing::Text(1000);
  for (int32_t level : kLevels) {
    const Bytes ours = DeflateWhole(input, level);
    const Bytes zlib = zip_testing::ZlibCompress(input, level);
    ASSERT_GE(ours.size(), 2u);
    EXPECT_EQ(ours[0], zlib[0]) << level;
    EXPECT_EQ(ours[1], zlib[1]) << level;
  }
}

TEST(DeflateLevels, AnEmptyInputIsAWholeStreamAtEveryLevel) {
  for (int32_t level : kLevels) {
    const Bytes stream = DeflateWhole({}, level);
    ExpectZlibInflatesTo(stream, {}, "level " + std::to_string(level));
    EXPECT_LE(stream.size(), zip_testing::ZlibCompress({}, level).size()) << level;
  }
}

TEST(DeflateLevels, LevelZeroStoresBlocksOf65535Bytes) {
  const Bytes input = zip_testing::RandomBytes(200000, 8);
  const Bytes stream = DeflateWhole(input, 0);
  EXPECT_EQ(deflate_testing::ZlibBlockSizes(stream), (std::vector<size_t>{65535, 65535, 65535, 3395}));
  EXPECT_EQ(stream.size(), 2 + input.size() + 4 * 5 + 4);
  EXPECT_EQ(deflate_testing::FirstBlockHeader(stream).type, 0u);
  // Exactly 65535 bytes are one final block.
  EXPECT_EQ(deflate_testing::ZlibBlockSizes(DeflateWhole(Bytes(65535, 1), 0)), std::vector<size_t>{65535});
}

TEST(DeflateLevels, EachBlockTypeIsChosenWhereItIsSmallest) {
  for (int32_t level : {1, 4, 9}) {
    SCOPED_TRACE(level);
    // Random bytes gain nothing from codes: stored.
    EXPECT_EQ(deflate_testing::FirstBlockHeader(DeflateWhole(zip_testing::RandomBytes(50000, 9), level)).type, 0u);
    // A few bytes do not pay for a code of their own: fixed.
    EXPECT_EQ(deflate_testing::FirstBlockHeader(DeflateWhole(zip_testing::Text(40), level)).type, 1u);
    // Photographs: dynamic.
    const Bytes rows = zip_testing::PngRows(testing_support::DataPath("kodak/kodim05.png"), 0, 40);
    EXPECT_EQ(deflate_testing::FirstBlockHeader(DeflateWhole(rows, level)).type, 2u);
  }
}

// A stretch repeated at a distance beyond one chunk of the window, and
// beyond the plain compressor's blocks: matched at every level above 0.
TEST(DeflateLevels, MatchesReachBack32768BytesAcrossBlocksAndChunks) {
  const Bytes stretch = zip_testing::RandomBytes(30000, 10);
  Bytes input;
  for (int i = 0; i < 12; ++i) input.insert(input.end(), stretch.begin(), stretch.end());
  for (int32_t level : kLevelsAndFilteredRows) {
    if (level == 0) continue;
    const Bytes stream = DeflateWhole(input, level);
    ExpectZlibInflatesTo(stream, input, LevelName(level));
    EXPECT_LT(stream.size(), stretch.size() + 4000) << LevelName(level);
  }
}

// The rows of a Kodak photograph (RGB, 8 bits) as the adaptive writer
// filters them.
Bytes AdaptivelyFilteredRows(const std::string& name) {
  const Bytes plain = zip_testing::PngRows(testing_support::DataPath("kodak/" + name + ".png"));
  const int32_t rowBytes = plain.size() == 512 * 2305 ? 2304 : 1536;
  const size_t height = plain.size() / (rowBytes + 1);
  Bytes filtered(plain.size());
  const Bytes zeros(static_cast<size_t>(rowBytes), 0);
  for (size_t y = 0; y < height; ++y) {
    const uint8_t* row = plain.data() + y * (rowBytes + 1) + 1;
    const uint8_t* above = y ? row - (rowBytes + 1) : zeros.data();
    uint8_t* out = filtered.data() + y * (rowBytes + 1);
    out[0] = ChooseRowFilter(above, row, rowBytes, 3);
    FilterRow(above, row, out + 1, out[0], rowBytes, 3);
  }
  return filtered;
}

// Photographs as the adaptive writer gives them to the compressor, and as
// the plain rows of filter None: together no larger than zlib makes them at
// the same level. (The levels are made for image rows: on text zlib's longer
// chains come out smaller at the lazy levels.)
TEST(DeflateLevels, PhotographsAreNoLargerThanWithZlibAtTheSameLevel) {
  std::vector<Bytes> inputs;
  for (const char* name : {"kodim03", "kodim13", "kodim23"}) {
    inputs.push_back(AdaptivelyFilteredRows(name));
    inputs.push_back(zip_testing::PngRows(testing_support::DataPath(std::string("kodak/") + name + ".png")));
  }
  for (int32_t level : kLevels) {
    size_t ours = 0, zlib = 0;
    for (const Bytes& input : inputs) {
      ours += DeflateWhole(input, level).size();
      zlib += zip_testing::ZlibCompress(input, level).size();
    }
    EXPECT_LE(ours, zlib) << "level " << level;
  }
  // Said to be filtered rows, the filtered ones alone, as the writer says it.
  for (int32_t level : kLevels) {
    if (level == 0) continue;
    size_t ours = 0, zlib = 0;
    for (size_t i = 0; i < inputs.size(); i += 2) {
      ours += DeflateWhole(inputs[i], level | kFilteredRows).size();
      zlib += zip_testing::ZlibCompress(inputs[i], level).size();
    }
    EXPECT_LE(ours, zlib) << LevelName(level | kFilteredRows);
  }
}

// Filtered rows change how level 1 parses them, and nothing else: the plain
// compressor and the other levels give the same bytes either way.
TEST(DeflateLevels, FilteredRowsChangeOnlyLevelOne) {
  const Bytes rows = AdaptivelyFilteredRows("kodim23");
  const Bytes part(rows.begin(), rows.begin() + 200000);
  for (int32_t level : {kPlain, 0, 2, 5, 6, 9}) {
    ZipStream zip{};
    ASSERT_EQ(DeflateCreate(&zip), 0);
    if (level != kPlain) {
      ASSERT_EQ(DeflateSetLevel(&zip, level), 0);
    }
    ASSERT_EQ(DeflateSetFilteredRows(&zip), 0);
    Bytes stream(part.size() + 1000);
    DeflateSetOutput(&zip, stream.data(), static_cast<int32_t>(stream.size()));
    DeflateSetInput(&zip, part.data(), static_cast<int32_t>(part.size()));
    ASSERT_EQ(DeflateRun(&zip), kZipNeedsInput);
    DeflateSetInput(&zip, nullptr, 0);
    ASSERT_EQ(DeflateRun(&zip), kZipStreamEnd);
    stream.resize(static_cast<size_t>(zip.outCurrent - zip.outStart));
    DeflateFree(&zip);
    EXPECT_EQ(stream, DeflateWhole(part, level)) << "level " << level;
  }
  EXPECT_NE(DeflateWhole(part, 1 | kFilteredRows), DeflateWhole(part, 1));
}

TEST(DeflateLevels, FilteredRowsAreSaidOnlyBeforeTheFirstRun) {
  ZipStream zip{};
  EXPECT_EQ(DeflateSetFilteredRows(&zip), kQelNoEngine);
  ASSERT_EQ(DeflateCreate(&zip), 0);
  ASSERT_EQ(DeflateSetLevel(&zip, 1), 0);
  uint8_t buffer[64];
  DeflateSetOutput(&zip, buffer, sizeof buffer);
  const uint8_t byte = 7;
  DeflateSetInput(&zip, &byte, 1);
  EXPECT_EQ(DeflateRun(&zip), kZipNeedsInput);
  EXPECT_EQ(DeflateSetFilteredRows(&zip), kQelEngineFailed) << "the stream has run";
  DeflateFree(&zip);
}

TEST(DeflateLevels, ALevelIsChosenOnlyBeforeTheFirstRunAndWithinRange) {
  ZipStream zip{};
  EXPECT_EQ(DeflateSetLevel(&zip, 6), kQelNoEngine);
  ASSERT_EQ(DeflateCreate(&zip), 0);
  EXPECT_EQ(DeflateSetLevel(&zip, -1), kQelEngineFailed);
  EXPECT_EQ(DeflateSetLevel(&zip, 10), kQelEngineFailed);
  EXPECT_EQ(DeflateSetLevel(&zip, 9), 0);
  EXPECT_EQ(DeflateSetLevel(&zip, 1), 0) << "a second choice before the first run replaces the first";
  uint8_t buffer[64];
  DeflateSetOutput(&zip, buffer, sizeof buffer);
  const uint8_t byte = 7;
  DeflateSetInput(&zip, &byte, 1);
  EXPECT_EQ(DeflateRun(&zip), kZipNeedsInput);
  EXPECT_EQ(buffer[1], 0x01) << "level 1's header";
  EXPECT_EQ(DeflateSetLevel(&zip, 6), kQelEngineFailed) << "the stream has run";
  DeflateFree(&zip);
}

// Freed at any point, a stream releases all it holds (the sanitizer build
// checks that nothing leaks).
TEST(DeflateLevels, FreeReleasesEverythingWhereverTheStreamStands) {
  const Bytes input = Mixed(150000, 11);
  for (int32_t level : {0, 1, 1 | kFilteredRows, 6, 9}) {
    for (int stopAfterRuns : {0, 1, 3, 400, 40000, 1000000}) {
      ZipStream zip{};
      ASSERT_EQ(DeflateCreate(&zip), 0);
      ASSERT_EQ(DeflateSetLevel(&zip, level & ~kFilteredRows), 0);
      if (level & kFilteredRows) {
        ASSERT_EQ(DeflateSetFilteredRows(&zip), 0);
      }
      uint8_t buffer[7];
      DeflateSetOutput(&zip, buffer, sizeof buffer);
      DeflateSetInput(&zip, input.data(), static_cast<int32_t>(input.size()));
      for (int run = 0; run < stopAfterRuns; ++run) {
        const int32_t result = DeflateRun(&zip);
        if (result == kZipOutputFull)
          DeflateSetOutput(&zip, buffer, sizeof buffer);
        else if (result == kZipNeedsInput)
          DeflateSetInput(&zip, nullptr, 0);
        else
          break;
      }
      EXPECT_EQ(DeflateFree(&zip), 0);
      EXPECT_EQ(zip.engine, nullptr);
    }
  }
}

}  // namespace
