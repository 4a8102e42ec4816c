// The tool's own reading of a PNG file's chunks, and the words it finds for
// what the driver does not read, on files built here.

#include <gtest/gtest.h>

#include "tools/png_facts.h"

namespace tool {
namespace {

using Bytes = std::vector<uint8_t>;

uint32_t Crc(const Bytes& typeAndData) {
  uint32_t crc = 0xFFFFFFFFu;
  for (uint8_t byte : typeAndData) {
    crc ^= byte;
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

void Put32(Bytes& out, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

void Chunk(Bytes& file, const char* type, const Bytes& data, bool damaged = false) {
  Put32(file, static_cast<uint32_t>(data.size()));
  Bytes typeAndData(type, type + 4);
  typeAndData.insert(typeAndData.end(), data.begin(), data.end());
  file.insert(file.end(), typeAndData.begin(), typeAndData.end());
  Put32(file, Crc(typeAndData) ^ (damaged ? 1u : 0u));
}

Bytes Header(uint32_t width, uint32_t height, uint8_t depth, uint8_t colourType, uint8_t interlace) {
  Bytes data;
  Put32(data, width);
  Put32(data, height);
  data.insert(data.end(), {depth, colourType, 0, 0, interlace});
  return data;
}

Bytes File(const Bytes& header, bool damagedHeader = false, bool withPalette = true) {
  Bytes file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  Chunk(file, "IHDR", header, damagedHeader);
  Chunk(file, "tEXt", Bytes(5000, 'a'));  // skipped unread
  if (withPalette) Chunk(file, "PLTE", {1, 2, 3, 4, 5, 6});
  Chunk(file, "tRNS", {0});
  Chunk(file, "IDAT", {1, 2, 3});
  return file;
}

Bytes WithTypeByte(Bytes file, size_t at, uint8_t byte) {
  file[at] = byte;
  return file;
}

Bytes NoImageData() {
  Bytes file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  Chunk(file, "IHDR", Header(1, 1, 8, 0, 0));
  Chunk(file, "IEND", {});
  return file;
}

Bytes Cut(Bytes file, size_t size) {
  file.resize(size);
  return file;
}

TEST(PngFacts, ReadsTheHeaderPaletteAndTransparencyUpToTheImageData) {
  PngFacts facts = ReadPngFacts(File(Header(640, 480, 4, 3, 1)));
  EXPECT_TRUE(facts.isPng);
  EXPECT_TRUE(facts.hasHeader);
  EXPECT_EQ(facts.width, 640u);
  EXPECT_EQ(facts.height, 480u);
  EXPECT_EQ(facts.bitDepth, 4);
  EXPECT_EQ(facts.colourType, 3);
  EXPECT_TRUE(facts.isInterlaced());
  EXPECT_EQ(facts.paletteEntries, 2u);
  EXPECT_TRUE(facts.hasTransparency);
  EXPECT_FALSE(facts.hasAlpha());
  EXPECT_EQ(facts.damagedChunk, "");
  EXPECT_TRUE(facts.reachedImageData);
  EXPECT_FALSE(ReadPngFacts(Cut(File(Header(640, 480, 4, 3, 1)), 100)).reachedImageData);
}

struct WordsCase {
  const char* name;
  Bytes file;
  Reading reading;
  std::string words;
};

class RefusalWordsFor : public ::testing::TestWithParam<WordsCase> {};

TEST_P(RefusalWordsFor, SayWhatTheFileHasThatIsNotRead) {
  EXPECT_EQ(RefusalWords(ReadPngFacts(GetParam().file), GetParam().reading), GetParam().words);
}

INSTANTIATE_TEST_SUITE_P(
    Files, RefusalWordsFor,
    ::testing::Values(
        WordsCase{"NotAPng", Bytes{'P', '6', '\n'}, Reading::kEveryPng, "the file is not a PNG image"},
        WordsCase{"Empty", Bytes{}, Reading::kEveryPng, "the file is not a PNG image"},
        WordsCase{"DamagedHeader", File(Header(1, 1, 8, 0, 0), true), Reading::kEveryPng,
                  "the file is damaged: its IHDR chunk does not check out"},
        WordsCase{"CutHeader", Cut(File(Header(1, 1, 8, 0, 0)), 20), Reading::kPlainImagesByStrict,
                  "the file is damaged: its IHDR chunk does not check out"},
        WordsCase{"InvalidPair", File(Header(1, 1, 4, 2, 0)), Reading::kEveryPng,
                  "the file's IHDR chunk is not valid PNG (bit depth 4, colour type 2)"},
        WordsCase{"NoPixels", File(Header(0, 1, 8, 0, 0)), Reading::kEveryPng,
                  "the file's IHDR chunk gives a size PNG does not allow (0 x 1)"},
        WordsCase{"PaletteWithoutPlte", File(Header(1, 1, 8, 3, 0), false, false), Reading::kEveryPng,
                  "the palette image has no PLTE chunk before its image data"},
        WordsCase{"NoChunkType", WithTypeByte(File(Header(1, 1, 8, 0, 0)), 33 + 12 + 5000 + 4, 0xC5), Reading::kEveryPng,
                  "the file is damaged: its [C5]LTE chunk does not check out"},
        WordsCase{"NoImageData", NoImageData(), Reading::kEveryPng,
                  "the file holds no image data: its IEND chunk comes before any IDAT chunk"},
        WordsCase{"CutBeforeThePalette", Cut(File(Header(1, 1, 8, 3, 0)), 60), Reading::kEveryPng, ""},
        WordsCase{"SixteenBitsUnderStrict", File(Header(1, 1, 16, 2, 0)), Reading::kPlainImagesByStrict,
                  "the image has 16 bits per sample, which the plain driver does not read; without --strict it is read"},
        WordsCase{"TwoBitsUnderStrict", File(Header(1, 1, 2, 0, 0)), Reading::kPlainImagesByStrict,
                  "the image has 2 bits per sample, which the plain driver does not read; without --strict it is read"},
        WordsCase{"InterlacedUnderStrict", File(Header(1, 1, 8, 0, 1)), Reading::kPlainImagesByStrict,
                  "the image is interlaced (Adam7), which the plain driver does not read; without --strict it is read"},
        WordsCase{"InterlacedReadByEveryPngReading", File(Header(1, 1, 8, 0, 1)), Reading::kEveryPng, ""},
        WordsCase{"TwoBitsReadByEveryPngReading", File(Header(1, 1, 2, 0, 0)), Reading::kEveryPng, ""},
        WordsCase{"NothingUnread", File(Header(1, 1, 8, 6, 0)), Reading::kPlainImagesByStrict, ""}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tool
