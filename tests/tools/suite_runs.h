// Shared steps of the end-to-end suites: the reference list, the files of a
// data folder, and reading what the tool wrote.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "tests/tools/reference_images.h"

namespace tool_testing {

// The reference list of tests/data/tool, keyed "pngsuite/NAME.png" and "kodak/NAME.png".
const std::map<std::string, ReferenceEntry>& References();
std::string ReferenceListPath();

// The .png files of a folder under tests/data, as "folder/NAME.png", sorted.
std::vector<std::string> DataPngs(const std::string& folder);

// The file as a parsed Netpbm image; fails the test when it is not one.
SampleImage ReadToolImage(const std::string& path);

// A fresh folder of the calling test, beside the captured output of its runs
// (testing_support::ScratchDir would be emptied again by the first run).
std::string TestFolder(const std::string& name);

// The file's name without folders and extension.
std::string Stem(const std::string& name);

// The value of key in a line of JSON objects as the tool writes them, as
// text (strings with their quotes); empty when the key is absent.
std::string JsonField(const std::string& line, const std::string& key);

// True when the exit and the stderr lines say the tool refused this one file
// with the code: "qelpng: PATH: ... (CODE)".
bool StderrNamesFailure(const std::string& err, const std::string& path, int32_t code);

}  // namespace tool_testing
