// The expectation for one PngSuite file in one mode of reading, derived
// without the driver: the header checked by the reader's rules on the raw
// bytes, and the rows, the palette and pHYs from libpng (native only), its
// own transforms standing for the driver options of the mode.
#pragma once

#include <string>
#include <vector>

#include "tests/common/pngsuite_table.h"

namespace testing_support {

SuiteExpectation ExpectationFromLibpng(const std::string& name, const std::vector<uint8_t>& file,
                                        const SuiteMode& mode);

// Every .png file of the folder, sorted by name.
std::vector<std::string> SuiteFiles(const std::string& folder);

}  // namespace testing_support
