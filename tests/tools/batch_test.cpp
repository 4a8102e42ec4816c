// Batches on several workers, as a user runs them: the lines keep the order of
// the sources however the workers finish, a refused image neither stops nor
// changes the others, the earlier of two sources of one name gets the name,
// and the progress line appears only on a terminal.

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <sstream>

#include "tests/common/test_support.h"
#include "tests/tools/reference_images.h"
#include "tests/tools/run_tool.h"
#include "tests/tools/suite_runs.h"

#if !defined(_WIN32)
#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace tool_testing {
namespace {

using testing_support::DataPath;
using testing_support::ReadFileBytes;

// Takes the head by value, so that the sources can be appended to a copy: options first, sources
// last.
std::vector<std::string> Arguments(std::vector<std::string> head, const std::vector<std::string>& sources) {
  head.insert(head.end(), sources.begin(), sources.end());
  return head;
}

// PngSuite's files with a photograph after every eighth: large and small
// images, read and refused ones, mixed, so that workers finish out of order.
std::vector<std::string> MixedNames() {
  const std::vector<std::string> suite = DataPngs("pngsuite");
  const std::vector<std::string> photographs = DataPngs("kodak");
  std::vector<std::string> names;
  size_t photograph = 0;
  for (size_t i = 0; i < suite.size(); ++i) {
    // Index 0 counts too, so the list opens with a photograph, and the small images after it can
    // overtake it. Photographs left over when the suite ends follow at the end.
    if (i % 8 == 0 && photograph < photographs.size()) names.push_back(photographs[photograph++]);
    names.push_back(suite[i]);
  }
  while (photograph < photographs.size()) names.push_back(photographs[photograph++]);
  return names;
}

// getline drops the line ends; empty text gives no lines, and a last line without an end still
// counts as one.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Ends each line, the last included, so a comparison with a tool's output checks its final line
// end as well.
std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// The output is first brought to the channel count of its entry, so the hash compares samples and
// not the file format they were written in. A name without an entry makes at() throw, which fails
// the test.
void ExpectReferencePicture(const std::string& name, const std::string& output) {
  const ReferenceEntry& entry = References().at(name);
  SampleImage image = InReferenceForm(ReadToolImage(output), entry.channels);
  EXPECT_EQ(image.width, entry.width) << name;
  EXPECT_EQ(image.height, entry.height) << name;
  EXPECT_EQ(SampleHash(image), entry.hash) << name << ": samples differ from libpng's";
}

TEST(Batch, LinesKeepTheOrderOfTheSourcesAndRefusalsDisturbNoOtherImage) {
  const std::vector<std::string> names = MixedNames();
  std::vector<std::string> sources;
  for (const std::string& name : names) sources.push_back(DataPath(name));
  const std::string outDir = TestFolder("out");
  // --strict: the plain driver refuses many of PngSuite's files, interleaved
  // with those it reads.
  ToolRun run = RunTool(Arguments({"decode", "--strict", "-j", "8", "--type", "pam", "--out-dir", outDir}, sources));
  EXPECT_EQ(run.exitCode, 1) << "PngSuite holds images the plain driver refuses";

  std::vector<std::string> expectedOut, expectedErr;
  for (size_t i = 0; i < names.size(); ++i) {
    const ReferenceEntry& entry = References().at(names[i]);
    const std::string output = outDir + "/" + Stem(names[i]) + ".pam";
    if (entry.accepted) {
      expectedOut.push_back(sources[i] + " -> " + output);
      ExpectReferencePicture(names[i], output);
    } else {
      EXPECT_FALSE(std::filesystem::exists(output)) << names[i];
    }
  }
  const std::vector<std::string> errLines = Lines(run.err);
  ASSERT_EQ(errLines.size(), names.size() - expectedOut.size()) << run.err;
  size_t refused = 0;
  for (size_t i = 0; i < names.size(); ++i) {
    const ReferenceEntry& entry = References().at(names[i]);
    if (entry.accepted) continue;
    const std::string& line = errLines[refused++];
    EXPECT_EQ(line.rfind("qelpng: " + sources[i] + ": ", 0), 0u) << "refusal " << refused << " out of order: " << line;
    EXPECT_NE(line.find("(" + std::to_string(entry.code) + ")"), std::string::npos) << line;
  }
  expectedOut.push_back(std::to_string(expectedOut.size()) + " of " + std::to_string(names.size()) +
                        " images converted, " + std::to_string(refused) + " failed");
  EXPECT_EQ(run.out, Joined(expectedOut));
}

TEST(Batch, ManyWorkersWriteTheSameFilesAndLinesAsOne) {
  const std::vector<std::string> names = DataPngs("kodak");
  std::vector<std::string> sources;
  for (const std::string& name : names) sources.push_back(DataPath(name));
  const std::string one = TestFolder("one"), many = TestFolder("many");
  // The number is attached to the option in this run and the next, as -j1 and --jobs=24; other
  // tests here pass it as an argument of its own.
  ToolRun single = RunTool(Arguments({"decode", "-j1", "--type", "ppm", "--out-dir", one}, sources));
  ToolRun parallel = RunTool(Arguments({"decode", "--jobs=24", "--type", "ppm", "--out-dir", many}, sources));
  ASSERT_EQ(single.exitCode, 0) << single.err;
  ASSERT_EQ(parallel.exitCode, 0) << parallel.err;
  std::string expected = single.out;
  // The two outputs may differ in the folder name alone, so it is exchanged before the comparison.
  // Each search starts from the front again: if the path of many contained that of one, the loop
  // would never end.
  for (size_t at; (at = expected.find(one)) != std::string::npos;) expected.replace(at, one.size(), many);
  EXPECT_EQ(parallel.out, expected);

  std::vector<std::string> ppms;
  for (const std::string& name : names) {
    const std::string stem = Stem(name);
    EXPECT_EQ(ReadFileBytes(many + "/" + stem + ".ppm"), ReadFileBytes(one + "/" + stem + ".ppm")) << name;
    ExpectReferencePicture(name, many + "/" + stem + ".ppm");
    // The decoded files become the sources of the encoding runs below.
    ppms.push_back(many + "/" + stem + ".ppm");
  }

  // Encoding: the same PNG files from one worker and from as many as there are
  // processors (the default).
  const std::string pngOne = TestFolder("png-one"), pngMany = TestFolder("png-many");
  ToolRun encodeOne = RunTool(Arguments({"encode", "-j", "1", "--out-dir", pngOne}, ppms));
  ToolRun encodeMany = RunTool(Arguments({"encode", "--out-dir", pngMany}, ppms));
  ASSERT_EQ(encodeOne.exitCode, 0) << encodeOne.err;
  ASSERT_EQ(encodeMany.exitCode, 0) << encodeMany.err;
  const std::vector<std::string> lines = Lines(encodeMany.out);
  // One line for each image and one for the summary; the loop relies on this when it indexes
  // lines.
  ASSERT_EQ(lines.size(), ppms.size() + 1) << encodeMany.out;
  for (size_t i = 0; i < ppms.size(); ++i) {
    const std::string stem = Stem(names[i]);
    EXPECT_EQ(lines[i], ppms[i] + " -> " + pngMany + "/" + stem + ".png");
    EXPECT_EQ(ReadFileBytes(pngMany + "/" + stem + ".png"), ReadFileBytes(pngOne + "/" + stem + ".png")) << stem;
  }
  // With no failure the summary drops the "of" and "failed" parts that a mixed batch gets.
  EXPECT_EQ(lines.back(), "24 images converted");
}

// The later source is small and finishes first; the name still goes to the
// earlier one, as it does when the images are converted one after the other.
TEST(Batch, TheEarlierOfTwoSourcesOfOneNameGetsItHoweverFastTheLaterIs) {
  const std::string dir = TestFolder("files");
  // copy_file makes no folders, so the target's folder has to exist first.
  std::filesystem::create_directories(dir + "/small");
  const std::string large = DataPath("kodak/kodim05.png"), small = dir + "/small/kodim05.png";
  // Copied under the photograph's file name, so both sources ask for the output kodim05.pam.
  std::filesystem::copy_file(DataPath("pngsuite/basn0g01.png"), small);

  ToolRun decode = RunTool({"decode", "-j", "2", "--type", "pam", "--out-dir", dir + "/out", large, small});
  EXPECT_EQ(decode.exitCode, 1);
  EXPECT_EQ(decode.err.rfind("qelpng: " + small + ": another image of this batch was written to ", 0), 0u)
      << decode.err;
  // The photograph is 768 pixels wide and the small image only 32, so the width tells whose
  // picture holds the name.
  EXPECT_EQ(ReadToolImage(dir + "/out/kodim05.pam").width, 768u);

  const std::string largePpm = dir + "/out/kodim05.pam", smallPpm = dir + "/small/kodim05.pam";
  // Decoded on its own, outside a batch, to get a second source whose stem is kodim05 again.
  ASSERT_EQ(RunTool({"decode", small, smallPpm}).exitCode, 0);
  ToolRun encode = RunTool({"encode", "-j", "2", "--out-dir", dir + "/png", largePpm, smallPpm});
  EXPECT_EQ(encode.exitCode, 1);
  EXPECT_EQ(encode.err.rfind("qelpng: " + smallPpm + ": another image of this batch was written to ", 0), 0u)
      << encode.err;
  // Decoding the PNG once more and comparing it with the large source shows that the photograph
  // was encoded under the shared name.
  ASSERT_EQ(RunTool({"decode", dir + "/png/kodim05.png", dir + "/back.pam"}).exitCode, 0);
  EXPECT_EQ(ReadFileBytes(dir + "/back.pam"), ReadFileBytes(largePpm));
}

TEST(Batch, WorkersAreCountedFromOneAndGoWithAnyNumberOfImages) {
  const std::string source = DataPath("pngsuite/basn0g08.png"), outDir = TestFolder("out");
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"decode", "-j", "0", "--out-dir", outDir, source},
        std::vector<std::string>{"decode", "-j", "many", "--out-dir", outDir, source},
        std::vector<std::string>{"encode", "--jobs", "--out-dir", outDir, source},
        std::vector<std::string>{"info", "-j", "4", source}}) {
    ToolRun run = RunTool(arguments);
    EXPECT_EQ(run.exitCode, 2) << arguments[1] << " " << arguments[2];
    EXPECT_NE(run.err.find("Try 'qelpng --help'"), std::string::npos) << run.err;
  }
  // More workers than images is no mistake, and one image takes -j as a batch does.
  ToolRun run = RunTool({"decode", "-j", "64", "--out-dir", outDir, source});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, source + " -> " + outDir + "/basn0g08.pgm\n1 image converted\n");
  ToolRun one = RunTool({"decode", "-j", "1", source, outDir + "/one.pgm"});
  EXPECT_EQ(one.exitCode, 0) << one.err;
  EXPECT_EQ(ReadFileBytes(outDir + "/one.pgm"), ReadFileBytes(outDir + "/basn0g08.pgm"));
  ToolRun batchOfOne = RunTool({"decode", "-j", "1", "--out-dir", outDir + "/b", source});
  EXPECT_EQ(batchOfOne.exitCode, 0) << batchOfOne.err;
}

