// Inputs and helpers shared by the engine's suites: the data the references
// compress (rows of the Kodak photographs and of PngSuite images, each
// preceded by the filter type byte 0, as the PNG writer feeds the compressor;
// random bytes, long runs, text), zlib streams of them, and our inflater
// driven in one run or one byte at a time.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zip_testing {

using Bytes = std::vector<uint8_t>;

// The rows of a non-interlaced PNG file, decoded with zlib and unfiltered,
// each preceded by 0; `firstRow` and `rowCount` pick a stretch (all by default).
Bytes PngRows(const std::string& path, uint32_t firstRow = 0, uint32_t rowCount = 0xFFFFFFFF);

struct NamedInput {
  std::string name;
  Bytes bytes;
};
// The inputs of the reference cross-checks, sampled to keep the suites quick:
// Kodak rows, PngSuite rows, random bytes, long runs, text, empty.
const std::vector<NamedInput>& ReferenceInputs();

Bytes RandomBytes(size_t size, uint32_t seed);
Bytes Text(size_t size);

// zlib's stream of `data` (memory level 8).
Bytes ZlibCompress(const Bytes& data, int level, int windowBits = 15, int strategy = 0);

// zlib's inflate of a whole stream: its last status (Z_STREAM_END when it
// accepted the stream) and the bytes it gave.
int ZlibInflateStatus(const Bytes& stream, Bytes& out);
// The stream with the Adler-32 of `data` behind it, as zlib's inflate wants.
Bytes WithAdler32(Bytes stream, const Bytes& data);

struct Inflated {
  int32_t result;  // the last run's answer
  Bytes bytes;
  int32_t engineFailure = 0;  // the engine's own code, when it failed
};
// All input and an output buffer larger than `expectedSize`, one run.
Inflated InflateInOneRun(const Bytes& stream, size_t expectedSize);
// Input given one byte per set-input and output one byte per set-output,
// until the stream ends, fails or the input is used up (then result 1).
Inflated InflateByteByByte(const Bytes& stream);
// Input given in pieces of `inPiece` bytes, output in buffers of `outPiece`;
// with checkTrailer, the engine checks the stream's Adler-32.
Inflated InflateInPieces(const Bytes& stream, size_t inPiece, size_t outPiece, bool checkTrailer = false);

}  // namespace zip_testing
