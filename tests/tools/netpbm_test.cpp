// The Netpbm reader and writer on hand-made files: every kind the tool reads
// gives the samples written out here by hand, every malformed or oversized
// header is refused before a buffer is sized from it, and the writer's bytes
// are the exact files Netpbm defines.

#include <gtest/gtest.h>

#include <string>

#include "tools/failure.h"
#include "tools/netpbm.h"

namespace tool {
namespace {

// Runs the Netpbm reader and writer on files held in memory. Bytes turns string literals into the
// byte vectors that both sides use. One table pairs files with the header numbers and samples they
// must give, a second lists files that must end in a Failure, and the writing tests build images
// with Image, compare whole output files and feed some back to the reader. A std::string made from
// a plain literal ends at its first zero byte, so rasters that must keep a zero are given a length
// or appended byte by byte.
std::vector<uint8_t> Bytes(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

struct ReadCase {
  const char* name;
  std::string file;
  uint32_t width, height, channels, maxval;
  std::vector<uint16_t> samples;
  bool alpha = false;
};

class NetpbmReading : public ::testing::TestWithParam<ReadCase> {};

TEST_P(NetpbmReading, GivesTheSamplesOfTheFile) {
  const ReadCase& c = GetParam();
  RasterImage image = ReadNetpbm(Bytes(c.file));
  EXPECT_EQ(image.width, c.width);
  EXPECT_EQ(image.height, c.height);
  EXPECT_EQ(image.channels, c.channels);
  EXPECT_EQ(image.maxval, c.maxval);
  EXPECT_EQ(image.samples, c.samples);
  EXPECT_EQ(image.hasAlpha, c.alpha);
}

// PBM's 1 is black; the samples keep 0 for black, so they come out inverted.
INSTANTIATE_TEST_SUITE_P(
    EveryKind, NetpbmReading,
    ::testing::Values(
        ReadCase{"PlainPbm", "P1\n# comment\n3 2\n1 0 1\n001\n", 3, 2, 1, 1, {0, 1, 0, 1, 1, 0}},
        ReadCase{"PlainPbmWithoutSpaces", "P1 3 1 010", 3, 1, 1, 1, {1, 0, 1}},
        ReadCase{"PlainPgm", "P2 2 2 15 0 7\n15 # c\n 3", 2, 2, 1, 15, {0, 7, 15, 3}},
        ReadCase{"PlainPpm", "P3 1 2 255 1 2 3 4 5 6", 1, 2, 3, 255, {1, 2, 3, 4, 5, 6}},
        ReadCase{"RawPbmRowsPadded", std::string("P4\n10 2\n") + "\x80\x40" + "\xff\xc0", 10, 2, 1, 1,
                 {0, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        ReadCase{"RawPgm", std::string("P5 3 1 200\n") + std::string("\x00\x64\xc8", 3), 3, 1, 1, 200, {0, 100, 200}},
        ReadCase{"RawPgmSixteenBits", std::string("P5 2 1 65535\n") + "\x01\x02\xff\xfe", 2, 1, 1, 65535,
                 {0x0102, 0xfffe}},
        ReadCase{"RawPpm", std::string("P6 1 1 255\r") + "\x0a\x0b\x0c", 1, 1, 3, 255, {10, 11, 12}},
        ReadCase{"PamRgb", "P7\nWIDTH 1\nHEIGHT 1\nDEPTH 3\nMAXVAL 255\nTUPLTYPE RGB\nENDHDR\nabc", 1, 1, 3, 255,
                 {'a', 'b', 'c'}},
        ReadCase{"PamGrayscaleWithComment", "P7\n# made by hand\nWIDTH 2\nHEIGHT 1\nDEPTH 1\nMAXVAL 15\nTUPLTYPE GRAYSCALE\nENDHDR\n\x01\x0f",
                 2, 1, 1, 15, {1, 15}},
        ReadCase{"PamBlackAndWhiteKeepsZeroBlack",
                 std::string("P7\nWIDTH 2\nHEIGHT 1\nDEPTH 1\nMAXVAL 1\nTUPLTYPE BLACKANDWHITE\nENDHDR\n") + '\0' + '\1',
                 2, 1, 1, 1, {0, 1}},
        ReadCase{"PamWithoutTupleTypeByDepth", "P7\nWIDTH 1\nHEIGHT 1\nDEPTH 3\nMAXVAL 9\nENDHDR\n\x01\x02\x03", 1, 1,
                 3, 9, {1, 2, 3}},
        ReadCase{"OnlyTheFirstImageOfAStream", "P2 1 1 9 4\nP2 1 1 9 5\n", 1, 1, 1, 9, {4}},
        // Alpha last in each pixel, as pngtopam -alphapam writes it.
        ReadCase{"PamRgbAlpha", "P7\nWIDTH 1\nHEIGHT 1\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\nabcd", 1, 1, 4, 255,
                 {'a', 'b', 'c', 'd'}, true},
        ReadCase{"PamGreyAlphaSixteenBits",
                 "P7\nWIDTH 1\nHEIGHT 1\nDEPTH 2\nMAXVAL 65535\nTUPLTYPE GRAYSCALE_ALPHA\nENDHDR\n\x01\x02\xff\xfe", 1, 1, 2,
                 65535, {0x0102, 0xfffe}, true},
        ReadCase{"PamBlackAndWhiteAlpha",
                 std::string("P7\nWIDTH 1\nHEIGHT 1\nDEPTH 2\nMAXVAL 1\nTUPLTYPE BLACKANDWHITE_ALPHA\nENDHDR\n") + '\1' + '\0',
                 1, 1, 2, 1, {1, 0}, true}),
    [](const auto& info) { return std::string(info.param.name); });

// A file that must be refused. It carries no expected text, because the test asks only that there
// are words.
struct RefusedCase {
  const char* name;
  std::string file;
};

class NetpbmRefusal : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(NetpbmRefusal, IsAFailureWithWords) {
  try {
    ReadNetpbm(Bytes(GetParam().file));
    // Reached only if the reader returned normally.
    FAIL() << "read without complaint";
  } catch (const Failure& failure) {
    // The failure must be one made from text, without a number from the driver or the host.
    EXPECT_FALSE(failure.hasCode());
    EXPECT_GT(std::string(failure.what()).size(), 10u);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Malformed, NetpbmRefusal,
    ::testing::Values(
        RefusedCase{"Empty", ""}, RefusedCase{"NotNetpbm", "\x89PNG\r\n"}, RefusedCase{"UnknownMagic", "P8 1 1 1 0"},
        RefusedCase{"NoHeight", "P2 4"}, RefusedCase{"ZeroWidth", "P5 0 1 255\n"},
        RefusedCase{"ZeroMaxval", "P5 1 1 0\n\x00"}, RefusedCase{"MaxvalAbove65535", "P5 1 1 65536\n\x00\x00"},
        RefusedCase{"WidthAbovePngLimit", "P5 2147483648 1 255\n"},
        RefusedCase{"RasterShorterThanHeader", "P6 2 2 255\nabcdefghijk"},
        // Dimensions whose product would overflow 64 bits, or claim terabytes from a few bytes.
        RefusedCase{"HugeClaimFromTinyFile", "P6 2147483647 2147483647 65535\n\x01\x02"},
        RefusedCase{"HugePlainClaim", "P3 2147483647 2147483647 255 1 2 3"},
        RefusedCase{"SampleAboveMaxval", "P2 1 1 9 10"}, RefusedCase{"RawSampleAboveMaxval", "P5 1 1 9\n\x0a"},
        RefusedCase{"PlainPbmOtherDigit", "P1 2 1 0 2"}, RefusedCase{"PlainTruncated", "P3 1 1 255 1 2"},
        RefusedCase{"PamAlphaOfWrongDepth", "P7\nWIDTH 1\nHEIGHT 1\nDEPTH 3\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\nabc"},
        RefusedCase{"PamGreyAlphaAsGrey", "P7\nWIDTH 1\nHEIGHT 1\nDEPTH 1\nMAXVAL 255\nTUPLTYPE GRAYSCALE_ALPHA\nENDHDR\na"},
        RefusedCase{"PamUnnamedOfDepthTwo", "P7\nWIDTH 1\nHEIGHT 1\nDEPTH 2\nMAXVAL 255\nENDHDR\nab"},
        RefusedCase{"PamUnknownTupleType", "P7\nWIDTH 1\nHEIGHT 1\nDEPTH 4\nMAXVAL 255\nTUPLTYPE CMYK\nENDHDR\nabcd"},
        RefusedCase{"PamDepthAgainstTupleType", "P7\nWIDTH 1\nHEIGHT 1\nDEPTH 1\nMAXVAL 255\nTUPLTYPE RGB\nENDHDR\na"},
        RefusedCase{"PamBlackAndWhiteMaxval", "P7\nWIDTH 1\nHEIGHT 1\nDEPTH 1\nMAXVAL 255\nTUPLTYPE BLACKANDWHITE\nENDHDR\na"},
        RefusedCase{"PamWithoutEnd", "P7\nWIDTH 1\nHEIGHT 1\nDEPTH 1\nMAXVAL 255\n"},
        RefusedCase{"PamMissingMaxval", "P7\nWIDTH 1\nHEIGHT 1\nDEPTH 1\nENDHDR\na"},
        RefusedCase{"PamUnknownLine", "P7\nWIDTH 1\nHEIGHT 1\nDEPTH 1\nMAXVAL 1\nCOLOUR x\nENDHDR\na"}),
    [](const auto& info) { return std::string(info.param.name); });

// Builds an image for the writer. The sample count is not compared with width * height * channels,
// so the caller must make them agree.
RasterImage Image(uint32_t width, uint32_t height, uint32_t channels, uint32_t maxval, std::vector<uint16_t> samples) {
  RasterImage image;
  image.width = width;
  image.height = height;
  image.channels = channels;
  image.maxval = maxval;
  image.samples = std::move(samples);
  return image;
}

TEST(NetpbmWriting, WritesTheExactFileOfEachKind) {
  // Nine pixels need two PBM bytes. Inverted, the samples are 1, seven zeros and 1, which gives
  // 0x80, then 0x80 again with seven padding bits.
  const RasterImage bits = Image(9, 1, 1, 1, {0, 1, 1, 1, 1, 1, 1, 1, 0});
  EXPECT_EQ(WriteNetpbm(bits, NetpbmKind::kPbm), Bytes(std::string("P4\n9 1\n\x80\x80", 9)));
  // The natural kind follows the image: PBM for one channel at maxval 1, and PPM for the three
  // channels further down.
  EXPECT_EQ(WriteNetpbm(bits, NetpbmKind::kNatural), WriteNetpbm(bits, NetpbmKind::kPbm));
  EXPECT_EQ(WriteNetpbm(Image(2, 1, 1, 15, {3, 15}), NetpbmKind::kPgm), Bytes("P5\n2 1\n15\n\x03\x0f"));
  // A grey image may be written as PPM; its sample is repeated for red, green and blue.
  EXPECT_EQ(WriteNetpbm(Image(1, 1, 1, 255, {7}), NetpbmKind::kPpm), Bytes("P6\n1 1\n255\n\x07\x07\x07"));
  EXPECT_EQ(WriteNetpbm(Image(1, 1, 3, 255, {1, 2, 3}), NetpbmKind::kNatural), Bytes("P6\n1 1\n255\n\x01\x02\x03"));
  EXPECT_EQ(WriteNetpbm(Image(1, 1, 3, 255, {1, 2, 3}), NetpbmKind::kPam),
            Bytes("P7\nWIDTH 1\nHEIGHT 1\nDEPTH 3\nMAXVAL 255\nTUPLTYPE RGB\nENDHDR\n\x01\x02\x03"));
  // PAM keeps 0 as black and spends a byte on each sample, so the same image is neither inverted
  // nor packed here.
  EXPECT_EQ(WriteNetpbm(bits, NetpbmKind::kPam),
            Bytes(std::string("P7\nWIDTH 9\nHEIGHT 1\nDEPTH 1\nMAXVAL 1\nTUPLTYPE BLACKANDWHITE\nENDHDR\n") +
                  std::string("\0\1\1\1\1\1\1\1\0", 9)));
  // Above a maxval of 255 each sample takes two bytes, high byte first, even if its own value
  // would fit in one.
  EXPECT_EQ(WriteNetpbm(Image(1, 1, 1, 1000, {0x0203}), NetpbmKind::kPgm), Bytes("P5\n1 1\n1000\n\x02\x03"));
}

TEST(NetpbmWriting, RefusesAKindThatWouldLoseSamples) {
  // PBM has one bit for a pixel, which cannot hold 9 out of 255. Three channels fit neither PBM
  // nor PGM.
  EXPECT_THROW(WriteNetpbm(Image(1, 1, 1, 255, {9}), NetpbmKind::kPbm), Failure);
  EXPECT_THROW(WriteNetpbm(Image(1, 1, 3, 255, {1, 2, 3}), NetpbmKind::kPbm), Failure);
  EXPECT_THROW(WriteNetpbm(Image(1, 1, 3, 255, {1, 2, 3}), NetpbmKind::kPgm), Failure);
}

TEST(NetpbmWriting, WhatItWritesReadsBack) {
  const RasterImage grey = Image(3, 2, 1, 15, {0, 1, 2, 13, 14, 15});
  const RasterImage colour = Image(2, 1, 3, 255, {0, 128, 255, 1, 2, 3});
  const RasterImage bits = Image(3, 1, 1, 1, {1, 0, 1});
  // The one-bit image is inverted once by the writer and once by the reader on the natural route,
  // so a slip in just one of them shows up as swapped samples.
  for (const RasterImage* image : {&grey, &colour, &bits})
    for (NetpbmKind kind : {NetpbmKind::kPam, NetpbmKind::kNatural}) {
      RasterImage back = ReadNetpbm(WriteNetpbm(*image, kind));
      EXPECT_EQ(back.samples, image->samples);
      EXPECT_EQ(back.maxval, image->maxval);
    }
}

TEST(NetpbmKinds, FollowTheExtensionInAnyCase) {
  // Left unset on purpose of the checks below: it is read only after an ASSERT_TRUE has shown that
  // a kind was found.
  NetpbmKind kind;
  ASSERT_TRUE(KindFromExtension("out/photo.PGM", &kind));
  EXPECT_EQ(kind, NetpbmKind::kPgm);
  ASSERT_TRUE(KindFromExtension("a.b/c.pnm", &kind));
  // The pnm extension names no single format, so the choice is left to the image.
  EXPECT_EQ(kind, NetpbmKind::kNatural);
  EXPECT_FALSE(KindFromExtension("photo.png", &kind));
  // The dot belongs to the folder; the file name itself has no extension.
  EXPECT_FALSE(KindFromExtension("dir.pam/photo", &kind));
  EXPECT_FALSE(KindFromExtension("photo", &kind));
}

}  // namespace
}  // namespace tool
