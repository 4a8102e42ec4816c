// Why one image or one command could not be done. A failure either carries a
// code of the driver, its stream functions or the host library, whose words
// come from the message table, or is the tool's own finding, told in its own
// words without a code. It may name the file it concerns, when that is not the
// image's source (the output that could not be written, say).
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace tool {

class Failure : public std::runtime_error {
 public:
  // A code answered by the driver, its stream functions or the host library.
  explicit Failure(int32_t code);
  // A code told in words that fit the case better than the table's.
  Failure(int32_t code, const std::string& message) : std::runtime_error(message), code_(code) {}
  // The tool's own finding.
  explicit Failure(const std::string& message) : std::runtime_error(message), code_(0) {}

  bool hasCode() const { return code_ != 0; }
  int32_t code() const { return code_; }

  // The file the failure concerns; empty for the image's source.
  const std::string& file() const { return file_; }
  Failure& about(const std::string& file) {
    file_ = file;
    return *this;
  }

 private:
  int32_t code_;
  std::string file_;
};

// Throws the code's failure unless status is 0 or more.
inline int32_t Check(int32_t status) {
  if (status < 0) throw Failure(status);
  return status;
}

}  // namespace tool
