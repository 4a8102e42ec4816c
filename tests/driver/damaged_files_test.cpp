// Damaged files through the operations table, read as a host reads them: one
// byte changed at many places and the file cut at many lengths, in PngSuite
// and Kodak files. With the integrity checks on (a host that asks for
// nothing) no decode ends in success with pixels other than the file's: a
// damaged chunk the image needs fails with its code, a damaged ancillary
// chunk is ignored. With kQelPngOptionNoChecks the reader answers as it
// always has, damage and all. The file's pixels come from libpng natively;
// the win32 run, without libpng, takes the rows of the undamaged file.

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <string>
#include <vector>

#include "driver/qelpng_options.h"
#include "support/error_codes.h"
#include "tests/common/driver_session.h"
#include "tests/common/memory_disk.h"
#include "tests/common/memory_disk_fixture.h"
#include "tests/common/png_builder.h"
#include "tests/common/test_support.h"
#if defined(QEL_HAVE_LIBPNG)
#include "tests/common/libpng_reader.h"
#include "tests/common/pngsuite_reference.h"
#endif

namespace {

using namespace testing_support;

// Where each chunk lies: its length field at `start`, then type, data, CRC.
struct ChunkSpan {
  std::string type;
  size_t start;
  uint32_t length;
  size_t dataStart() const { return start + 8; }
  size_t crcStart() const { return start + 8 + length; }
  size_t end() const { return start + 12 + length; }
  bool critical() const { return type[0] >= 'A' && type[0] <= 'Z'; }
};

uint32_t Load32(const uint8_t* p) { return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (p[2] << 8) | p[3]; }

std::vector<ChunkSpan> ChunksOf(const Bytes& file) {
  std::vector<ChunkSpan> chunks;
  for (size_t at = 8; at + 12 <= file.size();) {
    const uint32_t length = Load32(&file[at]);
    if (length > file.size() - at - 12) break;
    chunks.push_back({std::string(reinterpret_cast<const char*>(&file[at + 4]), 4), at, length});
    at += 12 + length;
  }
  return chunks;
}

// Every chunk the file holds whole with its CRC made right again (by zlib's
// crc32), so that only the Adler-32 can tell what changed in the image data.
Bytes WithCrcsMadeRight(Bytes file) {
  for (const ChunkSpan& chunk : ChunksOf(file)) {
    const uint32_t crc = static_cast<uint32_t>(crc32(0, &file[chunk.start + 4], chunk.length + 4));
    const Bytes stored = BigEndian32(crc);
    std::copy(stored.begin(), stored.end(), file.begin() + static_cast<ptrdiff_t>(chunk.crcStart()));
  }
  return file;
}

// What a host got: the code of an open or of a request that failed, and the
// bytes of the requests that succeeded.
struct Outcome {
  int32_t openCode = 0;
  int32_t readCode = 0;
  Bytes rows;
  int32_t yResolution = -1;  // tag 283's numerator, -1 without it
  bool failed() const { return openCode != 0 || readCode != 0; }
};

class DamagedFiles : public DriverOnMemoryDisk {
 protected:
  struct Image {
    std::string name;
    Bytes file;
    Bytes rows;  // the file's pixels as the driver delivers them
    int32_t rowBytes = 0;
  };

  // The file as a host reads it when it knows the image's size, as the tool
  // does: requests of `piece` bytes (the last cut to what is left) until it
  // has the image, a request fails, or one comes back short (then one more
  // says why).
  Outcome Decode(const Bytes& file, bool checks, int32_t piece, size_t imageBytes) {
    const std::string name = "damaged" + std::to_string(docs_.size()) + ".png";
    MemoryDisk::Get().Put(name, file);
    Outcome outcome;
    PngDocument* doc = NewInstance(ops(), name, kModeReadWrite, &disk_);
    docs_.push_back(doc);
    if (!checks) PutLong(ops().DocTags(doc), kQelPngTagOptions, static_cast<int32_t>(kQelPngOptionNoChecks));
    PngPage* page = nullptr;
    if ((outcome.openCode = ops().DocOpen(doc)) != 0) return outcome;
    if ((outcome.openCode = ops().PageOpen(doc, &page, 1, 0)) != 0) return outcome;
    if (Tag tag = TagSetFind(ops().PageTags(page), kTagYResolution)) {
      uint32_t rational[2] = {};
      if (ops().PageGetData(nullptr, tag, 0, kTagRational, 1, rational) == 0) outcome.yResolution = static_cast<int32_t>(rational[0]);
    }
    Bytes buffer(static_cast<size_t>(piece));
    while (outcome.rows.size() < imageBytes) {
      const auto ask = static_cast<int32_t>(std::min<size_t>(static_cast<size_t>(piece), imageBytes - outcome.rows.size()));
      int32_t got = ops().PageRead(page, buffer.data(), ask);
      if (got >= 0) outcome.rows.insert(outcome.rows.end(), buffer.begin(), buffer.begin() + got);
      if (got >= 0 && got < ask) got = ops().PageRead(page, buffer.data(), 1);
      if (got < 0) {
        outcome.readCode = ops().Error(doc);
        break;
      }
      if (got < ask) break;
    }
    ops().Free(doc);
    docs_.pop_back();
    MemoryDisk::Get().Reset();
    return outcome;
  }

