// The expectation for one PngSuite file, derived without the driver: the
// header checked by the reader's rules on the raw bytes, and the rows, the
// palette and pHYs from libpng (native only).
#pragma once

#include <string>
#include <vector>

#include "tests/common/pngsuite_table.h"

namespace testing_support {

// checks: what the driver makes of the file with its integrity checks on (as
// a host that asks for nothing reads), else with kQelPngOptionNoChecks.
SuiteExpectation ExpectationFromLibpng(const std::string& name, const std::vector<uint8_t>& file, bool checks = true);

// Every .png file of the folder, sorted by name.
std::vector<std::string> SuiteFiles(const std::string& folder);

}  // namespace testing_support
