// Our compressor driven through the ZipStream operations as the PNG writer
// drives it: input in pieces (each in an allocation of its own, so that the
// sanitizers see a read past it), output in buffers of a given size taken
// whole at every answer 2, the end asked for with zero-length input. The run
// protocol is checked on the way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace deflate_testing {

using Bytes = std::vector<uint8_t>;

struct Deflated {
  int32_t result = 0;  // the last run's answer: 3 when the stream ended
  Bytes stream;
  int32_t runs = 0;
};

// The plain compressor, or a compression level 0 to 9 (DeflateSetLevel).
constexpr int32_t kPlain = -1;
// Or'd into a level: the input is said to be filtered image rows
// (DeflateSetFilteredRows).
constexpr int32_t kFilteredRows = 0x100;

// Pieces of the given sizes in turn (repeated as needed), output buffers of outSize bytes.
Deflated DeflateWithPieces(const Bytes& data, const std::vector<size_t>& pieceSizes, int32_t outSize,
                           int32_t level = kPlain);
// Pieces of inPiece bytes.
Deflated DeflateInPieces(const Bytes& data, size_t inPiece, int32_t outSize, int32_t level = kPlain);
// One piece and an 8192-byte buffer, as the PNG writer's buffer.
Bytes DeflateWhole(const Bytes& data, int32_t level = kPlain);

// Sizes of the blocks of a zlib stream as zlib's inflate finds their ends
// (empty when zlib refuses the stream).
std::vector<size_t> ZlibBlockSizes(const Bytes& stream);

}  // namespace deflate_testing
