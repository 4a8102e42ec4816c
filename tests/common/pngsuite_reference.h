// The expectation for one PngSuite file in one mode of reading, derived
// without the driver: the header checked by the reader's rules on the raw
// bytes, and the rows, the palette and pHYs from libpng (native only), its
// own transforms standing for the driver options of the mode.
#pragma once

#include <string>
#include <vector>

#include "tests/common/pngsuite_table.h"

namespace testing_support {

// The checks are the driver's integrity checks: on unless the mode's options
// hold kQelPngOptionNoChecks, and libpng checks CRCs and the Adler-32 when
// the driver does.
SuiteExpectation ExpectationFromLibpng(const std::string& name, const std::vector<uint8_t>& file,
                                        const SuiteMode& mode);
// The plain driver: with its integrity checks on (as a host that asks for
// nothing reads), else with kQelPngOptionNoChecks.
SuiteExpectation ExpectationFromLibpng(const std::string& name, const std::vector<uint8_t>& file, bool checks);

// Every .png file of the folder, sorted by name.
std::vector<std::string> SuiteFiles(const std::string& folder);

}  // namespace testing_support
