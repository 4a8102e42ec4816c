// The engine's C++ interface for the project's own programs (tests, benchmarks,
// the command-line tool): an owner of a ZipStream with an inflate engine, and
// a whole-buffer inflate on top of it.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "zip/zip_stream.h"

namespace zip {

class Inflater {
 public:
  Inflater();  // status() tells whether the engine could be made
  ~Inflater();
  Inflater(const Inflater&) = delete;
  Inflater& operator=(const Inflater&) = delete;

  int32_t status() const { return status_; }  // 0, or -4500
  // Spans of more than 2^31 - 1 bytes are cut to that many.
  void SetOutput(std::span<uint8_t> buffer);
  void SetInput(std::span<const uint8_t> data);
  // Before the first run: the stream's Adler-32 is checked (InflateCheckTrailer).
  void CheckTrailer() { InflateCheckTrailer(&zip_); }
  int32_t Run();  // InflateRun's answer
  // Bytes written since the last SetOutput.
  size_t produced() const { return static_cast<size_t>(zip_.outCurrent - zip_.outStart); }
  ZipStream& stream() { return zip_; }

 private:
  ZipStream zip_{};
  int32_t status_;
};

// Inflates a whole zlib stream: 0; -1 for a corrupt stream; -4522 for one that
// ends before its last block; -4500 when the engine cannot be made.
int32_t InflateAll(std::span<const uint8_t> in, std::vector<uint8_t>& out);

}  // namespace zip
