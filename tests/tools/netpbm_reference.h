// What decode must write, as Netpbm's own tools write it: pngtopnm's file
// (decode), and pngtopam -alphapam's (decode --alpha), each of a copy of the
// PNG file without its sBIT chunk, since the tool keeps samples as stored
// where those tools scale them down to sBIT's bits. Natively the tools are
// run; the win32 run, which has none, reads the list that the native run
// keeps checked against them.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tool_testing {

enum class NetpbmMode { kPnm, kPam };  // decode, decode --alpha

const char* ModeName(NetpbmMode mode);

// True where pngtopnm and pngtopam are at hand (native, with netpbm installed).
bool NetpbmAvailable();

// The bytes pngtopnm or pngtopam -alphapam writes for the PNG file, with
// pngtopam's one known fault mended (it leaves the pixels of an RGB image's
// tRNS colour opaque, where PNG and libpng make them transparent); nullopt
// when netpbm refuses the file, or is not at hand.
std::optional<std::vector<uint8_t>> NetpbmDecoding(const std::string& pngPath, NetpbmMode mode);

uint64_t BytesHash(const std::vector<uint8_t>& bytes);

// One line of the list: the bytes netpbm writes (their count and hash), or
// the code with which the tool refuses a file that netpbm refuses.
struct NetpbmEntry {
  bool accepted = false;
  int32_t code = 0;
  uint64_t size = 0;
  uint64_t hash = 0;
};

// Keyed "pngsuite/NAME.png MODE" (MODE pnm or pam).
using NetpbmList = std::map<std::string, NetpbmEntry>;
std::string NetpbmKey(const std::string& name, NetpbmMode mode);
std::string NetpbmListPath();
NetpbmList ReadNetpbmList(const std::string& path);
void WriteNetpbmList(const std::string& path, const NetpbmList& entries);
// The list of tests/data/tool, read once.
const NetpbmList& NetpbmReferences();

}  // namespace tool_testing
