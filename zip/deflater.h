// The compressor for the project's own programs (tests, benchmarks, the
// command-line tool): a ZipStream with a deflate engine, owned, fed and drained
// into a byte vector. Answers are the engine's: 0, or a negative code.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "zip/zip_stream.h"

namespace zip {

constexpr int32_t kPlainCompressor = -1;

class Deflater {
 public:
  // outputSize: the engine's output buffer, at least 2 bytes; level: 0 to 9,
  // or kPlainCompressor for the compressor without levels; filteredRows: the
  // input is filtered image rows (DeflateSetFilteredRows).
  explicit Deflater(int32_t outputSize = 8192, int32_t level = kPlainCompressor, bool filteredRows = false);
  ~Deflater();
  Deflater(const Deflater&) = delete;
  Deflater& operator=(const Deflater&) = delete;

  // 0, or -4500 when the engine could not be made.
  int32_t status() const { return status_; }

  // Compresses input (empty input adds nothing) and appends what the engine
  // writes meanwhile to out.
  int32_t Write(std::span<const uint8_t> input, std::vector<uint8_t>& out);
  // Ends the stream and appends the rest of it to out.
  int32_t Finish(std::vector<uint8_t>& out);

 private:
  int32_t Run(std::vector<uint8_t>& out, bool finishing);
  void TakeOutput(std::vector<uint8_t>& out);

  ZipStream zip_{};
  std::vector<uint8_t> buffer_;
  int32_t status_ = 0;
};

// The whole zlib stream of in, into out (replaced): 0, or a negative code.
int32_t DeflateAll(std::span<const uint8_t> in, std::vector<uint8_t>& out, int32_t level = kPlainCompressor,
                   bool filteredRows = false);

}  // namespace zip
