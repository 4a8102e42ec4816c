// What the user asked for: the command, its options and its operands, checked
// against what each command takes. Wrong usage is a UsageError, which the
// tool answers with the usage text and exit status 2.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "tools/netpbm.h"

namespace tool {

enum class Command { kHelp, kVersion, kOps, kInfo, kDecode, kEncode, kFormats, kInflate, kDeflate };

struct Invocation {
  Command command = Command::kHelp;
  std::string driverPath = "qelpng";  // the driver library, found beside the host library
  bool json = false;                  // info
  bool palette = false;               // encode
  uint32_t dotsPerInch = 0;           // encode; 0 without --dpi
  std::string outDir;                 // decode, encode: a batch when not empty
  std::string baseUrl;                // info, decode: tag 2324, what relative names are combined with
  NetpbmKind batchKind = NetpbmKind::kNatural;  // decode --type
  unsigned jobs = 0;                  // a batch's images converted at once; 0: one per processor
  std::vector<std::string> operands;

  bool isBatch() const { return !outDir.empty(); }
};

class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Throws UsageError.
Invocation ParseCommandLine(const std::vector<std::string>& arguments);

const char* UsageText();
const char* ToolVersion();

}  // namespace tool
