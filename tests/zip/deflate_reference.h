// Independent readings for the compressor's suites: the construction of code
// lengths exactly as the compressor's own rule reads, step by step, written
// plainly (every pick scans the whole alphabet, every merge renumbers its
// symbols), and a few checks of a stream's first block header.
#pragma once

#include <cstdint>
#include <vector>

namespace deflate_testing {

using Bytes = std::vector<uint8_t>;

struct ReferenceResult {
  std::vector<uint8_t> lengths;  // one per symbol, 0 for a symbol that did not occur
  bool failed = false;           // limited construction failed (a length of 8, or no record to pick)
};

// Huffman's construction with the compressor's order of picks: groups
// numbered 1..k in symbol order, merged groups numbered k + 1, k + 2, ...;
// the lightest record first, among equal weights the last single symbol not
// yet merged, else the first merged group; in limited mode records higher
// than the limit of the moment are skipped.
ReferenceResult ReferenceLengths(const std::vector<uint32_t>& frequencies, bool limited);

// 2^-length summed over the lengths, times 2^15: 32768 for a complete code.
uint32_t KraftSum(const std::vector<uint8_t>& lengths);

// The first block header of a zlib stream: BFINAL, BTYPE, HLIT, HDIST, HCLEN.
struct BlockHeader {
  uint32_t final, type, hlit, hdist, hclen;
};
BlockHeader FirstBlockHeader(const Bytes& stream);

}  // namespace deflate_testing