  Image Load(const std::string& relative) { return Prepare(relative, ReadFileBytes(DataPath(relative))); }

  // The file and its pixels: libpng's rows natively, checked against the
  // driver's; the driver's rows of the undamaged file on win32.
  Image Prepare(const std::string& name, Bytes file) {
    Image image;
    image.name = name;
    image.file = std::move(file);
    const std::vector<ChunkSpan> chunks = ChunksOf(image.file);
    const uint8_t* ihdr = &image.file[chunks.at(0).dataStart()];
    const int samples = ihdr[9] == 2 ? 3 : 1;  // the files here are grey, RGB or palette images
    image.rowBytes = static_cast<int32_t>((uint64_t{Load32(ihdr)} * ihdr[8] * samples + 7) / 8);
    const size_t imageBytes = size_t{Load32(ihdr + 4)} * static_cast<size_t>(image.rowBytes);
    const Outcome sound = Decode(image.file, true, image.rowBytes, imageBytes);
    EXPECT_FALSE(sound.failed()) << name;
    image.rows = sound.rows;
#if defined(QEL_HAVE_LIBPNG)
    const LibpngImage reference = ReadPngWithLibpng(image.file, true);
    EXPECT_EQ(reference.error, "") << name;
    EXPECT_EQ(image.rows, reference.rows) << name << ": the driver's rows are libpng's";
    image.rows = reference.rows;
#endif
    EXPECT_EQ(image.rows.size(), imageBytes) << name;
    return image;
  }

  // No decode may end in success with pixels other than the file's.
  void ExpectTheFilesPixelsOrAFailure(const Image& image, const Bytes& damaged, const std::string& what,
                                      Outcome* last = nullptr) {
    for (int32_t piece : Pieces(image)) {
      const Outcome outcome = Decode(damaged, true, piece, image.rows.size());
      if (!outcome.failed()) {
        EXPECT_EQ(outcome.rows, image.rows) << image.name << ": " << what << ", pieces of " << piece;
      }
      if (last) *last = outcome;
    }
  }

  // One request for the whole image, a row at a time, and pieces that end
  // anywhere; one for a large file.
  static std::vector<int32_t> Pieces(const Image& image) {
    if (image.file.size() > 100000) return {image.rowBytes};
    return {static_cast<int32_t>(image.rows.size()), image.rowBytes, 7};
  }

  static std::vector<std::string> SmallFiles() {
    // Palette, pHYs, zlib's stored blocks (level 0), grey with text chunks, RGB.
    return {"pngsuite/basn3p04.png", "pngsuite/cdfn2c08.png", "pngsuite/z00n2c08.png", "pngsuite/ct1n0g04.png",
            "pngsuite/f02n2c08.png"};
  }

  // A file of many IDAT chunks: PngSuite's RGB image with its image data
  // split into chunks of 13 bytes.
  Image ManyIdatChunks() {
    const Bytes source = ReadFileBytes(DataPath("pngsuite/basn2c08.png"));
    Bytes zlibData;
    for (const ChunkSpan& chunk : ChunksOf(source))
      if (chunk.type == "IDAT")
        zlibData.insert(zlibData.end(), source.begin() + static_cast<ptrdiff_t>(chunk.dataStart()),
                        source.begin() + static_cast<ptrdiff_t>(chunk.crcStart()));
    std::vector<size_t> sizes(zlibData.size() / 13, 13);
    return Prepare("basn2c08 in IDAT chunks of 13 bytes",
                   PngBuilder(32, 32, 8, 2).ZlibData(zlibData).IdatSizes(sizes).Build());
  }

