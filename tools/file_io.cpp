/*
 * Reads whole inputs and writes outputs by way of a temporary file. An OutputStream opens that
 * file beside the destination, write adds to it, and finish closes it and hands it to CommitFile,
 * which moves it into place or removes it. A stream destroyed without a call to finish removes its
 * temporary file. Standard input and output bypass this: they are used directly and left open.
 */
#include "tools/file_io.h"

#include <algorithm>
#include <cctype>
#include <initializer_list>
#include <random>

#include "platform/files.h"
#include "tools/failure.h"

namespace tool {

namespace {

void CloseQuietly(std::FILE* file) {
  if (file && file != stdout && file != stdin) std::fclose(file);
}

bool BeginsWithAnyOf(const std::string& name, std::initializer_list<const char*> prefixes) {
  std::string lower(name.substr(0, 8));
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  for (const char* prefix : prefixes)
    if (lower.rfind(prefix, 0) == 0) return true;
  return false;
}

}  // namespace

bool IsStandardStream(const std::string& name) { return name == "-"; }

bool IsStreamName(const std::string& name) {
  return BeginsWithAnyOf(name, {"file://", "mem://", "http:", "https:", "ftp:"});
}

bool IsUrl(const std::string& name) { return BeginsWithAnyOf(name, {"http:", "https:", "ftp:"}); }

std::vector<uint8_t> ReadWholeInput(const std::string& name) {
  const bool standard = IsStandardStream(name);
  std::FILE* file = standard ? stdin : std::fopen(name.c_str(), "rb");
  if (!file) throw Failure("the file cannot be opened");
  std::vector<uint8_t> bytes;
  uint8_t buffer[65536];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.insert(bytes.end(), buffer, buffer + got);
  // The error flag belongs to the open stream, so it is read before fclose.
  const bool failed = std::ferror(file) != 0;
  if (!standard) std::fclose(file);
  if (failed) throw Failure("the file cannot be read");
  return bytes;
}

std::string TemporaryNameFor(const std::string& name) {
  // One generator a thread: the workers of a batch name their files at once.
  thread_local std::mt19937 generator{std::random_device{}()};
  // A dot, eight hex digits and ".part" make 14 characters, which fit with the closing null.
  char suffix[16];
  std::snprintf(suffix, sizeof suffix, ".%08x.part", static_cast<unsigned>(generator()));
  return name + suffix;
}

void CommitFile(const std::string& temporary, const std::string& name) {
  if (!platform::FileReplace(temporary.c_str(), name.c_str())) {
    DiscardFile(temporary);
    throw Failure("the finished file cannot be moved into place");
  }
}

void DiscardFile(const std::string& name) { platform::FileDelete(name.c_str()); }

void WriteWholeOutput(const std::string& name, std::span<const uint8_t> bytes) {
  OutputStream out(name);
  out.write(bytes);
  out.finish();
}

OutputStream::OutputStream(const std::string& name) : name_(name) {
  if (IsStandardStream(name)) {
    file_ = stdout;
    return;
  }
  temporary_ = TemporaryNameFor(name);
  file_ = std::fopen(temporary_.c_str(), "wb");
  if (!file_) throw Failure("the file cannot be created");
}

OutputStream::~OutputStream() {
  if (finished_ || file_ == stdout) return;
  CloseQuietly(file_);
  DiscardFile(temporary_);
}

void OutputStream::write(std::span<const uint8_t> bytes) {
  if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size())
    throw Failure("the file cannot be written");
}

void OutputStream::finish() {
  if (file_ == stdout) {
    if (std::fflush(stdout) != 0) throw Failure("standard output cannot be written");
    finished_ = true;
    return;
  }
  std::FILE* file = file_;
  // fclose ends the stream even when it fails, so the member is cleared first; otherwise the
  // destructor would close it again.
  file_ = nullptr;
  // Buffered bytes may be written only now, so a failed close counts as a failed write.
  if (std::fclose(file) != 0) {
    DiscardFile(temporary_);
    throw Failure("the file cannot be written");
  }
  // Set before CommitFile, which removes the temporary file itself when it throws, so the
  // destructor has nothing left to do.
  finished_ = true;
  CommitFile(temporary_, name_);
}

}  // namespace tool
