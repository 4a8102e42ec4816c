// The tool's commands as a user meets them: info in words and JSON against
// the file's own header chunks, decoding and encoding with standard input and
// output, the encode options, refusals that leave no file, and wrong usage.

#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <filesystem>
#include <tuple>

#include "tests/common/test_support.h"
#include "tests/tools/netpbm_reference.h"
#include "tests/tools/png_files.h"
#include "tests/tools/reference_images.h"
#include "tests/tools/run_tool.h"
#include "tests/tools/suite_runs.h"

namespace tool_testing {
namespace {

using testing_support::DataPath;
using testing_support::ReadFileBytes;
using testing_support::ScratchFile;
using testing_support::WriteFileBytes;

using namespace std::string_literals;

// Keeps embedded zero bytes, since it copies by the string's length.
std::vector<uint8_t> Bytes(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

std::string FilesDir() { return TestFolder("files"); }

// Counts the direct entries of the folder, subfolders included. Tests use it to show that a
// refused run left no temporary file beside the expected ones.
size_t FileCount(const std::string& dir) {
  return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(dir), {}));
}

// One info --json call over every file the tool reads, and one with --strict
// over every file the plain driver reads; each line against the IHDR, PLTE,
// tRNS and pHYs chunks read here, and the file's size. The plain driver drops
// alpha; without --strict the tool asks for it to be counted.
TEST(Info, JsonAgreesWithEveryFilesHeaderChunks) {
  for (const bool strict : {false, true}) {
    std::vector<std::string> names, arguments = {"info", "--json"};
    if (strict) arguments.push_back("--strict");
    for (const std::string& name : DataPngs("pngsuite"))
      if (strict ? References().at(name).accepted : NetpbmReferences().at(NetpbmKey(name, NetpbmMode::kPnm)).accepted)
        names.push_back(name), arguments.push_back(DataPath(name));
    ToolRun run = RunTool(arguments);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    std::istringstream lines(run.out);
    for (const std::string& name : names) {
      std::string line;
      ASSERT_TRUE(std::getline(lines, line)) << name;
      const std::vector<uint8_t> file = ReadFileBytes(DataPath(name));
      PngHeader header;
      ASSERT_TRUE(ReadPngHeader(file, &header)) << name;
      EXPECT_EQ(JsonField(line, "file"), "\"" + DataPath(name) + "\"");
      EXPECT_EQ(JsonField(line, "width"), std::to_string(header.width)) << name;
      EXPECT_EQ(JsonField(line, "height"), std::to_string(header.height)) << name;
      EXPECT_EQ(JsonField(line, "bitsPerSample"), std::to_string(header.bitDepth)) << name;
      EXPECT_EQ(JsonField(line, "fileBitDepth"), std::to_string(header.bitDepth)) << name;
      const bool colour = header.colourType == 2 || header.colourType == 6;
      const bool alpha = header.colourType == 4 || header.colourType == 6;
      EXPECT_EQ(JsonField(line, "samplesPerPixel"), std::to_string((colour ? 3 : 1) + (alpha && !strict ? 1 : 0))) << name;
      EXPECT_EQ(JsonField(line, "alpha"), alpha ? "true" : "false") << name;
      const char* photometric = colour ? "\"RGB\"" : header.colourType == 3 ? "\"palette\"" : "\"grey\"";
      EXPECT_EQ(JsonField(line, "photometric"), photometric) << name;
      EXPECT_EQ(JsonField(line, "colourMapEntries"), std::to_string(header.paletteEntries)) << name;
      EXPECT_EQ(JsonField(line, "interlaced"), file[28] ? "true" : "false") << name;  // IHDR's last byte
      const bool trns = std::count(header.chunkTypes.begin(), header.chunkTypes.end(), 0x74524E53u) > 0;
      EXPECT_EQ(JsonField(line, "transparency"), trns ? "true" : "false") << name;
      EXPECT_EQ(JsonField(line, "fileSize"), std::to_string(file.size())) << name;
      if (header.hasPhys && header.physX && header.physY) {
        const uint32_t x = header.physUnit ? (header.physX * 100 + 1967) / 3937 : header.physX;
        EXPECT_EQ(JsonField(line, "xResolution"), std::to_string(x)) << name;
      } else {
        EXPECT_EQ(JsonField(line, "xResolution"), "") << name;
      }
    }
  }
}

TEST(Info, SpeaksInWordsAndGoesOnAfterAFailure) {
  const std::string missing = ScratchFile("missing.png");
  ToolRun run = RunTool({"info", DataPath("pngsuite/basn3p04.png"), missing, DataPath("pngsuite/cdun2c08.png"),
                         DataPath("pngsuite/basi6a16.png"), DataPath("pngsuite/tbbn0g04.png")});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.err, "qelpng: " + missing + ": No such file or directory (-4515)\n");
  for (const char* words : {"width:               32 pixels", "bits per sample:     4", "photometric:         palette",
                            "colour map entries:  15", "file size:           216 bytes",
                            "resolution:          25 x 25 pixels per inch", "photometric:         RGB",
                            "  in the file:         16-bit RGB with alpha\n  interlace:           Adam7\n"
                            "  alpha:               a sample in every pixel\n  transparency:        none\n",
                            "bits per sample:     16\n  samples per pixel:   4\n",
                            "  in the file:         4-bit grey\n  interlace:           none\n"
                            "  alpha:               none\n  transparency:        a tRNS chunk\n"})
    EXPECT_NE(run.out.find(words), std::string::npos) << words << "\n" << run.out;
}

