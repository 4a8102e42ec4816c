// The tool on URLs, as a user gives them: decode and info on http:, https:
// and ftp: names served on 127.0.0.1, file:// names, the --base option, and
// an unreachable server in the tool's one-line error form.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "tests/common/test_servers.h"
#include "tests/common/test_support.h"
#include "tests/tools/reference_images.h"
#include "tests/tools/run_tool.h"
#include "tests/tools/suite_runs.h"

namespace tool_testing {
namespace {

using testing_support::DataPath;
using testing_support::ReadFileBytes;
using testing_support::RunningUnderWine;
using testing_support::ServerKind;
using testing_support::TestServer;

// Shown as the skip reason by both UrlDecode tests for http: and https:; the ftp: case is not
// skipped.
constexpr const char* kNoSetFilePointerUnderWine =
    "Wine's WinINet does not implement InternetSetFilePointer, and the driver seeks http: and https: streams "
    "with it";

// A folder of images served by a server of one kind; the internet layer's
// cache in a folder of the test's own.
class ServedImages {
 public:
  // The order counts: the folder is filled and the cache folder is set before the server is made,
  // and all of it is done before a test runs the tool.
  explicit ServedImages(ServerKind kind) : root_(TestFolder("served")) {
    std::filesystem::create_directories(root_ + "/images");
    // copy_file without options throws when the target exists, so the folder must not already hold
    // these two names.
    for (const char* name : {"basn2c08.png", "basn3p04.png"})
      std::filesystem::copy_file(DataPath(std::string("pngsuite/") + name), root_ + "/images/" + name);
    testing_support::SetEnvironment("QELINET_CACHE_DIR", testing_support::LinuxPath(root_ + "/cache"));
    server_ = std::make_unique<TestServer>(kind, root_);
    // Only an https: server that came up gets the CA bundle; one that did not start is left for
    // the test's ASSERT on Running() to report.
    if (kind == ServerKind::kHttps && server_->Running())
      testing_support::SetEnvironment("QELINET_CA_BUNDLE", testing_support::TestCaBundle());
  }

  TestServer& server() { return *server_; }
  // Names are taken under the served root, so outputs such as disk.ppm land beside images/ and not
  // in it.
  std::string file(const std::string& name) const { return root_ + "/" + name; }