#if !defined(_WIN32)

// The tool with standard error on a terminal (a pseudo-terminal of the test's
// own) and standard output in a file.
ToolRun RunWithTerminalStderr(const std::vector<std::string>& arguments) {
  ToolRun run;
  const std::string outPath = testing_support::ScratchFile("terminal.out");
  int terminal = -1, follower = -1;
  if (openpty(&terminal, &follower, nullptr, nullptr, nullptr) != 0) return run;
  // Filled before the fork, so the child has only system calls left to make. The pointers lead
  // into program and arguments, which outlive the exec; the const_cast only meets execv's
  // signature, which does not change the strings.
  std::vector<char*> argv;
  const std::string program = QEL_TOOL_PATH;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  // execv finds the end of the list by this null pointer.
  argv.push_back(nullptr);
  pid_t child = fork();
  if (child == 0) {
    int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int in = open("/dev/null", O_RDONLY);
    // _exit, unlike exit, neither flushes the stream buffers copied from the test process nor runs
    // its exit handlers.
    if (out < 0 || in < 0) _exit(127);
    dup2(in, 0);
    dup2(out, 1);
    dup2(follower, 2);
    close(terminal);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  // The parent's copy has to go: while any follower descriptor is open, the read below would wait
  // on after the tool has ended.
  close(follower);
  // Read while the tool runs, so that it never waits on a full terminal.
  char buffer[4096];
  // Once the last follower is closed, Linux reports an error here rather than an end of file, so
  // the loop stops at anything not above 0.
  for (ssize_t got; (got = read(terminal, buffer, sizeof buffer)) > 0;) run.err.append(buffer, static_cast<size_t>(got));
  close(terminal);
  int status = 0;
  // The exit code is set only after a normal exit; a tool killed by a signal leaves the default of
  // ToolRun.
  if (child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
  // Read only after the wait, when the tool has written all its output.
  std::vector<uint8_t> out = ReadFileBytes(outPath);
  run.out.assign(out.begin(), out.end());
  return run;
}

// The tool with standard output on a pipe: the signal goes to it once the
// first image is reported done, and the run goes on to the tool's end.
struct SignalledRun {
  bool endedBySignal = false;
  int signal = 0;
  std::string out, err;
};

SignalledRun SignalAfterTheFirstLine(const std::vector<std::string>& arguments, int signal) {
  SignalledRun run;
  const std::string errPath = testing_support::ScratchFile("signalled.err");
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) return run;
  std::vector<char*> argv;
  const std::string program = QEL_TOOL_PATH;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  pid_t child = fork();
  if (child == 0) {
    int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int in = open("/dev/null", O_RDONLY);
    if (err < 0 || in < 0) _exit(127);
    dup2(in, 0);
    dup2(pipeEnds[1], 1);
    dup2(err, 2);
    close(pipeEnds[0]);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  close(pipeEnds[1]);
  bool signalled = false;
  char buffer[4096];
  for (ssize_t got; (got = read(pipeEnds[0], buffer, sizeof buffer)) > 0;) {
    run.out.append(buffer, static_cast<size_t>(got));
    if (!signalled && run.out.find('\n') != std::string::npos) {
      kill(child, signal);
      signalled = true;
    }
  }
  close(pipeEnds[0]);
  int status = 0;
  if (child > 0 && waitpid(child, &status, 0) == child && WIFSIGNALED(status)) {
    run.endedBySignal = true;
    run.signal = WTERMSIG(status);
  }
  std::vector<uint8_t> err = ReadFileBytes(errPath);
  run.err.assign(err.begin(), err.end());
  return run;
}

// Interrupted part way, a batch ends as the signal ends a program, keeps the
// images it reported done, whole, and leaves no other file, not even a
// temporary one; it says how many were done.
TEST(Batch, AnInterruptedBatchKeepsWhatItReportedAndNothingElse) {
  const std::string in = TestFolder("in");
  std::vector<std::string> sources;
  for (int copy = 1; copy <= 4; ++copy)
    for (const std::string& name : DataPngs("kodak")) {
      sources.push_back(in + "/" + Stem(name) + "-" + std::to_string(copy) + ".png");
      std::filesystem::create_symlink(DataPath(name), sources.back());
    }
  for (const char* jobs : {"1", "4"}) {
    const std::string out = TestFolder(std::string("out-") + jobs);
    SignalledRun run = SignalAfterTheFirstLine(Arguments({"decode", "-j", jobs, "--type", "ppm", "--out-dir", out}, sources),
                                               SIGINT);
    EXPECT_TRUE(run.endedBySignal) << run.err;
    EXPECT_EQ(run.signal, SIGINT);
    const std::vector<std::string> done = Lines(run.out);
    ASSERT_GE(done.size(), 1u);
    ASSERT_LT(done.size(), sources.size()) << "the batch ended before the signal came";
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(out)) files.push_back(entry.path().string());
    EXPECT_EQ(files.size(), done.size()) << "only the images reported done are there";
    for (const std::string& line : done) {
      const size_t arrow = line.find(" -> ");
      ASSERT_NE(arrow, std::string::npos) << line;
      const std::string source = line.substr(0, arrow), output = line.substr(arrow + 4);
      const std::string stem = Stem(source);
      ExpectReferencePicture("kodak/" + stem.substr(0, stem.rfind('-')) + ".png", output);
    }
    EXPECT_EQ(run.err, "qelpng: interrupted by SIGINT: " + std::to_string(done.size()) + " of " +
                           std::to_string(sources.size()) + " images done (listed above), 0 failed, " +
                           std::to_string(sources.size() - done.size()) + " not done\n");
  }
}

// What stays on the terminal once every progress line is cleared.
std::string WithoutProgress(const std::string& err) {
  // A carriage return and the erase-line sequence open each progress line; the same pair with no
  // counter behind it merely clears the line, which is why the counter is optional.
  static const std::regex progress("\r\x1b\\[K(\\[[0-9]+/[0-9]+\\] [0-9]+\\.[0-9] images/s)?");
  std::string text = std::regex_replace(err, progress, "");
  for (size_t at; (at = text.find("\r\n")) != std::string::npos;) text.erase(at, 1);  // the terminal's line ends
  return text;
}

TEST(Batch, ShowsImagesDoneAndImagesPerSecondOnATerminalOnly) {
  const std::vector<std::string> names = DataPngs("kodak");
  std::vector<std::string> sources;
  for (const std::string& name : names) sources.push_back(DataPath(name));
  const std::string missing = TestFolder("in") + "/missing.png";
  sources.insert(sources.begin() + 12, missing);

  ToolRun watched = RunWithTerminalStderr(Arguments({"decode", "-j", "3", "--out-dir", TestFolder("watched")}, sources));
  EXPECT_EQ(watched.exitCode, 1);
  EXPECT_TRUE(std::regex_search(watched.err, std::regex("\\[[0-9]+/25\\] [0-9]+\\.[0-9] images/s"))) << watched.err;
  // Every progress line is cleared again: before the failure's line and at the end.
  EXPECT_EQ(WithoutProgress(watched.err), "qelpng: " + missing + ": No such file or directory (-4515)\n");
  EXPECT_EQ(Lines(watched.out).size(), 25u) << watched.out;

  ToolRun unwatched = RunTool(Arguments({"decode", "-j", "3", "--out-dir", TestFolder("unwatched")}, sources));
  EXPECT_EQ(unwatched.err, "qelpng: " + missing + ": No such file or directory (-4515)\n");
}

#endif

}  // namespace
}  // namespace tool_testing
