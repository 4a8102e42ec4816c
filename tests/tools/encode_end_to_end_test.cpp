// encode as a user runs it, without --strict: every row filter and every
// level the writer is asked for, read back by zlib (the filter bytes), by the
// tool and natively by libpng, pngcheck and pngtopam; and PngSuite's images
// at every depth, with alpha and 16-bit ones, decoded, encoded and decoded
// again to the same file (pngtopam -alphapam reading what was written
// natively). Whole folders go through one batch call each.

#include <gtest/gtest.h>

#include <filesystem>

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
using testing_support::WriteFileBytes;

using Bytes = std::vector<uint8_t>;

// An RGB image whose rows differ, so that each filter gives other bytes.
Bytes TestPpm(uint32_t width, uint32_t height) {
  const std::string header = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
  Bytes file(header.begin(), header.end());
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x)
      for (uint32_t c = 0; c < 3; ++c) file.push_back(static_cast<uint8_t>((x * (c + 1) * 7 + y * y * 3 + ((x * y) >> 3)) & 0xFF));
  return file;
}

// The filter type byte of each row of the image data.
std::vector<uint8_t> FilterBytes(const Bytes& png, size_t rowBytes, uint32_t height) {
  const Bytes data = InflatedImageData(png);
  std::vector<uint8_t> filters;
  for (uint32_t y = 0; y < height && (rowBytes + 1) * y < data.size(); ++y) filters.push_back(data[(rowBytes + 1) * y]);
  return filters;
}

void ExpectAcceptedByLibpngAndPngcheck(const std::string& png, const Bytes& ppm) {
  if (const std::string pngcheck = FindProgram("pngcheck"); !pngcheck.empty()) {
    ToolRun check = RunProgram(pngcheck, {"-q", png});
    EXPECT_EQ(check.exitCode, 0) << png << ": " << check.out;
  }
  if (LibpngAvailable()) {
    std::optional<SampleImage> read = DecodeWithLibpng(png);
    ASSERT_TRUE(read) << png;
    EXPECT_TRUE(*read == *ParseToolNetpbm(ppm)) << png << ": libpng reads other samples";
  }
}

TEST(Encode, EveryFilterTypeIsOnEveryRowAndReadsBack) {
  const uint32_t width = 61, height = 9;
  const Bytes ppm = TestPpm(width, height);
  const std::string dir = TestFolder("filters"), source = dir + "/in.ppm";
  WriteFileBytes(source, ppm);
  const char* names[] = {"none", "sub", "up", "average", "paeth"};
  for (uint8_t type = 0; type < 5; ++type) {
    const std::string png = dir + "/" + names[type] + ".png";
    ToolRun run = RunTool({"encode", "--filter", names[type], source, png});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(FilterBytes(ReadFileBytes(png), width * 3, height), std::vector<uint8_t>(height, type)) << names[type];
    ToolRun back = RunTool({"decode", png});
    EXPECT_EQ(Bytes(back.out.begin(), back.out.end()), ppm) << names[type];
    ExpectAcceptedByLibpngAndPngcheck(png, ppm);
  }
  // The default: a filter chosen for each row, each one of PNG's five.
  const std::string adaptive = dir + "/adaptive.png";
  ASSERT_EQ(RunTool({"encode", source, adaptive}).exitCode, 0);
  for (uint8_t type : FilterBytes(ReadFileBytes(adaptive), width * 3, height)) EXPECT_LE(type, 4);
  ToolRun explicitly = RunTool({"encode", "--filter", "adaptive", "--level", "6", source});
  EXPECT_EQ(Bytes(explicitly.out.begin(), explicitly.out.end()), ReadFileBytes(adaptive)) << "adaptive at 6 is the default";
}

TEST(Encode, EveryLevelReadsBackAndLevelZeroIsStored) {
  const Bytes ppm = TestPpm(200, 40);
  const std::string dir = TestFolder("levels"), source = dir + "/in.ppm";
  WriteFileBytes(source, ppm);
  for (int level = 0; level <= 9; ++level) {
    const std::string png = dir + "/level" + std::to_string(level) + ".png";
    ToolRun run = RunTool({"encode", "--level", std::to_string(level), source, png});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    ToolRun back = RunTool({"decode", png});
    EXPECT_EQ(Bytes(back.out.begin(), back.out.end()), ppm) << "level " << level;
    ExpectAcceptedByLibpngAndPngcheck(png, ppm);
    const Bytes file = ReadFileBytes(png);
    // After the zlib header, the first block's type: 0 stored at level 0.
    const size_t firstBlock = 8 + 25 + 8 + 2;
    if (level == 0) {
      EXPECT_EQ((file[firstBlock] >> 1) & 3, 0) << "level 0 stores its blocks";
      EXPECT_GT(file.size(), ppm.size()) << "stored rows are no smaller than the image";
    } else {
      EXPECT_LT(file.size(), ppm.size()) << "level " << level << " compresses";
    }
  }
}

