// Damaged files through the tool, as a user meets them: copies of files of
// several kinds (8- and 16-bit, interlaced, palette, tRNS, alpha, image data
// in many IDAT chunks) with one byte changed at many places and cut at many
// lengths, decoded with and without --alpha. No decode ends in success with
// pixels other than the file's, and a failed decode leaves no output. Each
// mode's copies go through a few batch calls; an image of several blocks that
// fails at its very end goes through the one-image path.

#include <gtest/gtest.h>

#include <zlib.h>

#include <filesystem>

#include "tests/common/test_support.h"
#include "tests/tools/png_files.h"
#include "tests/tools/run_tool.h"
#include "tests/tools/suite_runs.h"

namespace tool_testing {
namespace {

using testing_support::DataPath;
using testing_support::ReadFileBytes;
using testing_support::WriteFileBytes;

using Bytes = std::vector<uint8_t>;

constexpr const char* kFiles[] = {"basn2c08", "basi0g16", "basn3p04", "tbrn2c08", "oi9n2c16", "basi6a08", "basn0g01"};

struct DamagedCopy {
  std::string stem;      // the copy's name without folder and extension
  std::string original;  // the stem of the file it was made from
};

std::string Padded(size_t value) {
  std::string text = std::to_string(value);
  return std::string(text.size() < 5 ? 5 - text.size() : 0, '0') + text;
}

// Every byte after the signature changed (each to another value) in files of
// up to 400 bytes, about 300 places spread over larger ones; cuts at about
// 120 lengths from 0 to one byte short of the whole.
std::vector<DamagedCopy> MakeCopies(const std::string& dir) {
  std::vector<DamagedCopy> copies;
  for (const char* stem : kFiles) {
    const Bytes file = ReadFileBytes(DataPath(std::string("pngsuite/") + stem + ".png"));
    const size_t changeStep = file.size() <= 400 ? 1 : file.size() / 300;
    for (size_t at = 8; at < file.size(); at += changeStep) {
      Bytes changed = file;
      changed[at] = static_cast<uint8_t>(changed[at] ^ (1 + (at * 37) % 255));
      copies.push_back({std::string(stem) + "-changed-" + Padded(at), stem});
      WriteFileBytes(dir + "/" + copies.back().stem + ".png", changed);
    }
    const size_t cutStep = std::max<size_t>(1, file.size() / 120);
    for (size_t length = 0; length < file.size(); length += cutStep) {
      copies.push_back({std::string(stem) + "-cut-" + Padded(length), stem});
      WriteFileBytes(dir + "/" + copies.back().stem + ".png", Bytes(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(length)));
    }
  }
  return copies;
}

// The output of a stem in a folder: .pam, or the kind pngtopnm chooses.
std::string OutputIn(const std::string& dir, const std::string& stem) {
  for (const char* extension : {".pam", ".pbm", ".pgm", ".ppm"})
    if (std::filesystem::exists(dir + "/" + stem + extension)) return dir + "/" + stem + extension;
  return "";
}

std::vector<std::string> FilesIn(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

class DamagedFiles : public ::testing::TestWithParam<bool> {};

TEST_P(DamagedFiles, NeverDecodeToOtherPixelsAndLeaveNothingWhenRefused) {
  const bool alpha = GetParam();
  const std::string sources = TestFolder("sources"), outDir = TestFolder("out"), good = TestFolder("good");
  const std::vector<DamagedCopy> copies = MakeCopies(sources);
  std::vector<std::string> arguments = {"decode", "--out-dir", outDir};
  if (alpha) arguments.insert(arguments.begin() + 1, "--alpha");
  // What each undamaged file decodes to (the netpbm end-to-end test holds it
  // to pngtopnm's and pngtopam's bytes).
  std::vector<std::string> originals = arguments;
  originals.back() = good;
  for (const char* stem : kFiles) originals.push_back(DataPath(std::string("pngsuite/") + stem + ".png"));
  ASSERT_EQ(RunTool(originals).exitCode, 0);
  // In batches whose command lines Windows takes (at most 32767 characters).
  ToolRun run;
  bool someRefused = false;
  for (size_t next = 0; next < copies.size();) {
    std::vector<std::string> batch = arguments;
    for (size_t length = 0; next < copies.size() && length < 24000; ++next) {
      batch.push_back(sources + "/" + copies[next].stem + ".png");
      length += batch.back().size() + 3;
    }
    const ToolRun part = RunTool(batch);
    ASSERT_TRUE(part.exitCode == 0 || part.exitCode == 1) << part.exitCode << " " << part.err;
    someRefused |= part.exitCode == 1;
    run.err += part.err;
  }
  EXPECT_TRUE(someRefused);

  size_t read = 0, refused = 0;
  for (const DamagedCopy& copy : copies) {
    const std::string output = OutputIn(outDir, copy.stem);
    const std::string source = sources + "/" + copy.stem + ".png";
    const bool failed = run.err.find("qelpng: " + source + ": ") != std::string::npos;
    if (!output.empty()) {
      ++read;
      EXPECT_FALSE(failed) << copy.stem << " failed but left " << output;
      EXPECT_TRUE(ReadFileBytes(output) == ReadFileBytes(OutputIn(good, copy.original)))
          << copy.stem << " decodes as good to pixels that are not the file's";
    } else {
      ++refused;
      EXPECT_TRUE(failed) << copy.stem << " has no output and no failure on standard error\n";
    }
  }
  // Nothing beside the outputs of the copies read: no temporary file left.
  EXPECT_EQ(FilesIn(outDir).size(), read) << "the folder holds files of no decoded copy";
  EXPECT_GT(refused, copies.size() / 2) << "most damage is seen";
  EXPECT_GT(read, 0u) << "damage to chunks the image does not need (text, gamma, IEND) is no failure";
}

INSTANTIATE_TEST_SUITE_P(Modes, DamagedFiles, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "WithAlpha" : "AsPngtopnm"; });

// An image of several of the tool's 4 MiB blocks of rows whose zlib check
// value is wrong: the driver sees it only at the last rows, after the first
// blocks went out; the output is not left, and a file that held the name
// before keeps its bytes.
TEST(DamagedFiles, AnImageThatFailsAtItsEndLeavesNoOutputAndKeepsTheOldFile) {
  const uint32_t width = 1024, height = 2048;
  Bytes rows(size_t{width} * 3 * height);
  for (size_t i = 0; i < rows.size(); ++i) rows[i] = static_cast<uint8_t>((i * 7) ^ (i >> 11));
  Bytes file = MakePng(width, height, 8, 2, {}, rows);
  // The Adler-32 is the IDAT data's last 4 bytes, before its CRC and IEND;
  // the chunk's CRC is made right again, so that only the stream is wrong.
  const size_t idatEnd = file.size() - 12 - 4;
  file[idatEnd - 1] ^= 0x5A;
  uint32_t length = 0;
  for (size_t i = 33; i < 37; ++i) length = length << 8 | file[i];
  const uLong crc = crc32(0, file.data() + 37, static_cast<uInt>(length + 4));
  for (int k = 0; k < 4; ++k) file[idatEnd + static_cast<size_t>(k)] = static_cast<uint8_t>(crc >> (24 - 8 * k));
  const std::string dir = TestFolder("end"), source = dir + "/in.png", dest = dir + "/out.ppm";
  WriteFileBytes(source, file);
  WriteFileBytes(dest, Bytes{'o', 'l', 'd'});
  const ToolRun run = RunTool({"decode", source, dest});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.err, "qelpng: " + source + ": the image data stream is damaged (-1)\n");
  EXPECT_EQ(ReadFileBytes(dest), (Bytes{'o', 'l', 'd'}));
  EXPECT_EQ(FilesIn(dir), (std::vector<std::string>{"in.png", "out.ppm"})) << "no temporary file is left";
}

}  // namespace
}  // namespace tool_testing
