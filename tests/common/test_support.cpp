/*
 * Gives tests their file paths, scratch folders, environment changes and platform checks, hiding
 * the differences between Linux, Windows and Wine. Scratch folders are named after the running
 * test; ScratchDir empties the folder on each call, while ScratchFile remembers it so that one
 * test's files can stand side by side.
 */
#include "tests/common/test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#if defined(_WIN32)
#include <windows.h>
#endif

namespace testing_support {

// On Windows builds an absolute Linux path gets Wine's Z: drive: /tmp/a becomes Z:/tmp/a. Relative
// paths and those with a drive stay as they are.
std::string ProgramPath(const std::string& path) {
#if defined(_WIN32)
  if (!path.empty() && path[0] == '/') return "Z:" + path;
#endif
  return path;
}

std::string DataPath(const std::string& relative) { return ProgramPath(QEL_TEST_DATA_DIR "/" + relative); }

std::string ScratchDir() {
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = test ? std::string(test->test_suite_name()) + "." + test->name() : "no-test";
  for (char& c : name)
    if (c == '/') c = '_';
  // A run under another user names a scratch folder that user may write.
  const char* scratch = std::getenv("QEL_TEST_SCRATCH_DIR");
  std::filesystem::path dir = std::filesystem::path(scratch ? scratch : ProgramPath(QEL_TEST_SCRATCH_DIR)) / name;
  // Files a test made read-only would stop the removal on Windows.
  std::error_code ignored;
  // For a folder that does not exist the iterator starts at its end, so a first run skips the
  // loop.
  for (auto it = std::filesystem::recursive_directory_iterator(dir, ignored);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ignored))
    std::filesystem::permissions(it->path(), std::filesystem::perms::owner_write, std::filesystem::perm_options::add,
                                 ignored);
  std::filesystem::remove_all(dir, ignored);
  // Unlike the clean-up above, this takes no error code and throws when the folder cannot be made.
  std::filesystem::create_directories(dir);
  return dir.string();
}

std::string ScratchFile(const std::string& name) {
  static std::string lastTest;
  static std::string dir;
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string current = test ? std::string(test->test_suite_name()) + "." + test->name() : "";
  // Only the first call in a test empties the folder. Calling ScratchDir later in the same test
  // would delete the files made through here.
  if (dir.empty() || current != lastTest) {
    dir = ScratchDir();
    lastTest = current;
  }
  return dir + "/" + name;
}

void SetEnvironment(const std::string& name, const std::string& value) {
#if defined(_WIN32)
  // An empty value removes the variable on Windows, which the other branch matches with unsetenv.
  _putenv_s(name.c_str(), value.c_str());
#else
  if (value.empty())
    unsetenv(name.c_str());
  else
    setenv(name.c_str(), value.c_str(), 1);
#endif
}

bool RunningUnderWine() {
#if defined(_WIN32)
  HMODULE ntdll = GetModuleHandleA("ntdll.dll");
  // Wine's own ntdll exports this function and the one in Windows does not.
  return ntdll && GetProcAddress(ntdll, "wine_get_version");
#else
  return false;
#endif
}

bool RunningOnWindows() {
#if defined(_WIN32)
  return true;
#else
  return false;
#endif
}

std::vector<uint8_t> ReadFileBytes(const std::string& path) {
  // A file that cannot be opened gives an empty result, the same as an empty file. Binary mode
  // keeps line ends untranslated on Windows.
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace testing_support