// What --strict gives is the plain writer's file; without it the writer is
// asked for filters and a level, and the file is another, of the same picture.
TEST(Encode, WithoutStrictTheFileIsAnotherOfTheSamePicture) {
  const std::string source = DataPath("vectors/png/basn2c08.ppm");
  ToolRun strict = RunTool({"encode", "--strict", source}), plain = RunTool({"encode", source});
  ASSERT_EQ(strict.exitCode, 0);
  ASSERT_EQ(plain.exitCode, 0);
  EXPECT_EQ(Bytes(strict.out.begin(), strict.out.end()), ReadFileBytes(DataPath("vectors/png/basn2c08.png")));
  EXPECT_NE(plain.out, strict.out);
  const std::string png = testing_support::ScratchFile("plain.png");
  WriteFileBytes(png, Bytes(plain.out.begin(), plain.out.end()));
  EXPECT_EQ(RunTool({"decode", png}).out, RunTool({"decode", DataPath("vectors/png/basn2c08.png")}).out);
}

// A PAM file as the tool writes it: its maxval, and its samples as numbers.
struct PamSamples {
  uint32_t maxval = 0;
  std::string header;
  std::vector<uint32_t> samples;
};

PamSamples ReadPam(const Bytes& file) {
  PamSamples pam;
  const std::string text(file.begin(), file.end());
  const size_t end = text.find("ENDHDR\n");
  if (end == std::string::npos) return pam;
  pam.header = text.substr(0, end + 7);
  const size_t at = pam.header.find("MAXVAL ");
  pam.maxval = static_cast<uint32_t>(std::stoul(pam.header.substr(at + 7)));
  const size_t width = pam.maxval > 255 ? 2 : 1;
  for (size_t i = end + 7; i + width <= file.size(); i += width)
    pam.samples.push_back(width == 2 ? (uint32_t{file[i]} << 8 | file[i + 1]) : file[i]);
  return pam;
}

// Grey and alpha below 8 bits (tRNS of a 1-, 2- or 4-bit grey image) has no
// PNG colour type of its own: it comes back at 8 bits, every sample scaled.
void ExpectSamePicture(const std::string& name, const Bytes& first, const Bytes& again) {
  if (first == again) return;
  const PamSamples a = ReadPam(first), b = ReadPam(again);
  ASSERT_LT(a.maxval, 255u) << name << ": decoded again to other bytes";
  ASSERT_EQ(b.maxval, 255u) << name;
  ASSERT_EQ(a.samples.size(), b.samples.size()) << name;
  for (size_t i = 0; i < a.samples.size(); ++i)
    ASSERT_EQ(b.samples[i], (a.samples[i] * 255 + a.maxval / 2) / a.maxval) << name << " sample " << i;
}

class PngSuiteBackAndForth : public ::testing::TestWithParam<NetpbmMode> {};

TEST_P(PngSuiteBackAndForth, DecodedEncodedAndDecodedAgainIsTheSameFile) {
  const NetpbmMode mode = GetParam();
  const bool alpha = mode == NetpbmMode::kPam;
  std::vector<std::string> sources;
  for (const std::string& name : DataPngs("pngsuite"))
    if (NetpbmReferences().at(NetpbmKey(name, mode)).accepted) sources.push_back(DataPath(name));
  const std::string decoded = TestFolder("decoded"), encoded = TestFolder("encoded"), again = TestFolder("again");
  auto decodeArguments = [&](const std::string& outDir) {
    std::vector<std::string> arguments = {"decode", "--out-dir", outDir};
    if (alpha) arguments.insert(arguments.begin() + 1, "--alpha");
    return arguments;
  };
  std::vector<std::string> arguments = decodeArguments(decoded);
  arguments.insert(arguments.end(), sources.begin(), sources.end());
  ASSERT_EQ(RunTool(arguments).exitCode, 0);
  std::vector<std::string> netpbmFiles;
  for (const auto& entry : std::filesystem::directory_iterator(decoded)) netpbmFiles.push_back(entry.path().string());
  std::sort(netpbmFiles.begin(), netpbmFiles.end());
  ASSERT_EQ(netpbmFiles.size(), sources.size());
  arguments = {"encode", "--out-dir", encoded};
  arguments.insert(arguments.end(), netpbmFiles.begin(), netpbmFiles.end());
  ToolRun encode = RunTool(arguments);
  ASSERT_EQ(encode.exitCode, 0) << encode.err;
  std::vector<std::string> pngs;
  for (const std::string& file : netpbmFiles) pngs.push_back(encoded + "/" + Stem(file) + ".png");
  arguments = decodeArguments(again);
  arguments.insert(arguments.end(), pngs.begin(), pngs.end());
  ASSERT_EQ(RunTool(arguments).exitCode, 0);
  for (const std::string& file : netpbmFiles) {
    const std::string name = std::filesystem::path(file).filename().string();
    const Bytes first = ReadFileBytes(file), back = ReadFileBytes(again + "/" + name);
    if (alpha)
      ExpectSamePicture(name, first, back);
    else
      EXPECT_EQ(back, first) << name;
    // Netpbm's reading of the written file is the tool's.
    if (NetpbmAvailable()) {
      EXPECT_EQ(NetpbmDecoding(encoded + "/" + Stem(file) + ".png", mode).value_or(Bytes{}), back) << name;
    }
  }
  if (const std::string pngcheck = FindProgram("pngcheck"); !pngcheck.empty()) {
    std::vector<std::string> check = {"-q"};
    check.insert(check.end(), pngs.begin(), pngs.end());
    ToolRun run = RunProgram(pngcheck, check);
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, PngSuiteBackAndForth, ::testing::Values(NetpbmMode::kPnm, NetpbmMode::kPam),
                         [](const auto& info) { return info.param == NetpbmMode::kPnm ? "Pnm" : "PamWithAlpha"; });

}  // namespace
}  // namespace tool_testing