std::vector<uint8_t> NetpbmOf(const std::string& png, NetpbmMode mode) {
  return NetpbmDecoding(png, mode).value_or(std::vector<uint8_t>{});
}

// A 1-bit palette of white then black, which the driver reads as grey with
// white as zero: grey at maxval 255 as pngtopnm writes every palette that is
// all grey, or PBM on request, the picture of the PNG file either way.
TEST(Decode, ABlackAndWhitePaletteIsGreyAsPngtopnmWritesIt) {
  const std::string png = ScratchFile("white-first.png");
  WriteFileBytes(png, MakePng(10, 1, 1, 3, {255, 255, 255, 0, 0, 0}, {0xA5, 0x40}));
  const std::string pbm = ScratchFile("out.pbm"), pam = ScratchFile("out.pam");
  ToolRun info = RunTool({"info", "--json", png});
  EXPECT_EQ(JsonField(info.out, "photometric"), "\"white is zero\"");
  ToolRun plain = RunTool({"decode", png});
  ASSERT_EQ(plain.exitCode, 0) << plain.err;
  EXPECT_EQ(Bytes(plain.out), Bytes("P5\n10 1\n255\n"s + "\0\xFF\0\xFF\xFF\0\xFF\0\xFF\0"s));
  ASSERT_EQ(RunTool({"decode", png, pbm}).exitCode, 0);
  // Index 1 is black: PBM's set bits are those indexes, as they are in the file.
  EXPECT_EQ(ReadFileBytes(pbm), Bytes(std::string("P4\n10 1\n\xA5\x40", 10)));
  ToolRun alpha = RunTool({"decode", "--alpha", png});
  ASSERT_EQ(alpha.exitCode, 0) << alpha.err;
  EXPECT_EQ(Bytes(alpha.out), Bytes("P7\nWIDTH 10\nHEIGHT 1\nDEPTH 2\nMAXVAL 255\nTUPLTYPE GRAYSCALE_ALPHA\nENDHDR\n"s +
                                    "\0\xFF\xFF\xFF\0\xFF\xFF\xFF\xFF\xFF\0\xFF\xFF\xFF\0\xFF\xFF\xFF\0\xFF"s));
  if (NetpbmAvailable()) {
    EXPECT_EQ(Bytes(plain.out), NetpbmOf(png, NetpbmMode::kPnm));
    EXPECT_EQ(Bytes(alpha.out), NetpbmOf(png, NetpbmMode::kPam));
  }
  ASSERT_EQ(RunTool({"decode", png, pam}).exitCode, 0);
  if (LibpngAvailable()) {
    EXPECT_TRUE(InReferenceForm(ReadToolImage(pam), 3) == *DecodeWithLibpng(png));
  }
}