  std::vector<Image> Files() {
    std::vector<Image> images;
    for (const std::string& name : SmallFiles()) images.push_back(Load(name));
    images.push_back(ManyIdatChunks());
    images.push_back(Load("kodak/kodim02.png"));  // two IDAT chunks, the first of 512 KiB
    return images;
  }
};

// The places a changed byte is tried: every byte of a small file; in a large
// one every byte of its chunks' fields and small chunks, and samples of the
// image data, its first and last bytes among them.
std::vector<size_t> Places(const Bytes& file, std::mt19937& random) {
  std::vector<size_t> places;
  if (file.size() <= 100000) {
    for (size_t at = 8; at < file.size(); ++at) places.push_back(at);
    return places;
  }
  for (const ChunkSpan& chunk : ChunksOf(file)) {
    for (size_t at = chunk.start; at < chunk.dataStart(); ++at) places.push_back(at);
    for (size_t at = chunk.crcStart(); at < chunk.end(); ++at) places.push_back(at);
    if (chunk.type != "IDAT") {
      for (size_t at = chunk.dataStart(); at < chunk.crcStart(); ++at) places.push_back(at);
      continue;
    }
    places.insert(places.end(), {chunk.dataStart(), chunk.dataStart() + 1, chunk.crcStart() - 1});
    for (int k = 0; k < 40; ++k) places.push_back(chunk.dataStart() + random() % chunk.length);
  }
  return places;
}

const ChunkSpan* ChunkAt(const std::vector<ChunkSpan>& chunks, size_t at) {
  for (const ChunkSpan& chunk : chunks)
    if (at >= chunk.start && at < chunk.end()) return &chunk;
  return nullptr;
}

// With the checks on: every changed byte either fails the decode or leaves
// the file's pixels. Where it lies says more: in IHDR or in PLTE's data or
// CRC the page does not open; in an IDAT chunk's data or CRC a request fails
// (-4453 once the chunk's end is read, unless the engine or a filter byte
// gives up before); in an ancillary chunk's data or CRC, or in IEND, the
// chunk is ignored and the rows are the file's.
TEST_F(DamagedFiles, EveryChangedByteFailsTheDecodeOrLeavesTheFilesPixels) {
  std::mt19937 random(16);
  for (const Image& image : Files()) {
    const std::vector<ChunkSpan> chunks = ChunksOf(image.file);
    for (size_t at : Places(image.file, random)) {
      Bytes damaged = image.file;
      damaged[at] ^= static_cast<uint8_t>(1u << (at % 8));
      const std::string what = "byte " + std::to_string(at) + " changed";
      Outcome outcome;
      ExpectTheFilesPixelsOrAFailure(image, damaged, what, &outcome);
      const ChunkSpan* chunk = ChunkAt(chunks, at);
      if (!chunk) continue;
      const bool inDataOrCrc = at >= chunk->dataStart();
      if (chunk->type == "IHDR") {
        EXPECT_NE(outcome.openCode, 0) << image.name << ": " << what;
      } else if (chunk->type == "PLTE" && inDataOrCrc) {
        EXPECT_EQ(outcome.openCode, kQelNotPng) << image.name << ": " << what;
      } else if (chunk->type == "IDAT" && inDataOrCrc) {
        EXPECT_EQ(outcome.openCode, 0) << image.name << ": " << what;
        EXPECT_NE(outcome.readCode, 0) << image.name << ": " << what;
        if (at >= chunk->crcStart() || chunk->length <= 8192) {
          EXPECT_EQ(outcome.readCode, kQelNotPng) << image.name << ": " << what;
        }
      } else if ((!chunk->critical() && inDataOrCrc) || chunk->type == "IEND") {
        EXPECT_FALSE(outcome.failed()) << image.name << ": " << what << " in " << chunk->type;
        EXPECT_EQ(outcome.rows, image.rows) << image.name << ": " << what << " in " << chunk->type;
      }
    }
  }
}

// Damage the CRCs cannot see: the image data changed and every CRC made
// right again. The Adler-32 still tells; the zlib trailer itself too. In
// stored blocks, which decode whatever they hold, it is the only check.
TEST_F(DamagedFiles, DamageUnderSoundCrcsIsCaughtByTheAdler32) {
  std::mt19937 random(32);
  for (const Image& image : Files()) {
    const std::vector<ChunkSpan> chunks = ChunksOf(image.file);
    std::vector<size_t> places;
    for (const ChunkSpan& chunk : chunks)
      if (chunk.type == "IDAT")
        for (int k = 0; k < 12 && chunk.length > 0; ++k) places.push_back(chunk.dataStart() + random() % chunk.length);
    // The four bytes of the trailer, however the chunks split them.
    for (auto chunk = chunks.rbegin(); chunk != chunks.rend() && places.size() < 100; ++chunk) {
      if (chunk->type != "IDAT") continue;
      for (size_t at = chunk->crcStart(); at > chunk->dataStart() && places.size() < 100; --at) places.push_back(at - 1);
      break;
    }
    for (size_t at : places) {
      Bytes damaged = image.file;
      damaged[at] ^= 0x10;
      damaged = WithCrcsMadeRight(damaged);
      Outcome outcome;
      ExpectTheFilesPixelsOrAFailure(image, damaged, "image data byte " + std::to_string(at) + " under sound CRCs",
                                     &outcome);
      if (image.name == "pngsuite/z00n2c08.png") {
        EXPECT_EQ(outcome.readCode, kQelEngineFailed) << at << ": only the Adler-32 can tell";
      }
    }
    // The trailer's last byte, for each way of reading, fails the request
    // that delivers the last row.
    Bytes damaged = image.file;
    for (auto chunk = chunks.rbegin(); chunk != chunks.rend(); ++chunk)
      if (chunk->type == "IDAT" && chunk->length > 0) {
        damaged[chunk->crcStart() - 1] ^= 0x01;
        break;
      }
    damaged = WithCrcsMadeRight(damaged);
    for (int32_t piece : Pieces(image)) {
      const Outcome outcome = Decode(damaged, true, piece, image.rows.size());
      EXPECT_EQ(outcome.readCode, kQelEngineFailed) << image.name << ", pieces of " << piece;
      EXPECT_LT(outcome.rows.size(), image.rows.size()) << image.name << ": the last row's request fails";
    }
  }
}

// A file cut anywhere before the end of its last IDAT chunk's CRC fails; cut
// after it (in IEND) it gives the file's rows.
TEST_F(DamagedFiles, EveryCutBeforeTheImageDataEndsFails) {
  std::mt19937 random(64);
  for (const Image& image : Files()) {
    const std::vector<ChunkSpan> chunks = ChunksOf(image.file);
    size_t imageDataEnd = 0;
    for (const ChunkSpan& chunk : chunks)
      if (chunk.type == "IDAT") imageDataEnd = chunk.end();
    std::vector<size_t> lengths;
    if (image.file.size() <= 100000) {
      for (size_t length = 0; length < image.file.size(); ++length) lengths.push_back(length);
    } else {
      for (const ChunkSpan& chunk : chunks)
        for (size_t at : {chunk.start, chunk.start + 5, chunk.dataStart(), chunk.crcStart(), chunk.crcStart() + 2})
          lengths.push_back(at);
      for (int k = 0; k < 30; ++k) lengths.push_back(random() % image.file.size());
      for (size_t back = 0; back <= 16; ++back) lengths.push_back(image.file.size() - 1 - back);
    }
    for (size_t length : lengths) {
      const Bytes cut(image.file.begin(), image.file.begin() + static_cast<ptrdiff_t>(length));
      for (int32_t piece : Pieces(image)) {
        const Outcome outcome = Decode(cut, true, piece, image.rows.size());
        if (length < imageDataEnd) {
          EXPECT_TRUE(outcome.failed()) << image.name << " cut at " << length << ", pieces of " << piece;
        } else {
          EXPECT_FALSE(outcome.failed()) << image.name << " cut at " << length << ", pieces of " << piece;
          EXPECT_EQ(outcome.rows, image.rows) << image.name << " cut at " << length;
        }
      }
    }
  }
}

// Each kind of damage with the checks on, and with kQelPngOptionNoChecks as
// the reader has always answered it (the damage read as it stands).
TEST_F(DamagedFiles, EachDamageAnswersItsCodeWithTheChecksAndAsBeforeWithout) {
  const Image rgb = Load("pngsuite/cdfn2c08.png");     // gAMA, sBIT, pHYs, one IDAT
  const Image palette = Load("pngsuite/basn3p04.png");  // PLTE
  const Image stored = Load("pngsuite/z00n2c08.png");   // stored blocks
  // Stored rows of exactly one output buffer: the last row comes with the
  // buffer full, before the engine has looked past the last block.
  Bytes pixels(127 * 64);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i * 7);
  const Image exact = Prepare("127 x 64 grey in stored blocks, 8192 bytes inflated",
                              PngBuilder(127, 64, 8, 0).ZlibData(ZlibCompress(WithFilterNone(pixels, 127), 0)).Build());
  auto chunk = [](const Image& image, const std::string& type) {
    for (const ChunkSpan& span : ChunksOf(image.file))
      if (span.type == type) return span;
    ADD_FAILURE() << "no " << type;
    return ChunkSpan{};
  };
  auto changed = [](const Image& image, size_t at, bool crcsMadeRight = false) {
    Bytes file = image.file;
    file[at] ^= 0x01;
    return crcsMadeRight ? WithCrcsMadeRight(file) : file;
  };
  auto noLetter = [](const Image& image, size_t at) {
    Bytes file = image.file;
    file[at] = 0xC5;
    return file;
  };
  const ChunkSpan rgbIdat = chunk(rgb, "IDAT"), phys = chunk(rgb, "pHYs"), storedIdat = chunk(stored, "IDAT");
  const ChunkSpan exactIdat = chunk(exact, "IDAT");
  // The image data without its trailer, under a sound CRC and a proper IEND.
  const Bytes zlib(rgb.file.begin() + static_cast<ptrdiff_t>(rgbIdat.dataStart()),
                   rgb.file.begin() + static_cast<ptrdiff_t>(rgbIdat.crcStart()) - 4);
  const uint8_t* ihdr = &rgb.file[16];
  const Bytes noTrailer = PngBuilder(Load32(ihdr), Load32(ihdr + 4), 8, 2).ZlibData(zlib).Build();

