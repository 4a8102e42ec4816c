// libFuzzer target of the compressor and the row filters. The first bytes
// choose: the sizes of the input pieces and of the output buffer, the
// compressor (the plain one or a level 0 to 9, the input said to be filtered
// rows or not), and a filter (none, one of
// the five types, or the adaptive choice) with a pixel size and a row length
// for the rest, which is filtered as the writer filters rows. Every filtered
// row must unfilter back to itself; the stream must not depend on the piece
// and output sizes, and must inflate to the filtered bytes.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "png/row_filter.h"
#include "png/unfilter.h"
#include "zip/deflater.h"
#include "zip/inflater.h"

namespace {

constexpr size_t kHeader = 5;
constexpr int32_t kPixelSizes[] = {1, 2, 3, 4, 6, 8};

// The input's whole rows filtered (each byte of the type before its row), the
// rest as it stands.
std::vector<uint8_t> Filtered(std::span<const uint8_t> input, int filter, int32_t bpp, size_t rowLength) {
  std::vector<uint8_t> out;
  std::vector<uint8_t> above(rowLength, 0), row(rowLength), back(rowLength);
  size_t at = 0;
  for (; at + rowLength <= input.size(); at += rowLength) {
    const uint8_t* raw = input.data() + at;
    const auto length = static_cast<int32_t>(rowLength);
    const auto type = filter == 5 ? ChooseRowFilter(above.data(), raw, length, bpp) : static_cast<uint8_t>(filter);
    if (type > kFilterPaeth) std::abort();
    FilterRow(above.data(), raw, row.data(), type, length, bpp);
    UnfilterInto(above.data(), row.data(), back.data(), type, length, bpp);
    if (!std::equal(back.begin(), back.end(), raw)) std::abort();
    out.push_back(type);
    out.insert(out.end(), row.begin(), row.end());
    above.assign(raw, raw + rowLength);
  }
  out.insert(out.end(), input.begin() + static_cast<ptrdiff_t>(at), input.end());
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < kHeader) return 0;
  const size_t piece = 1 + data[0] * 131u;
  const int32_t outputSize = 2 + data[1] * 61;
  const int32_t level = data[2] % 11 == 10 ? zip::kPlainCompressor : data[2] % 11;
  const bool filteredRows = (data[2] / 11) % 2 != 0;
  const int filter = data[3] % 7;  // 6: no filtering
  const int32_t bpp = kPixelSizes[(data[3] >> 4) % 6];
  const size_t rowLength = 1 + data[4];
  std::span<const uint8_t> rest(data + kHeader, size - kHeader);
  const std::vector<uint8_t> filtered =
      filter == 6 ? std::vector<uint8_t>(rest.begin(), rest.end()) : Filtered(rest, filter, bpp, rowLength);
  const std::span<const uint8_t> input(filtered);

  std::vector<uint8_t> whole;
  if (zip::DeflateAll(input, whole, level, filteredRows) != 0) std::abort();

  zip::Deflater deflater(outputSize, level, filteredRows);
  std::vector<uint8_t> pieces;
  for (size_t at = 0; at < input.size(); at += piece)
    if (deflater.Write(input.subspan(at, std::min(piece, input.size() - at)), pieces) != 0) std::abort();
  if (deflater.Finish(pieces) != 0 || pieces != whole) std::abort();

  std::vector<uint8_t> back;
  if (zip::InflateAll(whole, back) != 0 || !std::equal(back.begin(), back.end(), input.begin(), input.end()))
    std::abort();
  return 0;
}
