// decode over PngSuite and the Kodak photographs as a user runs it: every file
// that netpbm reads gives the bytes pngtopnm writes, and with --alpha those
// pngtopam -alphapam writes (natively compared with netpbm itself, under Wine
// with the list that the native run keeps checked); every file netpbm refuses
// is refused with its code and leaves no file. Whole folders go through one
// batch call, so that Wine starts few processes; a few files go through the
// one-image path to standard output as well.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "tests/common/test_support.h"
#include "tests/tools/netpbm_reference.h"
#include "tests/tools/run_tool.h"
#include "tests/tools/suite_runs.h"

namespace tool_testing {
namespace {

using testing_support::DataPath;
using testing_support::ReadFileBytes;

const NetpbmList& Listed() { return NetpbmReferences(); }

// PngSuite in both modes, the photographs (RGB without alpha) without --alpha.
std::vector<std::string> FilesOf(NetpbmMode mode) {
  std::vector<std::string> names = DataPngs("pngsuite");
  if (mode == NetpbmMode::kPnm)
    for (const std::string& name : DataPngs("kodak")) names.push_back(name);
  return names;
}

std::vector<std::string> DecodeArguments(NetpbmMode mode) {
  std::vector<std::string> arguments = {"decode"};
  if (mode == NetpbmMode::kPam) arguments.push_back("--alpha");
  return arguments;
}

// The code at the end of the tool's one line on standard error.
int32_t CodeOf(const std::string& err) {
  const size_t open = err.rfind('(');
  return open == std::string::npos ? 0 : std::atoi(err.c_str() + open + 1);
}

// Where the outputs differ first, for a failure message.
std::string FirstDifference(const std::vector<uint8_t>& ours, const std::vector<uint8_t>& theirs) {
  size_t at = 0;
  while (at < ours.size() && at < theirs.size() && ours[at] == theirs[at]) ++at;
  return "the tool's " + std::to_string(ours.size()) + " bytes and netpbm's " + std::to_string(theirs.size()) +
         " differ first at byte " + std::to_string(at);
}

TEST(NetpbmList, AgreesWithNetpbmForEveryFile) {
  if (!NetpbmAvailable()) GTEST_SKIP() << "netpbm is compared with in the native run; this build reads the list";
  const bool writing = std::getenv("QEL_WRITE_TOOL_REFERENCE") != nullptr;
  NetpbmList entries = ReadNetpbmList(NetpbmListPath());
  size_t expected = 0;
  for (NetpbmMode mode : {NetpbmMode::kPnm, NetpbmMode::kPam}) {
    for (const std::string& name : FilesOf(mode)) {
      ++expected;
      const std::string key = NetpbmKey(name, mode);
      std::optional<std::vector<uint8_t>> bytes = NetpbmDecoding(DataPath(name), mode);
      NetpbmEntry fromNetpbm;
      fromNetpbm.accepted = bytes.has_value();
      if (bytes) {
        fromNetpbm.size = bytes->size();
        fromNetpbm.hash = BytesHash(*bytes);
      }
      if (writing) {
        if (!fromNetpbm.accepted) {
          // What netpbm refuses the tool refuses: the list keeps its code.
          std::vector<std::string> arguments = DecodeArguments(mode);
          arguments.push_back(DataPath(name));
          fromNetpbm.code = CodeOf(RunTool(arguments).err);
        }
        entries[key] = fromNetpbm;
        continue;
      }
      ASSERT_TRUE(entries.count(key)) << key << " has no line in " << NetpbmListPath();
      const NetpbmEntry& entry = entries.at(key);
      EXPECT_EQ(entry.accepted, fromNetpbm.accepted) << key;
      EXPECT_EQ(entry.size, fromNetpbm.size) << key;
      EXPECT_EQ(entry.hash, fromNetpbm.hash) << key << ": the list no longer matches netpbm";
    }
  }
  if (writing) WriteNetpbmList(NetpbmListPath(), entries);
  EXPECT_EQ(entries.size(), expected) << "a line for each file in each mode, and no more";
}

std::string OutputOf(const std::string& dir, const std::string& name, NetpbmMode mode) {
  const std::vector<const char*> extensions =
      mode == NetpbmMode::kPam ? std::vector<const char*>{".pam"} : std::vector<const char*>{".pbm", ".pgm", ".ppm"};
  for (const char* extension : extensions) {
    const std::string path = dir + "/" + Stem(name) + extension;
    if (std::filesystem::exists(path)) return path;
  }
  return "";
}

void ExpectNetpbmsBytes(const std::string& name, NetpbmMode mode, const std::vector<uint8_t>& ours) {
  const NetpbmEntry& entry = Listed().at(NetpbmKey(name, mode));
  EXPECT_EQ(ours.size(), entry.size) << name;
  EXPECT_EQ(BytesHash(ours), entry.hash) << name << " " << ModeName(mode) << ": not the bytes netpbm writes";
  if (BytesHash(ours) != entry.hash && NetpbmAvailable())
    ADD_FAILURE() << name << ": " << FirstDifference(ours, NetpbmDecoding(DataPath(name), mode).value_or(std::vector<uint8_t>{}));
}

class EveryFile : public ::testing::TestWithParam<NetpbmMode> {};

TEST_P(EveryFile, DecodesAsNetpbmWritesItOrIsRefusedWithItsCode) {
  const NetpbmMode mode = GetParam();
  const std::vector<std::string> names = FilesOf(mode);
  const std::string outDir = TestFolder("out");
  std::vector<std::string> arguments = DecodeArguments(mode);
  arguments.insert(arguments.end(), {"--out-dir", outDir});
  for (const std::string& name : names) arguments.push_back(DataPath(name));
  ToolRun run = RunTool(arguments);
  size_t accepted = 0;
  for (const std::string& name : names) {
    const NetpbmEntry& entry = Listed().at(NetpbmKey(name, mode));
    const std::string output = OutputOf(outDir, name, mode);
    if (entry.accepted) {
      ++accepted;
      ASSERT_FALSE(output.empty()) << name << " was not decoded:\n" << run.err;
      ExpectNetpbmsBytes(name, mode, ReadFileBytes(output));
    } else {
      EXPECT_TRUE(StderrNamesFailure(run.err, DataPath(name), entry.code)) << name << " " << entry.code << "\n" << run.err;
      EXPECT_EQ(output, "") << name << " was refused but left a file";
    }
  }
  EXPECT_GT(accepted, names.size() * 9 / 10);
  EXPECT_EQ(run.exitCode, 1) << "the x files are refused";
  EXPECT_NE(run.out.find(std::to_string(accepted) + " of " + std::to_string(names.size()) + " images converted"),
            std::string::npos)
      << run.out;
}

// One image at a time, to standard output: interlaced, 2- and 16-bit, tRNS,
// palettes, alpha.
TEST_P(EveryFile, GoesToStandardOutputAsNetpbmWritesIt) {
  const NetpbmMode mode = GetParam();
  for (const char* file : {"basi0g16.png", "basn0g02.png", "basi3p02.png", "tbbn0g04.png", "tbrn2c08.png",
                           "basi6a16.png", "basn4a08.png", "basn0g01.png"}) {
    const std::string name = std::string("pngsuite/") + file;
    std::vector<std::string> arguments = DecodeArguments(mode);
    arguments.push_back(DataPath(name));
    ToolRun run = RunTool(arguments);
    ASSERT_EQ(run.exitCode, 0) << name << ": " << run.err;
    ExpectNetpbmsBytes(name, mode, std::vector<uint8_t>(run.out.begin(), run.out.end()));
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, EveryFile, ::testing::Values(NetpbmMode::kPnm, NetpbmMode::kPam),
                         [](const auto& info) { return info.param == NetpbmMode::kPnm ? "Pngtopnm" : "PngtopamAlphapam"; });

}  // namespace
}  // namespace tool_testing
