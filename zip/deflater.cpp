#include "zip/deflater.h"

#include <algorithm>
#include <new>

#include "support/error_codes.h"

namespace zip {

Deflater::Deflater(int32_t outputSize, int32_t level, bool filteredRows) {
  if (outputSize < 2) {
    status_ = kQelEngineFailed;
    return;
  }
  try {
    buffer_.resize(static_cast<size_t>(outputSize));
  } catch (const std::bad_alloc&) {
    status_ = kQelNoMemory;
    return;
  }
  status_ = DeflateCreate(&zip_);
  if (status_ == 0 && level != kPlainCompressor) status_ = DeflateSetLevel(&zip_, level);
  if (status_ == 0 && filteredRows) status_ = DeflateSetFilteredRows(&zip_);
  if (status_ == 0) DeflateSetOutput(&zip_, buffer_.data(), outputSize);
}

Deflater::~Deflater() { DeflateFree(&zip_); }

void Deflater::TakeOutput(std::vector<uint8_t>& out) {
  out.insert(out.end(), zip_.outStart, zip_.outCurrent);
  DeflateSetOutput(&zip_, buffer_.data(), static_cast<int32_t>(buffer_.size()));
}

int32_t Deflater::Run(std::vector<uint8_t>& out, bool finishing) {
  try {
    for (;;) {
      int32_t result = DeflateRun(&zip_);
      if (result == kZipOutputFull) {
        TakeOutput(out);
      } else if (result == kZipNeedsInput) {
        // While finishing, a 1 is the one a block owed before its end-of-block
        // code filled the output; the next run asks for the end again.
        if (!finishing) return 0;
        DeflateSetInput(&zip_, nullptr, 0);
      } else if (result == kZipStreamEnd) {
        TakeOutput(out);
        return 0;
      } else {
        return result;
      }
    }
  } catch (const std::bad_alloc&) {
    return kQelNoMemory;
  }
}

int32_t Deflater::Write(std::span<const uint8_t> input, std::vector<uint8_t>& out) {
  if (status_) return status_;
  // A zero-length input would ask for the end, so only non-empty pieces go in,
  // none longer than a run's 32-bit count.
  constexpr size_t kLargestPiece = 1u << 30;
  while (!input.empty()) {
    size_t piece = std::min(input.size(), kLargestPiece);
    DeflateSetInput(&zip_, input.data(), static_cast<int32_t>(piece));
    if (int32_t result = Run(out, false)) return result;
    input = input.subspan(piece);
  }
  return 0;
}

int32_t Deflater::Finish(std::vector<uint8_t>& out) {
  if (status_) return status_;
  DeflateSetInput(&zip_, nullptr, 0);
  return Run(out, true);
}

int32_t DeflateAll(std::span<const uint8_t> in, std::vector<uint8_t>& out, int32_t level, bool filteredRows) {
  out.clear();
  Deflater deflater(8192, level, filteredRows);
  if (int32_t result = deflater.Write(in, out)) return result;
  return deflater.Finish(out);
}

}  // namespace zip
