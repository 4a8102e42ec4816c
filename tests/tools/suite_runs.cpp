#include "tests/tools/suite_runs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

#include "tests/common/test_support.h"

namespace tool_testing {

std::string ReferenceListPath() { return testing_support::DataPath("tool/libpng-decoded.txt"); }

// Read once, on first use; later changes to the file are not seen by the same process.
const std::map<std::string, ReferenceEntry>& References() {
  static const std::map<std::string, ReferenceEntry> entries = ReadReferenceList(ReferenceListPath());
  return entries;
}

std::vector<std::string> DataPngs(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(testing_support::DataPath(folder)))
    if (entry.path().extension() == ".png") names.push_back(folder + "/" + entry.path().filename().string());
  // Directory order is unspecified, so sorting keeps runs repeatable.
  std::sort(names.begin(), names.end());
  return names;
}

SampleImage ReadToolImage(const std::string& path) {
  std::optional<SampleImage> image = ParseToolNetpbm(testing_support::ReadFileBytes(path));
  EXPECT_TRUE(image.has_value()) << path << " is not a Netpbm file of the tool's";
  // The expectation does not stop the test, so callers get an empty image to go on with.
  return image.value_or(SampleImage{});
}

std::string TestFolder(const std::string& name) {
  const std::string dir = testing_support::ScratchFile(name);
  std::filesystem::create_directories(dir);
  return dir;
}

std::string Stem(const std::string& name) { return std::filesystem::path(name).stem().string(); }

std::string JsonField(const std::string& line, const std::string& key) {
  const std::string marker = "\"" + key + "\":";
  size_t at = line.find(marker);
  if (at == std::string::npos) return "";
  at += marker.size();
  size_t end = line[at] == '"' ? line.find('"', at + 1) + 1 : line.find_first_of(",}", at);
  return line.substr(at, end - at);
}

// Looks only at the text, and wants some words between path and code; the exit status is checked
// separately.
bool StderrNamesFailure(const std::string& err, const std::string& path, int32_t code) {
  std::istringstream lines(err);
  const std::string start = "qelpng: " + path + ": ";
  const std::string end = " (" + std::to_string(code) + ")";
  for (std::string line; std::getline(lines, line);)
    if (line.rfind(start, 0) == 0 && line.size() > start.size() + end.size() &&
        line.compare(line.size() - end.size(), end.size(), end) == 0)
      return true;
  return false;
}

}  // namespace tool_testing
