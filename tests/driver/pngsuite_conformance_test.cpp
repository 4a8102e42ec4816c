// PngSuite read through the operations table, every file of it, in every
// mode of reading (the plain driver, and the driver options of a host that
// reads every PNG: with alpha dropped or kept, tRNS as alpha, palettes as
// RGB, 16-bit samples as 8): what the driver delivers equals libpng's rows
// for the same file with the same meaning (its row API, deinterlaced, with
// its own transforms standing for the options), in one piece and in pieces
// of 1, 7 and 4099 bytes, with the page's tags saying what the rows hold;
// every other file answers the code of the step that refuses it. Natively
// the expectations come from libpng in the same run; the win32 run, without
// libpng, reads them from the committed table, which the native run checks
// against libpng.

#include <gtest/gtest.h>
#include <zlib.h>

#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "support/error_codes.h"
#include "tests/common/driver_fixture.h"
#include "tests/common/driver_session.h"
#include "tests/common/pngsuite_table.h"
#include "tests/common/test_support.h"
#if defined(QEL_HAVE_LIBPNG)
#include "tests/common/libpng_writer.h"
#include "tests/common/pngsuite_reference.h"
#endif

namespace {

using namespace testing_support;

const char* const kCommittedTable = "pngsuite-expected.txt";

std::vector<SuiteExpectation> Expectations() {
#if defined(QEL_HAVE_LIBPNG)
  std::vector<SuiteExpectation> table;
  for (const std::string& name : SuiteFiles(DataPath("pngsuite"))) {
    const std::vector<uint8_t> file = ReadFileBytes(DataPath("pngsuite/" + name));
    for (const SuiteMode& mode : kSuiteModes) table.push_back(ExpectationFromLibpng(name, file, mode));
  }
  return table;
#else
  return ReadExpectationTable(DataPath(kCommittedTable));
#endif
}

uint32_t Crc(const std::vector<uint8_t>& bytes) {
  return static_cast<uint32_t>(crc32(0, bytes.data(), static_cast<uInt>(bytes.size())));
}

class PngSuite : public LoadedDriver {
 protected:
  void ExpectTags(PngPage* page, const SuiteExpectation& e) {
    TagSet tags = ops().PageTags(page);
    EXPECT_EQ(LongOf(tags, kTagPhotometric), e.photometric);
    EXPECT_EQ(LongOf(tags, kTagSamplesPerPixel), e.samples);
    EXPECT_EQ(LongOf(tags, kTagBitsPerSample), e.bits);
    EXPECT_EQ(LongOf(tags, kTagImageWidth), e.width);
    EXPECT_EQ(LongOf(tags, kTagImageLength), e.height);
    Tag map = TagSetFind(tags, kTagColourMap);
    ASSERT_EQ(map != nullptr, e.colourMapEntries >= 0) << "tag 320";
    if (map) {
      const int32_t count = 3 * e.colourMapEntries;
      std::vector<uint16_t> values(static_cast<size_t>(count) + 1);
      ASSERT_EQ(ops().PageGetData(nullptr, map, 0, kTagShort, count, values.data()), 0);
      EXPECT_NE(ops().PageGetData(nullptr, map, 0, kTagShort, count + 1, values.data()), 0) << "3 x N values";
      std::vector<uint8_t> bytes;
      for (int32_t i = 0; i < count; ++i) bytes.insert(bytes.end(), {uint8_t(values[i]), uint8_t(values[i] >> 8)});
      EXPECT_EQ(Crc(bytes), e.colourMapCrc) << "colour map values";
    }
    for (int32_t number : {kTagXResolution, kTagYResolution}) {
      const int32_t expected = number == kTagXResolution ? e.xResolution : e.yResolution;
      Tag tag = TagSetFind(tags, number);
      ASSERT_EQ(tag != nullptr, expected >= 0) << "tag " << number;
      if (!tag) continue;
      uint32_t rational[2] = {};
      ASSERT_EQ(ops().PageGetData(nullptr, tag, 0, kTagRational, 1, rational), 0);
      EXPECT_EQ(rational[0], static_cast<uint32_t>(expected)) << "tag " << number;
      EXPECT_EQ(rational[1], 1u);
    }
    Tag extra = TagSetFind(tags, kTagExtraSamples);
    ASSERT_EQ(extra != nullptr, e.extraSamples >= 0) << "tag 338";
    if (extra) {
      uint16_t values[2] = {};
      ASSERT_EQ(ops().PageGetData(nullptr, extra, 0, kTagShort, 1, values), 0);
      EXPECT_EQ(values[0], e.extraSamples);
      EXPECT_NE(ops().PageGetData(nullptr, extra, 0, kTagShort, 2, values), 0) << "one extra sample";
    }
  }