 private:
  std::string root_;
  // A pointer, since the server has to wait until the constructor's body has filled the folder; a
  // direct member would be built before that.
  std::unique_ptr<TestServer> server_;
};

// The tool's Netpbm output for a source, or empty when it fails.
std::vector<uint8_t> Decoded(const std::vector<std::string>& options, const std::string& source,
                             const std::string& dest) {
  // Options go between the command and the source: {"--base", base} becomes decode --base, the
  // base, the source, the destination.
  std::vector<std::string> arguments = {"decode"};
  arguments.insert(arguments.end(), options.begin(), options.end());
  arguments.push_back(source);
  arguments.push_back(dest);
  ToolRun run = RunTool(arguments);
  // The ASSERT macros need a function that returns void, so a failure is only recorded here and
  // the file is read all the same.
  EXPECT_EQ(run.exitCode, 0) << run.err;
  // Even a successful run must leave the error output empty, so a mere warning fails the test.
  EXPECT_EQ(run.err, "");
  return ReadFileBytes(dest);
}

// kind picks the server; name is only the suffix of the test's name, where gtest wants letters and
// digits and no repeats.
struct Scheme {
  ServerKind kind;
  const char* name;
};

class UrlDecode : public ::testing::TestWithParam<Scheme> {};

TEST_P(UrlDecode, AUrlDecodesAsThePathOfTheSameFileDoes) {
  if (RunningUnderWine() && GetParam().kind != ServerKind::kFtp) GTEST_SKIP() << kNoSetFilePointerUnderWine;
  ServedImages images(GetParam().kind);
  ASSERT_TRUE(images.server().Running());
  const std::vector<uint8_t> fromDisk = Decoded({}, images.file("images/basn2c08.png"), images.file("disk.ppm"));
  // Two failed runs would both give empty bytes and compare equal, so the disk result has to hold
  // something first.
  ASSERT_FALSE(fromDisk.empty());
  const std::string url = images.server().Url("images/basn2c08.png");
  EXPECT_EQ(Decoded({}, url, images.file("url.ppm")), fromDisk);
  // Equal results from disk and from the URL could share one mistake; libpng, where present, gives
  // an independent reading of the pixels.
  if (LibpngAvailable()) {
    EXPECT_TRUE(*ParseToolNetpbm(fromDisk) == *DecodeWithLibpng(DataPath("pngsuite/basn2c08.png")));
  }
}

TEST_P(UrlDecode, ABaseUrlTakesRelativeSourcesInInfoAndDecode) {
  if (RunningUnderWine() && GetParam().kind != ServerKind::kFtp) GTEST_SKIP() << kNoSetFilePointerUnderWine;
  ServedImages images(GetParam().kind);
  ASSERT_TRUE(images.server().Running());
  // By the usual rule for relative URLs the last slash matters: without it the name would replace
  // images instead of following it.
  const std::string base = images.server().Url("images/");
  ToolRun info = RunTool({"info", "--json", "--base", base, "basn3p04.png"});
  EXPECT_EQ(info.exitCode, 0) << info.err;
  // What the same file on disk gives, the size included, under the name given.
  const std::string path = DataPath("pngsuite/basn3p04.png");
  std::string fromDisk = RunTool({"info", "--json", path}).out;
  // The disk run prints the full path, so it is swapped for the bare name before the comparison;
  // replace throws if the path was not printed.
  fromDisk.replace(fromDisk.find(path), path.size(), "basn3p04.png");
  EXPECT_EQ(info.out, fromDisk);
  // Checked by itself, because two outputs that both lacked the size would still be equal.
  EXPECT_NE(info.out.find("\"fileSize\":216"), std::string::npos);
  EXPECT_EQ(Decoded({"--base", base}, "basn3p04.png", images.file("based.ppm")),
            Decoded({}, images.file("images/basn3p04.png"), images.file("disk.ppm")));
}

INSTANTIATE_TEST_SUITE_P(Servers, UrlDecode,
                         ::testing::Values(Scheme{ServerKind::kHttp, "http"}, Scheme{ServerKind::kHttps, "https"},
                                           Scheme{ServerKind::kFtp, "ftp"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(UrlDecodeNames, AFileSchemeNameIsThePathAfterIt) {
  const std::string path = DataPath("pngsuite/basn2c08.png");
  const std::string dir = TestFolder("out");
  EXPECT_EQ(Decoded({}, "file://" + path, dir + "/scheme.ppm"), Decoded({}, path, dir + "/path.ppm"));
}

// The line says what the internet library says failed; WinINet says nothing
// of an HTTP failure, and the line then says what it may have been.
TEST(UrlErrors, AnUnreachableUrlIsOneLineThatSaysSo) {
  ServedImages images(ServerKind::kHttp);
  ASSERT_TRUE(images.server().Running());
  const std::string url = images.server().Url("images/basn2c08.png");
  images.server().Stop();
  ToolRun run = RunTool({"decode", url, images.file("out.ppm")});
  EXPECT_EQ(run.exitCode, 1);
  const std::string start = "qelpng: " + url + ": the URL cannot be opened: ";
  if (testing_support::RunningOnWindows()) {
    EXPECT_EQ(run.err, start + "its server cannot be reached or does not serve it (-4515)\n");
  } else {
    EXPECT_EQ(run.err.rfind(start + "Failed to connect to 127.0.0.1 port ", 0), 0u) << run.err;
    EXPECT_NE(run.err.find("(-4515)\n"), std::string::npos) << run.err;
  }
  EXPECT_FALSE(std::filesystem::exists(images.file("out.ppm")));
}

TEST(UrlErrors, AMissingImageIsOneLineWithTheServersStatus) {
  if (testing_support::RunningOnWindows()) GTEST_SKIP() << "WinINet opens an error page as the resource";
  ServedImages images(ServerKind::kHttp);
  ASSERT_TRUE(images.server().Running());
  const std::string url = images.server().Url("images/missing.png");
  ToolRun run = RunTool({"decode", url, images.file("out.ppm")});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.err, "qelpng: " + url + ": the URL cannot be opened: HTTP/1.0 404 File not found (-4515)\n");
}

}  // namespace
}  // namespace tool_testing
