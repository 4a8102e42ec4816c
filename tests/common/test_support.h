// Helpers shared by the test suites: where the test data and a scratch folder
// are, in a form the program's own file calls accept (a Unix path becomes a
// Z: path under Wine), and whether the program runs under Wine.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testing_support {

// A path of the build machine in a form the program's own file calls accept.
std::string ProgramPath(const std::string& path);
// A file under tests/data.
std::string DataPath(const std::string& relative);
// A fresh, empty scratch folder for the calling test, and a file in it.
std::string ScratchDir();
std::string ScratchFile(const std::string& name);

// Sets an environment variable of the process; the empty value removes it.
void SetEnvironment(const std::string& name, const std::string& value);

bool RunningUnderWine();
bool RunningOnWindows();

std::vector<uint8_t> ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes);

}  // namespace testing_support
