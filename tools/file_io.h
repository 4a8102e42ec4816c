// The tool's own files: whole inputs read from a path or standard input, and
// outputs that appear under their name only once they are complete, so a
// failure never leaves a half-written file or destroys an older one.
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

namespace tool {

bool IsStandardStream(const std::string& name);

// The whole file, or all of standard input for "-". Throws Failure.
std::vector<uint8_t> ReadWholeInput(const std::string& name);

// Names that the driver's stream functions take as other than plain paths
// (URLs, file:// and mem:// names): the tool cannot place a temporary file
// beside them.
bool IsStreamName(const std::string& name);
// Names that the driver reads through the internet library: http:, https:
// and ftp:, in any case.
bool IsUrl(const std::string& name);

// A temporary name beside the final one.
std::string TemporaryNameFor(const std::string& name);

// Moves the complete file into place. Throws Failure.
void CommitFile(const std::string& temporary, const std::string& name);
// Removes what a failure left; quiet when there is nothing.
void DiscardFile(const std::string& name);

// Writes the bytes to the file named through a temporary file, or to standard
// output for "-". Throws Failure.
void WriteWholeOutput(const std::string& name, std::span<const uint8_t> bytes);

// Output to a file written piece by piece, or to standard output for "-".
class OutputStream {
 public:
  explicit OutputStream(const std::string& name);  // throws Failure
  ~OutputStream();  // discards an unfinished file
  OutputStream(const OutputStream&) = delete;
  OutputStream& operator=(const OutputStream&) = delete;

  void write(std::span<const uint8_t> bytes);  // throws Failure
  void finish();  // throws Failure

 private:
  std::string name_;
  std::string temporary_;
  std::FILE* file_ = nullptr;
  bool finished_ = false;
};

}  // namespace tool