  // One file read in requests of piece bytes, checked against e.
  void CheckFile(const SuiteExpectation& e, int32_t piece, const std::string& path) {
    OpenedImage opened = OpenForReadingWithOptions(ops(), path, e.options);
    ASSERT_NE(opened.doc, nullptr);
    if (!e.accepted && e.stage == "document") {
      EXPECT_EQ(opened.docStatus, e.code);
      EXPECT_EQ(ops().Error(opened.doc), e.code);
    } else if (!e.accepted && e.stage == "page") {
      EXPECT_EQ(opened.docStatus, 0);
      EXPECT_EQ(opened.pageStatus, e.code);
      EXPECT_EQ(ops().Error(opened.doc), e.code);
    } else if (!e.accepted) {
      ASSERT_EQ(opened.pageStatus, 0);
      const ReadBack back = ReadAll(ops(), opened.doc, opened.page, piece);
      EXPECT_TRUE(back.failure != 0 || back.usedUp) << "a corrupt image answers an error";
    } else {
      ASSERT_EQ(opened.docStatus, 0);
      ASSERT_EQ(opened.pageStatus, 0);
      ExpectTags(opened.page, e);
      const ReadBack back = ReadAll(ops(), opened.doc, opened.page, piece);
      EXPECT_EQ(back.failure, 0);
      EXPECT_EQ(back.bytes.size(), e.rowsCount);
      EXPECT_EQ(Crc(back.bytes), e.rowsCrc);
      if (!e.rows.empty()) {
        EXPECT_EQ(back.bytes, e.rows) << "libpng's rows, byte for byte";
      }
      uint8_t byte;
      EXPECT_EQ(ops().PageRead(opened.page, &byte, 1), -1) << "then the data is used up";
      EXPECT_EQ(ops().Error(opened.doc), kQelDataUsedUp);
    }
    ops().Free(opened.doc);
  }
};

TEST_F(PngSuite, EveryFileReadsInOnePieceAndInPiecesOf1And7And4099Bytes) {
  const std::vector<SuiteExpectation> table = Expectations();
  ASSERT_GE(table.size(), 175u * std::size(kSuiteModes)) << "the whole suite in every mode";
  for (const SuiteExpectation& e : table) {
    for (int32_t piece : {static_cast<int32_t>(e.rowsCount) + 1, 1, 7, 4099}) {
      SCOPED_TRACE(e.file + " read " + e.mode + " in pieces of " + std::to_string(piece));
      CheckFile(e, piece, DataPath("pngsuite/" + e.file));
    }
  }
}

// PngSuite's x files are damaged or not PNG at all: in every mode each is
// refused, at the document, the page or the read, with a code that says why
// (the first test checks that the driver answers it).
TEST_F(PngSuite, EveryXFileIsRefusedInEveryMode) {
  int refused = 0;
  for (const SuiteExpectation& e : Expectations()) {
    if (e.file[0] != 'x') continue;
    ++refused;
    EXPECT_FALSE(e.accepted) << e.file << " read " << e.mode;
    if (e.stage != "read") {
      EXPECT_TRUE(e.code == kQelNotPng || e.code == kQelBitDepth || e.code == kQelShortRead)
          << e.file << " read " << e.mode << ": " << e.code;
    }
  }
  EXPECT_EQ(refused, 14 * static_cast<int>(std::size(kSuiteModes)));
}

#if defined(QEL_HAVE_LIBPNG)
// Beyond PngSuite: images that libpng writes with its own choice of filters,
// of every format, odd sizes, interlaced or not, some with tRNS, read in
// every mode as libpng reads them.
TEST_F(PngSuite, ImagesLibpngWritesReadInEveryModeAsLibpngReadsThem) {
  struct Format {
    int colour, depth;
  };
  const Format formats[] = {{0, 1}, {0, 2}, {0, 4}, {0, 8}, {0, 16}, {2, 8}, {2, 16}, {3, 1},
                            {3, 2}, {3, 4}, {3, 8}, {4, 8}, {4, 16}, {6, 8}, {6, 16}};
  std::mt19937 random(2024);
  const std::string path = ScratchFile("libpng.png");
  int files = 0;
  for (const Format& f : formats) {
    for (int round = 0; round < 8; ++round) {
      LibpngPicture picture;
      picture.width = 1 + random() % 40;
      picture.height = 1 + random() % 40;
      picture.bitDepth = f.depth;
      picture.colourType = f.colour;
      picture.interlaced = round % 2 == 1;
      const int channels = f.colour == 2 ? 3 : f.colour == 4 ? 2 : f.colour == 6 ? 4 : 1;
      const size_t rowBytes = (size_t{picture.width} * channels * f.depth + 7) / 8;
      // Smooth rows with noise, so that libpng's filters differ from row to
      // row; few values at low depths, so that the tRNS colour occurs.
      picture.rows.resize(rowBytes * picture.height);
      for (size_t i = 0; i < picture.rows.size(); ++i)
        picture.rows[i] = static_cast<uint8_t>(round < 4 ? (i * 7 + random() % 4) : random() % 3);
      // libpng leaves the bits beyond a row's last pixel 0 in what it reads;
      // the driver passes them on as the file has them.
      const int spare = static_cast<int>(rowBytes * 8 - size_t{picture.width} * channels * f.depth);
      for (uint32_t y = 0; y < picture.height; ++y) picture.rows[(y + 1) * rowBytes - 1] &= static_cast<uint8_t>(0xFF << spare);
      const int top = f.depth == 16 ? 0xFFFF : (1 << f.depth) - 1;
      if (f.colour == 3) {
        for (int i = 0; i <= top; ++i) picture.palette.insert(picture.palette.end(), {uint8_t(random()), uint8_t(i), 7});
        if (round >= 2) picture.trns.assign(1 + random() % (top + 1), 0), picture.trns[0] = 99;
      } else if ((f.colour == 0 || f.colour == 2) && round >= 2) {
        const int value = round < 4 ? static_cast<int>(random() % (top + 1)) : 1 % (top + 1);
        for (int s = 0; s < (f.colour == 0 ? 1 : 3); ++s) picture.trns.insert(picture.trns.end(), {uint8_t(value >> 8), uint8_t(value)});
      }
      const std::vector<uint8_t> file = WritePngWithLibpng(picture);
      ASSERT_FALSE(file.empty());
      WriteFileBytes(path, file);
      ++files;
      for (const SuiteMode& mode : kSuiteModes) {
        const SuiteExpectation e = ExpectationFromLibpng("libpng.png", file, mode);
        if (mode.options != 0 || (f.depth != 2 && f.depth != 16 && !picture.interlaced)) {
          ASSERT_TRUE(e.accepted) << "colour " << f.colour << " at " << f.depth << " bits, read " << mode.name;
        }
        for (int32_t piece : {static_cast<int32_t>(e.rowsCount) + 1, 5}) {
          SCOPED_TRACE("colour " + std::to_string(f.colour) + " at " + std::to_string(f.depth) + " bits, " +
                       std::to_string(picture.width) + " x " + std::to_string(picture.height) +
                       (picture.interlaced ? " interlaced" : "") + (picture.trns.empty() ? "" : " with tRNS") +
                       ", read " + mode.name + " in pieces of " + std::to_string(piece));
          CheckFile(e, piece, path);
        }
      }
    }
  }
  EXPECT_EQ(files, 120);
}

// The win32 run reads the committed table: it must say what libpng says now.
TEST_F(PngSuite, CommittedTableIsWhatLibpngGives) {
  std::map<std::string, std::string> committed;
  std::ifstream in(DataPath(kCommittedTable));
  ASSERT_TRUE(in) << "tests/data/" << kCommittedTable;
  std::string line;
  while (std::getline(in, line)) {
    SuiteExpectation e;
    if (!line.empty() && line[0] != '#' && ParseExpectation(line, &e)) committed[e.file + " " + e.mode] = line;
  }
  const std::vector<SuiteExpectation> fresh = Expectations();
  EXPECT_EQ(committed.size(), fresh.size());
  for (const SuiteExpectation& e : fresh)
    EXPECT_EQ(committed[e.file + " " + e.mode], FormatExpectation(e))
        << "regenerate with pngsuite_reference tests/data/pngsuite";
}
#endif

}  // namespace
