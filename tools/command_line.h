// What the user asked for: the command, its options and its operands, checked
// against what each command takes. Wrong usage is a UsageError, which the
// tool answers with one line and a pointer to --help, and exit status 2.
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
  bool json = false;                  // info, batches
  bool strict = false;                // info, decode, encode: no driver options, the plain driver
  bool alpha = false;                 // decode: PAM with alpha, as pngtopam -alphapam writes it
  bool palette = false;               // encode
  uint32_t dotsPerInch = 0;           // encode; 0 without --dpi
  int32_t level = 6;                  // encode --level: the writer's compression level, 0 to 9
  int32_t filter = 5;                 // encode --filter: the writer's row filter, a tag 65001 value (5: adaptive)
  bool writerChosen = false;          // --level or --filter given
  std::string outDir;                 // decode, encode: a batch when not empty
  std::string baseUrl;                // info, decode: tag 2324, what relative names are combined with
  NetpbmKind kind = NetpbmKind::kNatural;  // decode --type; kNatural without it
  bool kindGiven = false;
  unsigned jobs = 0;                  // a batch's images converted at once; 0: one per processor
  std::vector<std::string> operands;

  bool isBatch() const { return !outDir.empty(); }
  // The one image's output without --out-dir: DEST, or standard output.
  std::string dest() const { return operands.size() > 1 ? operands[1] : "-"; }
};

class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Throws UsageError.
Invocation ParseCommandLine(const std::vector<std::string>& arguments);

const char* UsageText();
// What follows a usage error's line.
inline constexpr const char* kUsageHint = "Try 'qelpng --help' for more information.";
const char* ToolVersion();

}  // namespace tool