  // What the reader without its checks makes of the damage.
  enum class Without { kFilesRows, kOtherRows, kAnything };
  struct Case {
    const char* what;
    const Image& image;
    Bytes file;
    int32_t openCode, readCode;  // with the checks on
    Without without;
  };
  const Case cases[] = {
      {"IHDR's CRC", rgb, changed(rgb, 8 + 8 + 13), kQelNotPng, 0, Without::kFilesRows},
      {"PLTE's CRC", palette, changed(palette, chunk(palette, "PLTE").crcStart()), kQelNotPng, 0, Without::kFilesRows},
      // The colour map takes the changed entry; the indexes are the file's.
      {"PLTE's data", palette, changed(palette, chunk(palette, "PLTE").dataStart() + 4), kQelNotPng, 0,
       Without::kFilesRows},
      {"IDAT's CRC", rgb, changed(rgb, rgbIdat.crcStart() + 3), 0, kQelNotPng, Without::kFilesRows},
      {"IDAT's data", rgb, changed(rgb, rgbIdat.dataStart() + 100), 0, kQelNotPng, Without::kAnything},
      {"the zlib trailer, CRC made right", rgb, changed(rgb, rgbIdat.crcStart() - 2, true), 0, kQelEngineFailed,
       Without::kFilesRows},
      {"stored image data, CRC made right", stored, changed(stored, storedIdat.dataStart() + 200, true), 0,
       kQelEngineFailed, Without::kOtherRows},
      {"stored data of one full buffer, CRC made right", exact, changed(exact, exactIdat.dataStart() + 4000, true), 0,
       kQelEngineFailed, Without::kOtherRows},
      {"the trailer of one full buffer, CRC made right", exact, changed(exact, exactIdat.crcStart() - 1, true), 0,
       kQelEngineFailed, Without::kFilesRows},
      {"no zlib trailer", rgb, noTrailer, 0, kQelDataUsedUp, Without::kFilesRows},
      {"the last IDAT's CRC cut off", rgb, Bytes(rgb.file.begin(), rgb.file.begin() + rgbIdat.crcStart() + 2), 0,
       kQelShortRead, Without::kFilesRows},
      {"pHYs's CRC", rgb, changed(rgb, phys.crcStart()), 0, 0, Without::kFilesRows},
      {"gAMA's data", rgb, changed(rgb, chunk(rgb, "gAMA").dataStart()), 0, 0, Without::kFilesRows},
      // A type of other than letters is damage, as libpng takes it (had it
      // been tRNS's, the image would have been read without transparency).
      {"gAMA's type no longer letters", rgb, noLetter(rgb, chunk(rgb, "gAMA").start + 4), kQelNotPng, 0,
       Without::kFilesRows},
  };
  for (const Case& c : cases) {
    for (int32_t piece : Pieces(c.image)) {
      const Outcome on = Decode(c.file, true, piece, c.image.rows.size());
      EXPECT_EQ(on.openCode, c.openCode) << c.what << ", pieces of " << piece;
      EXPECT_EQ(on.readCode, c.readCode) << c.what << ", pieces of " << piece;
      if (!on.failed()) {
        EXPECT_EQ(on.rows, c.image.rows) << c.what;
      }
      if (on.readCode != 0) {
        EXPECT_LT(on.rows.size(), c.image.rows.size()) << c.what;
      }

      if (c.without == Without::kAnything) continue;
      const Outcome off = Decode(c.file, false, piece, c.image.rows.size());
      EXPECT_FALSE(off.failed()) << c.what << " without the checks, pieces of " << piece;
      EXPECT_EQ(off.rows == c.image.rows, c.without == Without::kFilesRows) << c.what << " without the checks";
    }
  }

