// Why one image or one command could not be done. A failure either carries a
// code of the driver, its stream functions or the host library, whose words
// come from the message table, or is the tool's own finding, told in its own
// words without a code.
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

 private:
  int32_t code_;
};

// Throws the code's failure unless status is 0 or more.
inline int32_t Check(int32_t status) {
  if (status < 0) throw Failure(status);
  return status;
}

}  // namespace tool
