#include "tools/command_line.h"

#include <map>

#include "tools/file_io.h"

namespace tool {

namespace {

constexpr uint32_t kMaxDotsPerInch = 65535;  // the driver reads resolutions back as 16-bit values
// Far beyond any machine's processors; each worker holds a whole image.
constexpr unsigned kMaxJobs = 1024;

// Built on the first call and returned by reference, so that find() and end() in ParseCommandLine
// refer to the same map. kHelp and kVersion have no word here; they are reached through options
// alone.
const std::map<std::string, Command>& CommandNames() {
  static const std::map<std::string, Command> names = {
      {"info", Command::kInfo},       {"decode", Command::kDecode},   {"encode", Command::kEncode},
      {"formats", Command::kFormats}, {"inflate", Command::kInflate}, {"deflate", Command::kDeflate},
      {"ops", Command::kOps},
  };
  return names;
}

uint32_t ParseDotsPerInch(const std::string& text) {
  // std::stoul would accept leading spaces and signs, and throws its own exception types on bad
  // text, so only digits may reach it. Five of them stay below 100000 and fit uint32_t: 00300
  // gives 300, while 70000 passes here and fails the range check.
  if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos)
    throw UsageError("--dpi takes a whole number from 1 to 65535");
  uint32_t value = static_cast<uint32_t>(std::stoul(text));
  // Zero must be refused because dotsPerInch 0 stands for a call without --dpi.
  if (value == 0 || value > kMaxDotsPerInch) throw UsageError("--dpi takes a whole number from 1 to 65535");
  return value;
}

int32_t ParseLevel(const std::string& text) {
  if (text.size() != 1 || text[0] < '0' || text[0] > '9') throw UsageError("--level takes a whole number from 0 to 9");
  return text[0] - '0';
}

// The row filters by name, as tag 65001 numbers them.
int32_t ParseFilter(const std::string& text) {
  static const std::map<std::string, int32_t> filters = {{"none", 0}, {"sub", 1},   {"up", 2},
                                                         {"average", 3}, {"paeth", 4}, {"adaptive", 5}};
  auto found = filters.find(text);
  if (found == filters.end()) throw UsageError("--filter takes none, sub, up, average, paeth or adaptive");
  return found->second;
}

// Works like ParseDotsPerInch, with four digits as the limit: 9999 is parsed and then refused by
// the range. Zero is refused too, since jobs 0 means one worker per processor.
unsigned ParseJobs(const std::string& text) {
  const std::string message = "-j takes a whole number from 1 to " + std::to_string(kMaxJobs);
  if (text.empty() || text.size() > 4 || text.find_first_not_of("0123456789") != std::string::npos)
    throw UsageError(message);
  unsigned value = static_cast<unsigned>(std::stoul(text));
  if (value == 0 || value > kMaxJobs) throw UsageError(message);
  return value;
}

// The message is built before the call even when the condition holds, so its expression must be
// valid in both cases.
void Require(bool condition, const std::string& message) {
  if (!condition) throw UsageError(message);
}

void CheckOperands(const Invocation& call, const std::string& commandName) {
  const size_t count = call.operands.size();
  switch (call.command) {
    case Command::kInfo: Require(count >= 1, "info needs at least one SRC"); break;
    case Command::kDecode:
    case Command::kEncode:
      if (call.isBatch()) {
        Require(count >= 1, commandName + " --out-dir needs at least one SRC");
        for (const std::string& source : call.operands)
          Require(source != "-", "standard input (-) cannot be part of a batch");
      } else {
        Require(count >= 1 && count <= 2, commandName + " takes SRC and at most one DEST, or --out-dir DIR and SRC...");
        NetpbmKind kind;
        if (call.command == Command::kDecode && !call.kindGiven && count == 2) {
          const std::string& dest = call.operands[1];
          const bool named = KindFromExtension(dest, &kind);
          Require(dest == "-" || named || IsWrittenInPlace(dest),
                  "decode's DEST must end in .pam, .pbm, .pgm, .ppm or .pnm, or --type must give the kind");
          Require(!call.alpha || !named || kind == NetpbmKind::kPam, "--alpha writes PAM: DEST must end in .pam");
        }
      }
      break;
    case Command::kInflate:
    case Command::kDeflate: Require(count <= 2, commandName + " takes at most SRC and DEST"); break;
    default: Require(count == 0, commandName + " takes no operands"); break;
  }
}

}  // namespace