  // A damaged pHYs (4 pixels high becomes 5) is ignored with the checks, and
  // taken as it stands without.
  const Bytes physChanged = changed(rgb, phys.dataStart() + 7);
  const size_t size = rgb.rows.size();
  EXPECT_EQ(Decode(rgb.file, true, rgb.rowBytes, size).yResolution, 4);
  EXPECT_EQ(Decode(physChanged, true, rgb.rowBytes, size).yResolution, -1);
  EXPECT_EQ(Decode(physChanged, false, rgb.rowBytes, size).yResolution, 5);
}

// A rewound page checks its image data afresh: a sound file read part way,
// rewound and read whole gives its rows; a damaged one fails again alike.
TEST_F(DamagedFiles, ARewoundPageChecksTheImageDataAfresh) {
  const Image image = Load("kodak/kodim02.png");  // two IDAT chunks
  const std::vector<ChunkSpan> chunks = ChunksOf(image.file);
  Bytes damaged = image.file;
  damaged[chunks.back().start - 5] ^= 0x04;  // in the second IDAT chunk's CRC
  for (const Bytes* file : {&image.file, static_cast<const Bytes*>(&damaged)}) {
    MemoryDisk::Get().Put("rewound.png", *file);
    OpenedImage opened = OpenForReading(ops(), "rewound.png", &disk_);
    docs_.push_back(opened.doc);
    ASSERT_EQ(opened.pageStatus, 0);
    Bytes part(image.rows.size() - static_cast<size_t>(image.rowBytes));  // all but the last row: past the end of the data
    const int32_t first = ops().PageRead(opened.page, part.data(), static_cast<int32_t>(part.size()));
    ASSERT_EQ(ops().PageReset(opened.page), 0);
    const ReadBack back = ReadAll(ops(), opened.doc, opened.page, static_cast<int32_t>(image.rows.size()));
    if (file == &image.file) {
      EXPECT_EQ(first, static_cast<int32_t>(part.size()));
      EXPECT_EQ(back.failure, 0);
      EXPECT_EQ(back.bytes, image.rows);
    } else {
      EXPECT_EQ(first, -1);
      EXPECT_EQ(back.failure, kQelNotPng) << "the same damage, seen again";
    }
  }
}