// pngtopnm writes the image of a palette that is all grey as PGM, and that of
// a palette with any other colour as PPM, used or not; with --alpha, tRNS
// gives each index its alpha, and those after its end 255.
TEST(Decode, APaletteOfGreysIsPgmAndAnyOtherPalettePpm) {
  const std::string grey = ScratchFile("grey.png"), colour = ScratchFile("colour.png");
  WriteFileBytes(grey, MakePng(4, 1, 2, 3, {0, 0, 0, 85, 85, 85, 170, 170, 170}, {0x1B}));
  WriteFileBytes(colour, MakePng(4, 1, 2, 3, {0, 0, 0, 85, 85, 85, 9, 200, 9}, {0x11}));
  ToolRun greyRun = RunTool({"decode", grey}), colourRun = RunTool({"decode", colour});
  ASSERT_EQ(greyRun.exitCode, 0) << greyRun.err;
  ASSERT_EQ(colourRun.exitCode, 0) << colourRun.err;
  EXPECT_EQ(Bytes(greyRun.out), Bytes("P5\n4 1\n255\n"s + "\0\x55\xAA\0"s)) << "an index beyond the palette is black";
  EXPECT_EQ(Bytes(colourRun.out), Bytes("P6\n4 1\n255\n"s + "\0\0\0\x55\x55\x55\0\0\0\x55\x55\x55"s));
  if (NetpbmAvailable()) {
    EXPECT_EQ(Bytes(greyRun.out), NetpbmOf(grey, NetpbmMode::kPnm));
    EXPECT_EQ(Bytes(colourRun.out), NetpbmOf(colour, NetpbmMode::kPnm));
  }
  const std::string transparent = ScratchFile("transparent.png");
  std::vector<uint8_t> file = MakePng(4, 1, 2, 3, {0, 0, 0, 85, 85, 85, 170, 170, 170}, {0x1B});
  // tRNS after PLTE, before IDAT: alphas for the first two entries.
  std::vector<uint8_t> trns = {0, 0, 0, 2, 't', 'R', 'N', 'S', 0x10, 0x80};
  const uLong crc = crc32(0, trns.data() + 4, 6);
  for (int shift = 24; shift >= 0; shift -= 8) trns.push_back(static_cast<uint8_t>(crc >> shift));
  const size_t idat = 8 + 25 + 12 + 9;  // signature, IHDR, PLTE of three entries
  file.insert(file.begin() + static_cast<std::ptrdiff_t>(idat), trns.begin(), trns.end());
  WriteFileBytes(transparent, file);
  ToolRun alpha = RunTool({"decode", "--alpha", transparent});
  ASSERT_EQ(alpha.exitCode, 0) << alpha.err;
  const std::string header7 = "P7\nWIDTH 4\nHEIGHT 1\nDEPTH 2\nMAXVAL 255\nTUPLTYPE GRAYSCALE_ALPHA\nENDHDR\n";
  EXPECT_EQ(Bytes(alpha.out), Bytes(header7 + "\0\x10\x55\x80\xAA\xFF\0\xFF"s));
  if (NetpbmAvailable()) {
    EXPECT_EQ(Bytes(alpha.out), NetpbmOf(transparent, NetpbmMode::kPam));
  }
}

TEST(Decode, ReadsStandardInputAndWritesToStandardOutputWithoutDest) {
  const std::string source = DataPath("pngsuite/basn3p04.png");
  const std::string ppm = ScratchFile("out.ppm"), pam = ScratchFile("out.pam");
  ASSERT_EQ(RunTool({"decode", source, ppm}).exitCode, 0);
  ASSERT_EQ(RunTool({"decode", source, pam}).exitCode, 0);
  // The plainest kind, as pngtopnm writes it, without DEST and for -.
  for (const std::vector<std::string>& arguments : {std::vector<std::string>{"decode", source},
                                                    std::vector<std::string>{"decode"},
                                                    std::vector<std::string>{"decode", "-"},
                                                    std::vector<std::string>{"decode", "-", "-"}}) {
    ToolRun piped = RunTool(arguments, source);
    ASSERT_EQ(piped.exitCode, 0) << piped.err;
    EXPECT_EQ(Bytes(piped.out), ReadFileBytes(ppm)) << arguments.size();
  }
  ToolRun typed = RunTool({"decode", "--type", "pam", "-"}, source);
  ASSERT_EQ(typed.exitCode, 0) << typed.err;
  EXPECT_EQ(Bytes(typed.out), ReadFileBytes(pam));
  ToolRun info = RunTool({"info", "--json", "-"}, source);
  EXPECT_EQ(JsonField(info.out, "fileSize"), "216");
  EXPECT_EQ(JsonField(info.out, "file"), "\"-\"");
}

