// Writes the table of what the driver must make of each PngSuite file in
// each mode of reading, for
// the win32 run, which has no libpng:
//   pngsuite_reference tests/data/pngsuite > tests/data/pngsuite-expected.txt
// The native conformance test derives the same table again and fails when
// the committed one differs, so the table cannot go stale.

#include <cstdio>
#include <string>

#include "tests/common/pngsuite_reference.h"
#include "tests/common/test_support.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: pngsuite_reference FOLDER\n");
    return 2;
  }
  const std::string folder = argv[1];
  std::printf("# What the driver makes of each PngSuite file in each mode of reading (tests/common/pngsuite_table.h):\n");
  std::printf("# written by tests/tools/pngsuite_reference_main.cpp from libpng's rows; checked against libpng again by every native run.\n");
  for (const std::string& name : testing_support::SuiteFiles(folder)) {
    const auto bytes = testing_support::ReadFileBytes(folder + "/" + name);
    for (const testing_support::SuiteMode& mode : testing_support::kSuiteModes)
      std::printf("%s\n",
                  testing_support::FormatExpectation(testing_support::ExpectationFromLibpng(name, bytes, mode)).c_str());
  }
  return 0;
}
