// libFuzzer target of the compressor: the first two bytes choose the sizes of
// the input pieces and of the output buffer; the rest is compressed. The
// stream must not depend on those sizes, and must inflate to the input.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "zip/deflater.h"
#include "zip/inflater.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const size_t piece = 1 + data[0] * 131u;
  const int32_t outputSize = 2 + data[1] * 61;
  const std::span<const uint8_t> input(data + 2, size - 2);

  std::vector<uint8_t> whole;
  if (zip::DeflateAll(input, whole) != 0) std::abort();

  zip::Deflater deflater(outputSize);
  std::vector<uint8_t> pieces;
  for (size_t at = 0; at < input.size(); at += piece)
    if (deflater.Write(input.subspan(at, std::min(piece, input.size() - at)), pieces) != 0) std::abort();
  if (deflater.Finish(pieces) != 0 || pieces != whole) std::abort();

  std::vector<uint8_t> back;
  if (zip::InflateAll(whole, back) != 0 || !std::equal(back.begin(), back.end(), input.begin(), input.end()))
    std::abort();
  return 0;
}
