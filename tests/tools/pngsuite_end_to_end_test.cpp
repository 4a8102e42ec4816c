// PngSuite through the tool under --strict, which asks the driver for
// nothing: every file the plain driver accepts decodes to libpng's samples
// (natively compared with libpng itself, under Wine with the reference list
// that the native run keeps checked), every refused file is named with the
// plain driver's code, and encoding what was decoded gives it back; the
// Kodak photographs the same way without --strict. Whole folders go through
// one batch call, so that Wine starts few processes.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "tests/common/test_support.h"
#include "tests/tools/run_tool.h"
#include "tests/tools/suite_runs.h"

namespace tool_testing {
namespace {

using testing_support::DataPath;

// Runs the tool over whole folders of PNG files and compares its output with the reference list,
// and with libpng where that is built in. The list says which files are accepted, with which code
// the others fail, and the size and sample hash of each picture, so one test checks it against
// libpng. The decode tests compare output files with those entries, and the round trips feed
// decoded files to encode and check the result. Names are relative to the data folder: Paths makes
// them full, and Stem gives the base of an output name.
std::vector<std::string> Paths(const std::vector<std::string>& names) {
  std::vector<std::string> paths;
  for (const std::string& name : names) paths.push_back(DataPath(name));
  return paths;
}

// Puts the command and its options first and the files after them; head is a copy, so the caller's
// list is untouched.
std::vector<std::string> BatchArguments(std::vector<std::string> head, const std::vector<std::string>& sources) {
  head.insert(head.end(), sources.begin(), sources.end());
  return head;
}

TEST(ReferenceList, AgreesWithLibpngForEveryFile) {
  if (!LibpngAvailable()) GTEST_SKIP() << "libpng is checked in the native run; this build compares with the list";
  std::vector<std::string> names = DataPngs("pngsuite");
  for (const std::string& name : DataPngs("kodak")) names.push_back(name);
  std::map<std::string, ReferenceEntry> entries = References();
  // With equal counts and every name found below, the list has neither a missing nor a surplus
  // line.
  ASSERT_EQ(entries.size(), names.size()) << "every PngSuite and Kodak file has a line in " << ReferenceListPath();
  for (const std::string& name : names) {
    ASSERT_TRUE(entries.count(name)) << name;
    ReferenceEntry& entry = entries[name];
    // A refused file has no picture to compare; its code is checked by the decoding tests.
    if (!entry.accepted) continue;
    std::optional<SampleImage> image = DecodeWithLibpng(DataPath(name));
    ASSERT_TRUE(image) << name << ": libpng refuses a file the list says the driver reads";
    // Starting from a copy keeps the fields that libpng cannot supply, such as the code.
    ReferenceEntry fromLibpng = entry;
    fromLibpng.width = image->width;
    fromLibpng.height = image->height;
    fromLibpng.channels = image->channels;
    fromLibpng.maxval = image->maxval;
    fromLibpng.hash = SampleHash(*image);
    // With this variable set the test renews the list instead of checking it. The entry is a
    // reference into the map, so the assignment changes what is written after the loop.
    if (std::getenv("QEL_WRITE_TOOL_REFERENCE")) {
      entry = fromLibpng;
      continue;
    }
    EXPECT_EQ(entry.width, fromLibpng.width) << name;
    EXPECT_EQ(entry.height, fromLibpng.height) << name;
    EXPECT_EQ(entry.channels, fromLibpng.channels) << name;
    EXPECT_EQ(entry.maxval, fromLibpng.maxval) << name;
    EXPECT_EQ(entry.hash, fromLibpng.hash) << name << ": the list no longer matches libpng";
  }
  // A failed ASSERT leaves the test earlier, so a list with missing names or unreadable files is
  // not written.
  if (std::getenv("QEL_WRITE_TOOL_REFERENCE")) WriteReferenceList(ReferenceListPath(), entries);
}

// The tool's image against the reference: libpng itself where it is built in,
// and always the list.
void ExpectReferencePicture(const std::string& name, const SampleImage& decoded) {
  // at throws for a name that is not listed, where operator[] on a map would add an empty entry.
  const ReferenceEntry& entry = References().at(name);
  // The conversion comes before the comparisons, because channels, maxval and hash are compared
  // directly.
  SampleImage image = InReferenceForm(decoded, entry.channels);
  EXPECT_EQ(image.width, entry.width) << name;
  EXPECT_EQ(image.height, entry.height) << name;
  EXPECT_EQ(image.channels, entry.channels) << name;
  EXPECT_EQ(image.maxval, entry.maxval) << name;
  EXPECT_EQ(SampleHash(image), entry.hash) << name << ": samples differ from libpng's";
  if (LibpngAvailable()) {
    std::optional<SampleImage> reference = DecodeWithLibpng(DataPath(name));
    // Guards the dereference below. In a helper like this, ASSERT returns from the helper only,
    // and the calling test goes on.
    ASSERT_TRUE(reference) << name;
    EXPECT_TRUE(image == *reference) << name << ": samples differ from libpng's";
  }
}

TEST(PngSuiteUnderStrict, AcceptedFilesDecodeToLibpngsSamplesAndRefusedOnesNameThePlainDriversCode) {
  const std::vector<std::string> names = DataPngs("pngsuite");
  const std::string outDir = TestFolder("out");
  ToolRun run = RunTool(BatchArguments({"decode", "--strict", "--type", "pam", "--out-dir", outDir}, Paths(names)));
  size_t accepted = 0;
  for (const std::string& name : names) {
    const ReferenceEntry& entry = References().at(name);
    const std::string output = outDir + "/" + Stem(name) + ".pam";
    if (entry.accepted) {
      ++accepted;
      ASSERT_TRUE(std::filesystem::exists(output)) << name << " was not decoded:\n" << run.err;
      ExpectReferencePicture(name, ReadToolImage(output));
    } else {
      EXPECT_TRUE(StderrNamesFailure(run.err, DataPath(name), entry.code)) << name << " " << entry.code << "\n" << run.err;
      EXPECT_FALSE(std::filesystem::exists(output)) << name << " was refused but left a file";
    }
  }
  EXPECT_EQ(run.exitCode, 1) << "some files are refused";
  EXPECT_NE(run.out.find(std::to_string(accepted) + " of " + std::to_string(names.size()) + " images converted, " +
                         std::to_string(names.size() - accepted) + " failed"),
            std::string::npos)
      << run.out;
}

TEST(PngSuiteUnderStrict, EncodingTheDecodedImagesGivesThemBack) {
  std::vector<std::string> names;
  for (const std::string& name : DataPngs("pngsuite"))
    if (References().at(name).accepted) names.push_back(name);
  const std::string decoded = TestFolder("out");
  const std::string encoded = decoded + "/png", again = decoded + "/again";
  ASSERT_EQ(RunTool(BatchArguments({"decode", "--strict", "--type", "pam", "--out-dir", decoded}, Paths(names))).exitCode, 0);
  std::vector<std::string> pams;
  for (const std::string& name : names) pams.push_back(decoded + "/" + Stem(name) + ".pam");
  ToolRun encode = RunTool(BatchArguments({"encode", "--strict", "--out-dir", encoded}, pams));
  ASSERT_EQ(encode.exitCode, 0) << encode.err;
  std::vector<std::string> pngs;
  for (const std::string& name : names) pngs.push_back(encoded + "/" + Stem(name) + ".png");
  ToolRun decodeAgain = RunTool(BatchArguments({"decode", "--strict", "--type", "pam", "--out-dir", again}, pngs));
  ASSERT_EQ(decodeAgain.exitCode, 0) << decodeAgain.err;
  for (const std::string& name : names) {
    const std::string stem = Stem(name);
    EXPECT_EQ(testing_support::ReadFileBytes(again + "/" + stem + ".pam"),
              testing_support::ReadFileBytes(decoded + "/" + stem + ".pam"))
        << name;
    // libpng reads every written file as the same picture.
    if (LibpngAvailable()) {
      std::optional<SampleImage> written = DecodeWithLibpng(encoded + "/" + stem + ".png");
      ASSERT_TRUE(written) << name << ": libpng refuses the written file";
      SampleImage original = ReadToolImage(decoded + "/" + stem + ".pam");
      EXPECT_TRUE(InReferenceForm(*written, original.channels) == InReferenceForm(original, written->channels)) << name;
    }
  }
  const std::string pngcheck = FindProgram("pngcheck");
  if (!pngcheck.empty()) {
    ToolRun check = RunProgram(pngcheck, BatchArguments({"-q"}, pngs));
    EXPECT_EQ(check.exitCode, 0) << check.out << check.err;
  }
}

struct RefusedFile {
  const char* name;
  int32_t code;
  bool readWithoutStrict;  // refused only because --strict asked for the plain driver
};

class RefusedUnderStrict : public ::testing::TestWithParam<RefusedFile> {};

TEST_P(RefusedUnderStrict, ExitsOneWithThePlainDriversCodeAndLeavesNoFile) {
  const std::string source = DataPath(std::string("pngsuite/") + GetParam().name);
  const std::string dest = testing_support::ScratchFile("out.pam");
  ToolRun run = RunTool({"decode", "--strict", source, dest});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_TRUE(StderrNamesFailure(run.err, source, GetParam().code)) << run.err;
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  EXPECT_EQ(run.err.find("; without --strict it is read (") != std::string::npos, GetParam().readWithoutStrict)
      << run.err;
  EXPECT_FALSE(std::filesystem::exists(dest));
  EXPECT_EQ(References().at(std::string("pngsuite/") + GetParam().name).code, GetParam().code);
  // Without --strict the tool asks for every PNG: what the plain driver
  // refuses for its interlace or depth is read.
  ToolRun all = RunTool({"decode", source, dest});
  EXPECT_EQ(all.exitCode, GetParam().readWithoutStrict ? 0 : 1) << all.err;
}

INSTANTIATE_TEST_SUITE_P(OnePerCode, RefusedUnderStrict,
                         ::testing::Values(RefusedFile{"basn0g16.png", -15001, true},
                                           RefusedFile{"basn0g02.png", -15001, true},
                                           RefusedFile{"basi0g08.png", -4453, true},
                                           RefusedFile{"xs1n0g01.png", -4453, false},
                                           RefusedFile{"xc9n2c08.png", -4453, false},
                                           RefusedFile{"xdtn0g01.png", -4415, false}),
                         [](const auto& info) { return Stem(info.param.name); });

TEST(KodakPhotographs, ConvertInOneBatchCallAndBack) {
  const std::vector<std::string> names = DataPngs("kodak");
  // The count is fixed because the expected texts below spell out 24 and 25.
  ASSERT_EQ(names.size(), 24u);
  const std::string ppmDir = TestFolder("out");
  const std::string pngDir = ppmDir + "/png";
  ToolRun decode = RunTool(BatchArguments({"decode", "--type", "ppm", "--out-dir", ppmDir}, Paths(names)));
  ASSERT_EQ(decode.exitCode, 0) << decode.err;
  EXPECT_NE(decode.out.find("24 images converted"), std::string::npos) << decode.out;
  // 24 images give 25 lines, which leaves one for the summary.
  EXPECT_EQ(std::count(decode.out.begin(), decode.out.end(), '\n'), 25) << decode.out;
  std::vector<std::string> ppms;
  for (const std::string& name : names) {
    ppms.push_back(ppmDir + "/" + Stem(name) + ".ppm");
    // The path just added is read back here, and the same list then feeds the encoder.
    ExpectReferencePicture(name, ReadToolImage(ppms.back()));
  }

  ToolRun encode = RunTool(BatchArguments({"encode", "--out-dir", pngDir}, ppms));
  ASSERT_EQ(encode.exitCode, 0) << encode.err;
  for (const std::string& name : names) {
    const std::string written = pngDir + "/" + Stem(name) + ".png";
    if (LibpngAvailable()) {
      std::optional<SampleImage> back = DecodeWithLibpng(written);
      ASSERT_TRUE(back) << written;
      // The entry's hash belongs to the original photograph, so a match shows that the samples
      // survived both the PPM and the new PNG.
      EXPECT_EQ(SampleHash(*back), References().at(name).hash) << written;
    }
  }
}

}  // namespace
}  // namespace tool_testing
