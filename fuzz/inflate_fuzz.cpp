// libFuzzer target of the inflate engine. The first two bytes choose the sizes
// of the input and output pieces, and the first byte's top bit whether the
// engine checks the Adler-32 trailer; the rest is the stream. It is inflated in one
// run (mostly the fast path) and in those pieces (mostly the state machine):
// both must answer alike, and alike bytes where the stream ends.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "zip/zip_stream.h"

namespace {

struct Outcome {
  int32_t result;
  std::vector<uint8_t> bytes;
};

Outcome Inflate(const uint8_t* data, size_t size, size_t inPiece, size_t outPiece, bool checkTrailer) {
  ZipStream zip{};
  if (InflateCreate(&zip) != 0) return {-4500, {}};
  if (checkTrailer) InflateCheckTrailer(&zip);
  std::vector<uint8_t> buffer(outPiece), out;
  std::vector<uint8_t> piece;  // each piece in a block of its own
  size_t given = 0;
  InflateSetOutput(&zip, buffer.data(), static_cast<int32_t>(outPiece));
  InflateSetInput(&zip, data, 0);
  int32_t result;
  for (;;) {
    result = InflateRun(&zip);
    if (result == kZipOutputFull && out.size() < (1u << 24)) {
      out.insert(out.end(), buffer.begin(), buffer.end());
      InflateSetOutput(&zip, buffer.data(), static_cast<int32_t>(outPiece));
    } else if (result == kZipNeedsInput && given < size) {
      size_t length = std::min(inPiece, size - given);
      piece.assign(data + given, data + given + length);
      InflateSetInput(&zip, piece.data(), static_cast<int32_t>(length));
      given += length;
    } else {
      out.insert(out.end(), zip.outStart, zip.outCurrent);
      break;
    }
  }
  InflateFree(&zip);
  return {result, out};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  size_t inPiece = 1 + data[0] % 16;
  size_t outPiece = 1 + data[1] * 37;
  const bool checkTrailer = (data[0] & 0x80) != 0;
  Outcome whole = Inflate(data + 2, size - 2, size, 1 << 16, checkTrailer);
  Outcome pieces = Inflate(data + 2, size - 2, inPiece, outPiece, checkTrailer);
  if (whole.result == 2 || pieces.result == 2) return 0;  // stopped at the size cap
  if (whole.result != pieces.result) __builtin_trap();
  if (whole.result == kZipStreamEnd && whole.bytes != pieces.bytes) __builtin_trap();
  return 0;
}
