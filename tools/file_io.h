// The tool's own files: what a name means to the tool (standard input or
// output, a path, a file:// name, a name of the driver's stream functions),
// whole inputs read within a bound, and outputs that appear under their name
// only once they are complete, so a failure or an interruption never leaves a
// half-written file or destroys an older one.
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

namespace tool {

bool IsStandardStream(const std::string& name);

// Names that the driver's stream functions take as other than plain paths
// (URLs, file:// and mem:// names).
bool IsStreamName(const std::string& name);
// Names that the driver reads through the internet library: http:, https:
// and ftp:, in any case.
bool IsUrl(const std::string& name);
// Names of the RAM disk, as the stream functions tell them: "mem:" and a run
// of slashes or backslashes.
bool IsMemoryName(const std::string& name);
// The path a name stands for on this machine: a file:// name without its
// scheme, a plain path as it is; empty for every other stream name.
std::string LocalPath(const std::string& name);

// The most bytes the tool reads into memory from one input (standard input,
// or a Netpbm file): QELPNG_MAX_INPUT_BYTES, 1 GiB unless set.
inline constexpr const char* kMaxInputSetting = "QELPNG_MAX_INPUT_BYTES";
inline constexpr uint64_t kDefaultMaxInputBytes = uint64_t{1} << 30;
uint64_t MaxInputBytes();

// The system's own words for the last failure of a C library call (errno):
// "No such file or directory".
std::string SystemWords();

// Refuses a named source that the tool or the driver would wait on, or read
// without end: a FIFO, a device, a socket, a folder. Quiet for regular files,
// for names that do not exist (the open says why) and for stream names.
// Throws Failure.
void CheckSourceIsAFile(const std::string& name);

// The whole file, or all of standard input for "-", at most MaxInputBytes().
// Throws Failure.
std::vector<uint8_t> ReadWholeInput(const std::string& name);

// A temporary name beside the final one.
std::string TemporaryNameFor(const std::string& name);

// Moves the complete file into place. Throws Failure.
void CommitFile(const std::string& temporary, const std::string& name);
// Removes what a failure left; quiet when there is nothing.
void DiscardFile(const std::string& name);

// An output written as it is, not through a temporary file beside it: a file
// that exists and is not regular (a FIFO, a device), and every name under
// /dev/ (/dev/stdout is the standard output's file, whatever it is).
bool IsWrittenInPlace(const std::string& name);

// True when both names are one existing file (the same file through links too).
bool SameExistingFile(const std::string& a, const std::string& b);

// Refuses an output name the tool cannot make into a lasting file: a mem://
// name (the RAM disk ends with the tool) or a URL. Throws Failure.
void CheckOutputName(const std::string& name);

// Output to a file, written piece by piece: standard output for "-"; a file
// that exists and is not regular (/dev/stdout, a FIFO) directly; any other
// name through a temporary file beside it, moved into place by finish().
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
  std::string temporary_;  // empty when written directly
  std::FILE* file_ = nullptr;
  bool finished_ = false;
};

// Writes the bytes to the file named as OutputStream does. Throws Failure.
void WriteWholeOutput(const std::string& name, std::span<const uint8_t> bytes);

}  // namespace tool
