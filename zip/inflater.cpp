/*
 * Wraps the resumable C engine in an owning class and drives a whole in-memory stream through it.
 * InflateAll loops on Run, whose answer decides whether to grow the output, give the next input
 * piece or stop.
 */
#include "zip/inflater.h"

#include <algorithm>
#include <limits>

#include "support/error_codes.h"

namespace zip {

namespace {

int32_t ClampedLength(size_t size) {
  // The minimum is taken before narrowing: 3000000000 cast directly would become -1294967296.
  return static_cast<int32_t>(std::min<size_t>(size, std::numeric_limits<int32_t>::max()));
}

}  // namespace

// zip_ is declared before status_, so the record is already zeroed when InflateCreate gets it.
Inflater::Inflater() : status_(InflateCreate(&zip_)) {}

Inflater::~Inflater() { InflateFree(&zip_); }

void Inflater::SetOutput(std::span<uint8_t> buffer) { InflateSetOutput(&zip_, buffer.data(), ClampedLength(buffer.size())); }

void Inflater::SetInput(std::span<const uint8_t> data) { InflateSetInput(&zip_, data.data(), ClampedLength(data.size())); }

int32_t Inflater::Run() { return InflateRun(&zip_); }

int32_t InflateAll(std::span<const uint8_t> in, std::vector<uint8_t>& out) {
  out.clear();
  Inflater inflater;
  if (inflater.status() != 0) return inflater.status();
  constexpr size_t kChunk = 1 << 16;
  size_t given = 0;
  size_t inputPiece = static_cast<size_t>(ClampedLength(in.size()));
  inflater.SetInput(in.first(inputPiece));
  given = inputPiece;
  out.resize(kChunk);
  size_t written = 0;
  inflater.SetOutput(std::span(out).subspan(written));
  for (;;) {
    int32_t result = inflater.Run();
    // produced() restarts at each SetOutput, so earlier chunks are added: 65536 + 100 gives 65636.
    size_t produced = written + inflater.produced();
    if (result == kZipStreamEnd) {
      out.resize(produced);
      return 0;
    }
    if (result == kZipOutputFull) {
      written = produced;
      // Growing may move the vector's storage, so the engine needs the new address before the next
      // Run.
      out.resize(written + kChunk);
      inflater.SetOutput(std::span(out).subspan(written));
    } else if (result == kZipNeedsInput) {
      // All input is consumed without a stream end; the bytes decoded so far stay in out.
      if (given == in.size()) {
        out.resize(produced);
        return kQelDataUsedUp;
      }
      inputPiece = static_cast<size_t>(ClampedLength(in.size() - given));
      inflater.SetInput(in.subspan(given, inputPiece));
      given += inputPiece;
    } else {
      out.resize(produced);
      return result;
    }
  }
}

}  // namespace zip