Invocation ParseCommandLine(const std::vector<std::string>& arguments) {
  Invocation call;
  size_t at = 0;
  // Options of the tool itself come before the command.
  for (; at < arguments.size(); ++at) {
    const std::string& argument = arguments[at];
    if (argument == "--help" || argument == "-h") return call;
    if (argument == "--version") {
      call.command = Command::kVersion;
      return call;
    }
    if (argument == "--driver") {
      Require(at + 1 < arguments.size(), "--driver needs a PATH");
      call.driverPath = arguments[++at];
      continue;
    }
    if (argument.rfind("--driver=", 0) == 0) {
      call.driverPath = argument.substr(9);
      continue;
    }
    Require(argument.empty() || argument[0] != '-', "unknown option " + argument);
    break;
  }
  Require(at < arguments.size(), "no command given");
  const std::string commandName = arguments[at++];
  auto found = CommandNames().find(commandName);
  Require(found != CommandNames().end(), "unknown command " + commandName);
  call.command = found->second;

  bool optionsEnded = false;
  for (; at < arguments.size(); ++at) {
    std::string argument = arguments[at];
    if (optionsEnded || argument == "-" || argument.empty() || argument[0] != '-') {
      call.operands.push_back(argument);
      continue;
    }
    if (argument == "--") {
      optionsEnded = true;
      continue;
    }
    if (argument == "--help" || argument == "-h") {
      call.command = Command::kHelp;
      return call;
    }
    std::string value;
    bool hasValue = false;
    if (argument.size() > 2 && argument.rfind("-j", 0) == 0 && argument.find_first_not_of("0123456789", 2) == std::string::npos) {
      value = argument.substr(2);  // -j8
      argument.resize(2);
      hasValue = true;
    } else if (size_t equals = argument.find('='); equals != std::string::npos) {
      value = argument.substr(equals + 1);
      argument.resize(equals);
      hasValue = true;
    }
    auto takeValue = [&]() -> std::string {
      if (hasValue) return value;
      Require(at + 1 < arguments.size(), argument + " needs a value");
      return arguments[++at];
    };
    auto noValue = [&]() { Require(!hasValue, argument + " takes no value"); };
    const Command command = call.command;
    if (argument == "--json" && (command == Command::kInfo || command == Command::kDecode || command == Command::kEncode)) {
      noValue();
      call.json = true;
    } else if (argument == "--strict" && (command == Command::kInfo || command == Command::kDecode || command == Command::kEncode)) {
      noValue();
      call.strict = true;
    } else if (argument == "--alpha" && command == Command::kDecode) {
      noValue();
      call.alpha = true;
    } else if (argument == "--palette" && command == Command::kEncode) {
      noValue();
      call.palette = true;
    } else if (argument == "--dpi" && command == Command::kEncode) {
      call.dotsPerInch = ParseDotsPerInch(takeValue());
    } else if (argument == "--level" && command == Command::kEncode) {
      call.level = ParseLevel(takeValue());
      call.writerChosen = true;
    } else if (argument == "--filter" && command == Command::kEncode) {
      call.filter = ParseFilter(takeValue());
      call.writerChosen = true;
    } else if (argument == "--out-dir" && (command == Command::kDecode || command == Command::kEncode)) {
      call.outDir = takeValue();
      Require(!call.outDir.empty(), "--out-dir needs a folder");
    } else if (argument == "--base" && (command == Command::kInfo || command == Command::kDecode)) {
      call.baseUrl = takeValue();
      Require(!call.baseUrl.empty(), "--base needs a URL");
    } else if (argument == "--type" && command == Command::kDecode) {
      Require(KindFromName(takeValue(), &call.kind), "--type takes pam, pbm, pgm, ppm or pnm");
      call.kindGiven = true;
    } else if ((argument == "-j" || argument == "--jobs") && (command == Command::kDecode || command == Command::kEncode)) {
      call.jobs = ParseJobs(takeValue());
    } else {
      throw UsageError("unknown option " + argument + " for " + commandName);
    }
  }
  Require(!call.json || call.command == Command::kInfo || call.isBatch(),
          "--json goes with info and with batches (--out-dir)");
  Require(!(call.alpha && call.strict), "--alpha asks the driver for alpha, and --strict asks for nothing: give one of them");
  Require(!(call.writerChosen && call.strict),
          "--level and --filter ask the writer for its options, and --strict asks for nothing: give one of them");
  Require(!call.alpha || !call.kindGiven || call.kind == NetpbmKind::kPam, "--alpha writes PAM: --type must be pam");
  // As Netpbm's tools do, an image command without a file reads standard input.
  const bool imageCommand = call.command == Command::kInfo || call.command == Command::kDecode || call.command == Command::kEncode;
  if (imageCommand && !call.isBatch() && call.operands.empty()) call.operands.push_back("-");
  CheckOperands(call, commandName);
  return call;
}