TEST(Decode, RefusesAKindThatCannotHoldTheImageAndKeepsTheOldFile) {
  const std::string dir = FilesDir(), dest = dir + "/old.pgm";
  // The old content makes an early truncation of the destination visible, not just a missing file.
  WriteFileBytes(dest, Bytes("keep me"));
  ToolRun run = RunTool({"decode", DataPath("pngsuite/basn2c08.png"), dest});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.err.find("PGM file holds only grey"), std::string::npos) << run.err;
  EXPECT_EQ(ReadFileBytes(dest), Bytes("keep me"));
  // One entry means the old file alone: no partly written file remains next to it.
  EXPECT_EQ(FileCount(dir), 1u);
}

// One encoding and its expected result. The options go in front of the file names, and the name
// becomes part of the test's name, so it must consist of letters and digits.
struct EncodeCase {
  const char* name;
  std::string netpbm;
  std::vector<std::string> options;
  uint8_t bitDepth, colourType;
  std::string decodedPam;  // what decoding the written file gives
};

class Encode : public ::testing::TestWithParam<EncodeCase> {};

TEST_P(Encode, WritesTheDepthAndKindAskedForAndDecodesBack) {
  const EncodeCase& c = GetParam();
  const std::string in = ScratchFile("in.pnm"), png = ScratchFile("out.png");
  WriteFileBytes(in, Bytes(c.netpbm));
  std::vector<std::string> arguments = {"encode"};
  arguments.insert(arguments.end(), c.options.begin(), c.options.end());
  arguments.insert(arguments.end(), {in, png});
  ToolRun run = RunTool(arguments);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  PngHeader header;
  ASSERT_TRUE(ReadPngHeader(ReadFileBytes(png), &header));
  EXPECT_EQ(header.bitDepth, c.bitDepth);
  EXPECT_EQ(header.colourType, c.colourType);
  ToolRun back = RunTool({"decode", "--type", "pam", png});
  EXPECT_EQ(back.out, c.decodedPam);
  if (LibpngAvailable()) {
    EXPECT_TRUE(DecodeWithLibpng(png).has_value());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, Encode,
    ::testing::Values(
        EncodeCase{"PlainPbmAtOneBit", "P1 3 1 1 0 1", {}, 1, 0,
                   "P7\nWIDTH 3\nHEIGHT 1\nDEPTH 1\nMAXVAL 1\nTUPLTYPE BLACKANDWHITE\nENDHDR\n\0\1\0"s},
        EncodeCase{"MaxvalFifteenAtFourBits", "P2 2 1 15 3 15", {}, 4, 0,
                   "P7\nWIDTH 2\nHEIGHT 1\nDEPTH 1\nMAXVAL 15\nTUPLTYPE GRAYSCALE\nENDHDR\n\x03\x0f"},
        EncodeCase{"MaxvalThreeAtTwoBits", "P2 4 1 3 0 1 2 3", {}, 2, 0,
                   "P7\nWIDTH 4\nHEIGHT 1\nDEPTH 1\nMAXVAL 3\nTUPLTYPE GRAYSCALE\nENDHDR\n\0\x01\x02\x03"s},
        EncodeCase{"MaxvalThreeScaledToFifteenUnderStrict", "P2 4 1 3 0 1 2 3", {"--strict"}, 4, 0,
                   "P7\nWIDTH 4\nHEIGHT 1\nDEPTH 1\nMAXVAL 15\nTUPLTYPE GRAYSCALE\nENDHDR\n\0\x05\x0a\x0f"s},
        EncodeCase{"SixteenBitGrey", "P5 2 1 65535\n\x12\x34\xff\xfe", {}, 16, 0,
                   "P7\nWIDTH 2\nHEIGHT 1\nDEPTH 1\nMAXVAL 65535\nTUPLTYPE GRAYSCALE\nENDHDR\n\x12\x34\xff\xfe"},
        EncodeCase{"SixteenBitRgbStoredUnfiltered", "P6 1 1 65535\n\x01\x02\x03\x04\x05\x06", {"--level", "0", "--filter", "none"},
                   16, 2, "P7\nWIDTH 1\nHEIGHT 1\nDEPTH 3\nMAXVAL 65535\nTUPLTYPE RGB\nENDHDR\n\x01\x02\x03\x04\x05\x06"},
        EncodeCase{"ColourAtEightBits", "P3 1 1 255 1 2 3", {}, 8, 2,
                   "P7\nWIDTH 1\nHEIGHT 1\nDEPTH 3\nMAXVAL 255\nTUPLTYPE RGB\nENDHDR\n\x01\x02\x03"},
        EncodeCase{"PaletteOfTwoColours", "P3 2 1 255 1 2 3 9 9 9", {"--palette"}, 4, 3,
                   "P7\nWIDTH 2\nHEIGHT 1\nDEPTH 3\nMAXVAL 255\nTUPLTYPE RGB\nENDHDR\n\x01\x02\x03\x09\x09\x09"},
        EncodeCase{"ResolutionOnRequest", "P2 1 1 255 7", {"--dpi", "300"}, 8, 0,
                   "P7\nWIDTH 1\nHEIGHT 1\nDEPTH 1\nMAXVAL 255\nTUPLTYPE GRAYSCALE\nENDHDR\n\x07"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Encode, ResolutionReachesThePhysChunkAndInfo) {
  const std::string in = ScratchFile("in.pgm"), png = ScratchFile("out.png");
  WriteFileBytes(in, Bytes("P2 1 1 255 7"));
  // Uses the form with an equals sign; the parameterised case above passes the number as a
  // separate argument.
  ASSERT_EQ(RunTool({"encode", "--dpi=300", in, png}).exitCode, 0);
  PngHeader header;
  ASSERT_TRUE(ReadPngHeader(ReadFileBytes(png), &header));
  EXPECT_TRUE(header.hasPhys);
  // 300 / 0.0254 = 11811.02, rounded to 11811. Going back, 11811 * 100 / 3937 is exactly 300, so
  // info shows the number that was asked for.
  EXPECT_EQ(header.physX, 11811u);
  EXPECT_EQ(header.physY, 11811u);
  EXPECT_EQ(header.physUnit, 1);
  ToolRun info = RunTool({"info", "--json", png});
  EXPECT_EQ(JsonField(info.out, "xResolution"), "300");
  EXPECT_EQ(JsonField(info.out, "yResolution"), "300");
}

// Under --strict, written files against the plain writer's vector files: the
// same bytes on both targets, and natively pngcheck and libpng accept them.
TEST(Encode, UnderStrictWritesThePlainWritersVectorFilesExactly) {
  for (const char* name : {"basn0g08.pgm", "basn2c08.ppm", "f02n2c08.ppm"}) {
    const std::string source = DataPath(std::string("vectors/png/") + name);
    const std::string expected = DataPath("vectors/png/" + Stem(name) + ".png");
    const std::string written = ScratchFile(Stem(name) + ".png");
    ToolRun run = RunTool({"encode", "--strict", source, written});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(ReadFileBytes(written), ReadFileBytes(expected)) << name;
    if (const std::string pngcheck = FindProgram("pngcheck"); !pngcheck.empty()) {
      ToolRun check = RunProgram(pngcheck, {"-q", written});
      EXPECT_EQ(check.exitCode, 0) << check.out;
    }
    if (LibpngAvailable()) {
      std::optional<SampleImage> image = DecodeWithLibpng(written);
      ASSERT_TRUE(image);
      std::optional<SampleImage> original = ParseToolNetpbm(ReadFileBytes(source));
      ASSERT_TRUE(original);
      EXPECT_TRUE(*image == *original) << name;
    }
  }
}

TEST(Encode, StandardInputAndOutputCarryTheSameBytesAsFiles) {
  const std::string in = DataPath("vectors/png/basn2c08.ppm");
  ToolRun piped = RunTool({"encode", "--strict", "-", "-"}, in);
  ASSERT_EQ(piped.exitCode, 0) << piped.err;
  EXPECT_EQ(Bytes(piped.out), ReadFileBytes(DataPath("vectors/png/basn2c08.png")));
  const std::string written = ScratchFile("written.png");
  ASSERT_EQ(RunTool({"encode", in, written}).exitCode, 0);
  ToolRun plain = RunTool({"encode", "-"}, in);
  EXPECT_EQ(Bytes(plain.out), ReadFileBytes(written)) << "without --strict too";
}

// An input that encode must refuse, with a part of the message that has to appear. Only a part is
// compared, so the rest of the wording may change.
struct RefusedInput {
  const char* name;
  std::string netpbm;
  std::vector<std::string> options;
  std::string words;
};

class EncodeRefusal : public ::testing::TestWithParam<RefusedInput> {};

// Each input is tried against a new destination and an existing one, because the two can fail
// differently: one could leave a stray file, the other could lose the old content.
TEST_P(EncodeRefusal, SaysWhyAndLeavesNoFileBehind) {
  const RefusedInput& c = GetParam();
  const std::string dir = FilesDir(), in = dir + "/in.pnm", png = dir + "/out.png", kept = dir + "/kept.png";
  WriteFileBytes(in, Bytes(c.netpbm));
  WriteFileBytes(kept, Bytes("an older file"));
  for (const std::string& dest : {png, kept}) {
    std::vector<std::string> arguments = {"encode"};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    arguments.insert(arguments.end(), {in, dest});
    ToolRun run = RunTool(arguments);
    EXPECT_EQ(run.exitCode, 1);
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix:
    // the message must name the input, not the destination.
    EXPECT_EQ(run.err.rfind("qelpng: " + in + ": ", 0), 0u) << run.err;
    EXPECT_NE(run.err.find(c.words), std::string::npos) << run.err;
  }
  EXPECT_FALSE(std::filesystem::exists(png));
  EXPECT_EQ(ReadFileBytes(kept), Bytes("an older file"));
  // The two entries are in.pnm and kept.png; a temporary file left by either run would make three.
  EXPECT_EQ(FileCount(dir), 2u);
}

// Red counts to 255 and green takes the carry, so all 300 pixels differ: pixel 255 is 255 0 0,
// pixel 256 is 0 1 0 and pixel 299 is 43 1 0. That is more than the 256 entries a PNG palette can
// hold.
std::string ManyColours() {
  std::string ppm = "P3 300 1 255";
  for (int i = 0; i < 300; ++i) ppm += " " + std::to_string(i % 256) + " " + std::to_string(i / 256) + " 0";
  return ppm;
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, EncodeRefusal,
    ::testing::Values(
        RefusedInput{"AlphaUnderStrict", "P7\nWIDTH 1\nHEIGHT 1\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\nabcd",
                     {"--strict"}, "alpha channel, which the plain writer does not write; without --strict it is written"},
        RefusedInput{"SixteenBitsUnderStrict", std::string("P5 1 1 65535\n\x12\x34"), {"--strict"},
                     "more than 8 bits (maxval 65535), which the plain writer does not write; without --strict it is written"},
        RefusedInput{"AlphaInAPalette", "P7\nWIDTH 1\nHEIGHT 1\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\nabcd",
                     {"--palette"}, "leave out --palette"},
        RefusedInput{"TooManyColoursForAPalette", ManyColours(), {"--palette"}, "more than 256 colours"},
        RefusedInput{"Truncated", "P6 4 4 255\nabc", {}, "ends before its last row"},
        RefusedInput{"NotNetpbm", "\x89PNG\r\n\x1a\n", {}, "not a Netpbm image"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Errors, AMissingFileIsOneLineInTheSystemsWordsWithTheDriversCode) {
  const std::string missing = ScratchFile("missing.png");
  ToolRun run = RunTool({"decode", missing, ScratchFile("out.pam")});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.err, "qelpng: " + missing + ": No such file or directory (-4515)\n");
  EXPECT_EQ(run.out, "");
}

TEST(Errors, ABatchGoesOnAfterAFailureAndSaysSo) {
  const std::string outDir = TestFolder("files"), missing = outDir + "/nothing.png";
  ToolRun run = RunTool({"decode", "--out-dir", outDir, DataPath("pngsuite/basn0g08.png"), missing,
                         DataPath("pngsuite/basn2c08.png"), DataPath("pngsuite/basn0g01.png")});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.err, "qelpng: " + missing + ": No such file or directory (-4515)\n");
  EXPECT_NE(run.out.find("3 of 4 images converted, 1 failed"), std::string::npos) << run.out;
  // The plainest kind for each: PGM, PPM and PBM.
  for (const char* name : {"basn0g08.pgm", "basn2c08.ppm", "basn0g01.pbm"})
    EXPECT_TRUE(std::filesystem::exists(outDir + "/" + name)) << name;
}

// Both sources would become basn0g08.pam. The copy under that name is really a colour image, so
// the single channel found at the end shows that the first, grey result survived and the second
// was refused.
TEST(Errors, TwoSourcesOfOneNameDoNotOverwriteEachOther) {
  const std::string outDir = TestFolder("files");
  const std::string copy = outDir + "/sub/basn0g08.png";
  std::filesystem::create_directories(outDir + "/sub");
  std::filesystem::copy_file(DataPath("pngsuite/basn2c08.png"), copy);
  ToolRun run = RunTool({"decode", "--type", "pam", "--out-dir", outDir + "/out", DataPath("pngsuite/basn0g08.png"), copy});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.err.rfind("qelpng: " + copy + ": another image of this batch was written to ", 0), 0u) << run.err;
  EXPECT_EQ(ReadToolImage(outDir + "/out/basn0g08.pam").channels, 1u);
}

std::vector<uint8_t> CompressWithZlib(const std::vector<uint8_t>& data, int level) {
  // compressBound gives the largest size the result can have; compress2 then replaces it with the
  // real length, to which the buffer is cut.
  uLongf size = compressBound(static_cast<uLong>(data.size()));
  std::vector<uint8_t> out(size);
  EXPECT_EQ(compress2(out.data(), &size, data.data(), static_cast<uLong>(data.size()), level), Z_OK);
  out.resize(size);
  return out;
}

std::vector<uint8_t> UncompressWithZlib(const std::vector<uint8_t>& stream, size_t size) {
  // One byte more than expected, so that output one byte too long still fits and is seen as a
  // difference. It also gives empty data a buffer that is not empty.
  std::vector<uint8_t> out(size + 1);
  uLongf got = static_cast<uLongf>(out.size());
  EXPECT_EQ(uncompress(out.data(), &got, stream.data(), static_cast<uLong>(stream.size())), Z_OK);
  out.resize(got);
  return out;
}

// Text-like and noisy data of more than one engine buffer, and a photograph.
std::vector<std::vector<uint8_t>> ZlibInputs() {
  std::vector<uint8_t> mixed;
  uint32_t seed = 12345;
  // Alternates 1500 bytes of repeating text with 1500 of noise, so the data both compresses well
  // and hardly at all. The fixed seed gives the same bytes in every run, and the noise takes the
  // top byte because the low bits of such a generator repeat quickly.
  for (int i = 0; i < 200000; ++i) {
    seed = seed * 1103515245 + 12345;
    mixed.push_back(i % 3000 < 1500 ? static_cast<uint8_t>("the quick brown fox "[i % 20]) : static_cast<uint8_t>(seed >> 24));
  }
  // The order matters: the damage test picks the mixed data by its index, 2. The photograph is
  // already compressed, so it barely shrinks.
  return {{}, Bytes("a"), mixed, ReadFileBytes(DataPath("kodak/kodim01.png"))};
}

// zlib is the independent judge here: inflating with the tool itself would not notice an error
// that both directions share.
TEST(Zlib, DeflatedFilesInflateWithZlib) {
  const std::string dir = FilesDir();
  for (const std::vector<uint8_t>& data : ZlibInputs()) {
    WriteFileBytes(dir + "/in", data);
    ToolRun run = RunTool({"deflate", dir + "/in", dir + "/out.z"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(UncompressWithZlib(ReadFileBytes(dir + "/out.z"), data.size()), data) << data.size();
  }
}

TEST(Zlib, ZlibStreamsInflateThroughStandardInputAndOutput) {
  const std::string dir = FilesDir();
  for (const std::vector<uint8_t>& data : ZlibInputs())
    for (int level : {0, 1, 9}) {
      WriteFileBytes(dir + "/in.z", CompressWithZlib(data, level));
      // Without file names the command reads standard input and writes to standard output.
      ToolRun run = RunTool({"inflate"}, dir + "/in.z");
      ASSERT_EQ(run.exitCode, 0) << run.err;
      EXPECT_EQ(Bytes(run.out), data) << data.size() << " at level " << level;
    }
}

TEST(Zlib, DamagedAndCutStreamsAreRefusedWithoutAnOutputFile) {
  const std::string dir = FilesDir();
  std::vector<uint8_t> stream = CompressWithZlib(ZlibInputs()[2], 6);
  // Half the stream keeps a valid header and start, so the fault shows only after some data may
  // already have been inflated. The output file must be absent even then.
  std::vector<uint8_t> cut(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(stream.size() / 2));
  std::vector<uint8_t> damaged = stream;
  // The first byte holds the compression method in its low four bits: 78 becomes 87, and method 7
  // is not deflate, which is 8.
  damaged[0] ^= 0xFF;  // not a zlib header any more
  for (const auto& [name, bytes, words] : {std::tuple{"cut", cut, "ends before its last block"},
                                           std::tuple{"damaged", damaged, "damaged"}}) {
    WriteFileBytes(dir + "/" + name + ".z", bytes);
    ToolRun run = RunTool({"inflate", dir + "/" + name + ".z", dir + "/" + name + ".out"});
    EXPECT_EQ(run.exitCode, 1) << name;
    EXPECT_NE(run.err.find(words), std::string::npos) << run.err;
    EXPECT_FALSE(std::filesystem::exists(dir + "/" + name + ".out")) << name;
  }
}

// The name must open the output, while the six lines may come in any order. Their column spacing
// is compared too.
TEST(Formats, ListsTheDriversNameAndItsSixWriteSubformats) {
  ToolRun run = RunTool({"formats"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out.rfind("Portable Network Graphics Format (*.PNG)\n", 0), 0u) << run.out;
  for (const char* line : {"Binary           bits 1, photometric 1, samples 1",
                           "4 bit Gray       bits 4, photometric 1, samples 1",
                           "8 bit Gray       bits 8, photometric 1, samples 1",
                           "4 bit Palette    bits 4, photometric 3, samples 1",
                           "8 bit Palette    bits 8, photometric 3, samples 1",
                           "24 bit Color     bits 8, photometric 2, samples 3"})
    EXPECT_NE(run.out.find(line), std::string::npos) << line << "\n" << run.out;
}

// The input file exists, so the message can only be about the driver, and it names the driver in
// place of a file.
TEST(Errors, ADriverThatCannotBeLoadedIsNamed) {
  ToolRun run = RunTool({"--driver", "no-such-driver", "info", DataPath("pngsuite/basn0g08.png")});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.err, "qelpng: driver no-such-driver: the driver library cannot be loaded (-4480)\n");
}

// Wrong usage exits with 2, apart from the 1 of a file that failed, so callers can tell the two
// cases apart.
class UsageMistake : public ::testing::TestWithParam<std::vector<std::string>> {};

// One line that says what is wrong, one that points to --help, and nothing on
// standard output.
TEST_P(UsageMistake, IsTwoLinesEndingInAPointerToHelpAndExitsTwo) {
  ToolRun run = RunTool(GetParam());
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err.rfind("qelpng: ", 0), 0u) << run.err;
  const std::string hint = "\nTry 'qelpng --help' for more information.\n";
  ASSERT_GT(run.err.size(), hint.size());
  EXPECT_EQ(run.err.substr(run.err.size() - hint.size()), hint) << run.err;
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 2) << run.err;
}

INSTANTIATE_TEST_SUITE_P(Mistakes, UsageMistake,
                         ::testing::Values(std::vector<std::string>{}, std::vector<std::string>{"paint"},
                                           std::vector<std::string>{"decode", "--out-dir", "o"},
                                           std::vector<std::string>{"decode", "a.png", "b.gif"},
                                           std::vector<std::string>{"encode", "--dpi", "x", "a", "b"},
                                           std::vector<std::string>{"encode", "a.pam", "b.png", "c.png"},
                                           std::vector<std::string>{"decode", "--alpha", "a.png", "b.ppm"},
                                           std::vector<std::string>{"decode", "--alpha", "--strict", "a.png"}));

// Help that was asked for goes to standard output with status 0, while the same usage text after a
// mistake goes to standard error.
TEST(Usage, HelpAndVersionAnswerOnStandardOutput) {
  ToolRun help = RunTool({"--help"});
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_EQ(help.out.rfind("usage: qelpng", 0), 0u);
  ToolRun version = RunTool({"--version"});
  EXPECT_EQ(version.exitCode, 0);
  EXPECT_EQ(version.out, "qelpng 1.0.0\n");
}

}  // namespace
}  // namespace tool_testing