#if defined(QEL_HAVE_LIBPNG)
// Without the checks the whole of PngSuite reads as the reader has always
// read it: libpng's rows where it ignores CRCs and the Adler-32 too, and the
// codes of the header's rules; its two files with a wrong CRC among them.
TEST_F(DamagedFiles, PngSuiteWithoutTheChecksReadsAsItAlwaysHas) {
  for (const std::string& name : SuiteFiles(DataPath("pngsuite"))) {
    const Bytes file = ReadFileBytes(DataPath("pngsuite/" + name));
    const SuiteExpectation e = ExpectationFromLibpng(name, file, false);
    const SuiteExpectation checked = ExpectationFromLibpng(name, file, true);
    if (name == "xcsn0g01.png" || name == "xhdn0g08.png") {
      EXPECT_TRUE(e.accepted && !checked.accepted) << name << ": read only without the checks";
    }
    const Outcome outcome = Decode(file, false, 4099, e.rowsCount);
    if (e.accepted) {
      EXPECT_FALSE(outcome.failed()) << name;
      EXPECT_EQ(outcome.rows, e.rows) << name;
    } else if (e.stage == "read") {
      EXPECT_TRUE(outcome.failed()) << name;
    } else {
      EXPECT_EQ(outcome.openCode, e.code) << name;
    }
  }
}
#endif

}  // namespace