const char* UsageText() {
  return "usage: qelpng [--driver PATH] COMMAND [OPTIONS] ARGUMENTS\n"
         "\n"
         "commands:\n"
         "  info [--json] [--strict] [--base URL] [SRC...]\n"
         "                                  what each image's tags and chunks say: size, samples,\n"
         "                                  colours, resolution, file size, the file's bit depth,\n"
         "                                  interlace, alpha and transparency\n"
         "  decode [--type KIND | --alpha] [--strict] [--base URL] [SRC [DEST]]\n"
         "                                  the image as Netpbm, to standard output without DEST,\n"
         "                                  as pngtopnm writes it; the kind from --type (pam, pbm,\n"
         "                                  pgm, ppm, or pnm for the plainest), else from DEST's\n"
         "                                  extension, else the plainest; --alpha writes PAM with\n"
         "                                  the alpha and transparency, as pngtopam -alphapam does\n"
         "  decode --out-dir DIR [-j N] [--type KIND | --alpha] [--strict] [--json] [--base URL] SRC...\n"
         "                                  a batch, one file per image in DIR\n"
         "  encode [--level N] [--filter F] [--palette] [--dpi N] [--strict] [SRC [DEST]]\n"
         "                                  a Netpbm file (P1 to P7, PAM with alpha too) as PNG,\n"
         "                                  to standard output without DEST, at the depth its\n"
         "                                  maxval needs (1, 2, 4, 8 or 16 bits); --level N\n"
         "                                  compresses at 0 (stored) to 9 (6 unless given),\n"
         "                                  --filter F filters every row with none, sub, up,\n"
         "                                  average, paeth, or adaptive (a choice per row, the\n"
         "                                  default); --palette writes a palette of at most 256\n"
         "                                  colours, --dpi N the resolution\n"
         "  encode [--level N] [--filter F] [--palette] [--dpi N] [--strict] --out-dir DIR [-j N]\n"
         "         [--json] SRC...          a batch, DIR/NAME.png for each\n"
         "  formats                         the driver's name and the kinds of image it writes\n"
         "  inflate [SRC [DEST]]            a zlib stream decompressed (standard input and output\n"
         "  deflate [SRC [DEST]]            by default), or compressed\n"
         "  ops                             the driver's interface number and its 23 operations\n"
         "\n"
         "The tool asks the driver for every PNG: interlaced, 2- and 16-bit images, alpha,\n"
         "transparency and palettes read; filters, levels and alpha written. --strict asks\n"
         "for nothing, so that the plain driver reads and writes as it always has\n"
         "(non-interlaced images of 1, 4 and 8 bits, alpha dropped; rows written unfiltered\n"
         "at one level), for scripts and tests that need exactly that.\n"
         "\n"
         "A batch converts N images at once (-j N or --jobs N; one per processor unless given)\n"
         "and prints one line per image in the order of the SRCs; an interrupted batch keeps\n"
         "the images it finished and says which they are. A batch never writes over one of\n"
         "its sources.\n"
         "\n"
         "SRC and DEST may be - for standard input or output, which info, decode and encode\n"
         "read and write without them; SRC may be any name the driver's\n"
         "stream functions open: a path, a file:// name, an http:, https: or ftp: URL, or a\n"
         "mem:// name; DEST is a path, a file:// name or -. With --base URL, a SRC that is no\n"
         "URL is taken relative to that URL. A named SRC must be a regular file; standard\n"
         "input and Netpbm files are read up to QELPNG_MAX_INPUT_BYTES (1 GiB unless set).\n"
         "Failures are reported one line each and give exit status 1; wrong usage gives 2.\n"
         "With --json, info and batches print one JSON object a file on standard output,\n"
         "failures included (file, code, message), and nothing else.\n"
         "\n"
         "  --driver PATH  load this driver library instead of qelpng beside the host library\n"
         "  --help         show this text\n"
         "  --version      show the tool's version\n";
}

const char* ToolVersion() { return "1.0.0"; }

}  // namespace tool
