// The command line: what each command takes, and the usage mistakes that end
// in one line, a pointer to --help and exit status 2.

#include <gtest/gtest.h>

#include "tools/command_line.h"

namespace tool {
namespace {

// Hands argument lists to the parser through Parse and checks the Invocation that comes back: the
// command, the option fields and the operands. The lists hold no program name, so the first
// element is already a command or an option. Accepted lines are checked field by field in the
// tests; refused ones are rows of a parameter table whose single expectation is a thrown
// UsageError. Several limits are covered from both sides, with the accepted value in a test and
// its refused neighbour in the table.
Invocation Parse(std::vector<std::string> arguments) { return ParseCommandLine(arguments); }

TEST(CommandLine, ReadsEachCommandWithItsOptions) {
  Invocation info = Parse({"info", "--json", "a.png", "-", "b.png"});
  EXPECT_EQ(info.command, Command::kInfo);
  EXPECT_TRUE(info.json);
  EXPECT_EQ(info.operands, (std::vector<std::string>{"a.png", "-", "b.png"}));

  Invocation encode = Parse({"--driver", "lib/qelpng", "encode", "in.pam", "--palette", "--dpi=300", "out.png"});
  EXPECT_EQ(encode.command, Command::kEncode);
  EXPECT_EQ(encode.driverPath, "lib/qelpng");
  EXPECT_TRUE(encode.palette);
  EXPECT_EQ(encode.dotsPerInch, 300u);
  EXPECT_FALSE(encode.isBatch());

  Invocation batch = Parse({"decode", "--out-dir", "out", "--type", "pam", "a.png", "b.png", "c.png"});
  EXPECT_TRUE(batch.isBatch());
  EXPECT_EQ(batch.outDir, "out");
  EXPECT_EQ(batch.kind, NetpbmKind::kPam);
  EXPECT_EQ(batch.operands.size(), 3u);

  EXPECT_EQ(Parse({"decode", "-", "-"}).operands, (std::vector<std::string>{"-", "-"}));
  EXPECT_EQ(Parse({"inflate"}).command, Command::kInflate);
  EXPECT_EQ(Parse({"deflate", "in", "out.z"}).operands.size(), 2u);
  EXPECT_EQ(Parse({"formats"}).command, Command::kFormats);
  EXPECT_EQ(Parse({"--version"}).command, Command::kVersion);
  EXPECT_EQ(Parse({"decode", "--help"}).command, Command::kHelp);
}

TEST(CommandLine, InfoAndDecodeTakeABaseUrl) {
  Invocation info = Parse({"info", "--base", "http://example.test/dir/", "a.png"});
  EXPECT_EQ(info.baseUrl, "http://example.test/dir/");
  EXPECT_EQ(info.operands, (std::vector<std::string>{"a.png"}));
  EXPECT_EQ(Parse({"decode", "--base=ftp://example.test/", "a.png", "a.ppm"}).baseUrl, "ftp://example.test/");
  // A base goes with a batch as well as with a single decode; encode refuses it.
  EXPECT_EQ(Parse({"decode", "--out-dir", "o", "--base", "http://h/", "a.png"}).baseUrl, "http://h/");
  EXPECT_EQ(Parse({"info", "a.png"}).baseUrl, "") << "none unless given";
}

TEST(CommandLine, ABatchTakesItsWorkersInEveryFormAndDefaultsToOnePerProcessor) {
  // 0 means that no count was given. An explicit -j 0 is refused, so the two cases cannot be
  // confused.
  EXPECT_EQ(Parse({"decode", "--out-dir", "o", "a.png"}).jobs, 0u);
  EXPECT_EQ(Parse({"decode", "-j", "4", "--out-dir", "o", "a.png"}).jobs, 4u);
  EXPECT_EQ(Parse({"decode", "--out-dir", "o", "-j12", "a.png"}).jobs, 12u);
  EXPECT_EQ(Parse({"encode", "--jobs=3", "--out-dir", "o", "a.pam"}).jobs, 3u);
  // 1024 is the highest count accepted; 1025 is among the mistakes.
  EXPECT_EQ(Parse({"encode", "--jobs", "1024", "--out-dir", "o", "a.pam"}).jobs, 1024u);
  // A name after -- that looks like the option stays a name.
  EXPECT_EQ(Parse({"decode", "--out-dir", "o", "--", "-j2"}).operands, (std::vector<std::string>{"-j2"}));
}

// As Netpbm's tools do: no DEST is standard output, and --type names the kind
// for any DEST; -j goes with one image as with many.
TEST(CommandLine, OneImageTakesNoDestTheTypeAndJobs) {
  Invocation decode = Parse({"decode", "a.png"});
  EXPECT_EQ(decode.dest(), "-");
  EXPECT_FALSE(decode.kindGiven);
  EXPECT_EQ(Parse({"encode", "a.pam"}).dest(), "-");
  // Without a file, standard input, as pngtopnm and pnmtopng read it.
  for (const char* command : {"info", "decode", "encode"})
    EXPECT_EQ(Parse({command}).operands, (std::vector<std::string>{"-"})) << command;
  EXPECT_EQ(Parse({"decode", "--type", "pam"}).operands, (std::vector<std::string>{"-"}));
  Invocation typed = Parse({"decode", "--type", "pgm", "a.png", "b.img"});
  EXPECT_TRUE(typed.kindGiven);
  EXPECT_EQ(typed.kind, NetpbmKind::kPgm);
  EXPECT_EQ(typed.dest(), "b.img");
  EXPECT_EQ(Parse({"decode", "--type=ppm", "a.png", "-"}).kind, NetpbmKind::kPpm);
  EXPECT_EQ(Parse({"decode", "-j", "1", "a.png"}).jobs, 1u);
  EXPECT_EQ(Parse({"encode", "-j2", "a.pam", "b.png"}).jobs, 2u);
#if !defined(_WIN32)
  EXPECT_EQ(Parse({"decode", "a.png", "/dev/null"}).dest(), "/dev/null") << "a file that is no regular file needs no extension";
#endif
}

// --strict asks the driver for nothing; --alpha writes PAM, so it takes a
// PAM DEST, one of no extension, standard output or a batch.
TEST(CommandLine, StrictGoesWithTheImageCommandsAndAlphaWithDecode) {
  for (const char* command : {"info", "decode", "encode"}) {
    EXPECT_TRUE(Parse({command, "--strict", "a"}).strict) << command;
    EXPECT_FALSE(Parse({command, "a"}).strict) << command;
  }
  EXPECT_TRUE(Parse({"decode", "--strict", "--out-dir", "o", "a.png"}).strict);
  EXPECT_TRUE(Parse({"decode", "--alpha", "a.png"}).alpha);
  EXPECT_EQ(Parse({"decode", "--alpha", "a.png", "b.pam"}).dest(), "b.pam");
  EXPECT_TRUE(Parse({"decode", "--alpha", "--type", "pam", "a.png", "b.img"}).alpha);
  EXPECT_TRUE(Parse({"decode", "--alpha", "--out-dir", "o", "a.png"}).alpha);
  EXPECT_FALSE(Parse({"decode", "a.png"}).alpha);
}

// The writer's level and filter, adaptive filters at level 6 unless given.
TEST(CommandLine, EncodeTakesALevelAndAFilter) {
  Invocation plain = Parse({"encode", "a.pam"});
  EXPECT_EQ(plain.level, 6);
  EXPECT_EQ(plain.filter, 5);
  Invocation chosen = Parse({"encode", "--level", "0", "--filter=paeth", "a.pam"});
  EXPECT_EQ(chosen.level, 0);
  EXPECT_EQ(chosen.filter, 4);
  int32_t type = 0;
  for (const char* name : {"none", "sub", "up", "average", "paeth", "adaptive"})
    EXPECT_EQ(Parse({"encode", "--filter", name, "a.pam"}).filter, type++) << name;
  EXPECT_EQ(Parse({"encode", "--level=9", "--out-dir", "o", "a.pam"}).level, 9);
}

TEST(CommandLine, NamesAfterDoubleDashAreOperandsEvenWithADash) {
  // The double dash ends the options and is itself dropped, so two operands remain out of the
  // three arguments after the command.
  Invocation call = Parse({"encode", "--", "--odd.pam", "-x.png"});
  EXPECT_EQ(call.operands, (std::vector<std::string>{"--odd.pam", "-x.png"}));
}

// Each parameter is one whole argument list, the empty list included.
class UsageMistake : public ::testing::TestWithParam<std::vector<std::string>> {};

TEST_P(UsageMistake, IsAUsageError) { EXPECT_THROW(Parse(GetParam()), UsageError); }

INSTANTIATE_TEST_SUITE_P(
    Mistakes, UsageMistake,
    ::testing::Values(std::vector<std::string>{}, std::vector<std::string>{"convert", "a", "b"},
                      std::vector<std::string>{"--bogus", "info", "a.png"}, std::vector<std::string>{"info", "--out-dir", "o"},
                      std::vector<std::string>{"decode", "a.png", "b.jpg"},
                      std::vector<std::string>{"encode", "a.pam", "b.png", "c.png"},
                      std::vector<std::string>{"decode", "a.png", "b.pgm", "c.pgm"},
                      std::vector<std::string>{"decode", "--out-dir", "o", "--type", "gif", "a.png"},
                      std::vector<std::string>{"decode", "--out-dir", "o", "-"},
                      std::vector<std::string>{"decode", "--out-dir"}, std::vector<std::string>{"encode", "--dpi", "0", "a", "b"},
                      std::vector<std::string>{"encode", "--dpi", "65536", "a", "b"},
                      std::vector<std::string>{"encode", "--dpi", "3x", "a", "b"},
                      std::vector<std::string>{"encode", "--palette=yes", "a", "b"},
                      std::vector<std::string>{"info", "--palette", "a.png"}, std::vector<std::string>{"formats", "x"},
                      std::vector<std::string>{"inflate", "a", "b", "c"}, std::vector<std::string>{"--driver"},
                      std::vector<std::string>{"info", "a.png", "--base"},
                      std::vector<std::string>{"info", "--base=", "a.png"},
                      std::vector<std::string>{"encode", "--base", "http://h/", "a.pam", "a.png"},
                      std::vector<std::string>{"decode", "-j", "0", "--out-dir", "o", "a.png"},
                      std::vector<std::string>{"decode", "-j", "1025", "--out-dir", "o", "a.png"},
                      std::vector<std::string>{"decode", "-j", "-1", "--out-dir", "o", "a.png"},
                      std::vector<std::string>{"decode", "--jobs=x", "--out-dir", "o", "a.png"},
                      std::vector<std::string>{"decode", "--out-dir", "o", "a.png", "-j"},
                      std::vector<std::string>{"info", "-j2", "a.png"}, std::vector<std::string>{"info", "-json", "a.png"},
                      std::vector<std::string>{"formats", "--strict"}, std::vector<std::string>{"info", "--alpha", "a.png"},
                      std::vector<std::string>{"encode", "--alpha", "a.pam"},
                      std::vector<std::string>{"decode", "--strict=yes", "a.png"},
                      std::vector<std::string>{"decode", "--alpha", "--strict", "a.png"},
                      std::vector<std::string>{"decode", "--alpha", "a.png", "b.ppm"},
                      std::vector<std::string>{"decode", "--alpha", "--type", "ppm", "a.png"},
                      std::vector<std::string>{"decode", "--alpha", "--type", "pnm", "--out-dir", "o", "a.png"},
                      std::vector<std::string>{"encode", "--level", "10", "a.pam"},
                      std::vector<std::string>{"encode", "--level", "x", "a.pam"},
                      std::vector<std::string>{"encode", "--level", "-1", "a.pam"},
                      std::vector<std::string>{"encode", "--filter", "best", "a.pam"},
                      std::vector<std::string>{"encode", "--strict", "--level", "3", "a.pam"},
                      std::vector<std::string>{"encode", "--filter", "sub", "--strict", "a.pam"},
                      std::vector<std::string>{"decode", "--level", "3", "a.png"}));

}  // namespace
}  // namespace tool
