#include "tools/file_io.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <initializer_list>
#include <random>
#include <system_error>

#include "platform/file_status.h"
#include "platform/files.h"
#include "tools/failure.h"

namespace tool {

namespace {


bool BeginsWithAnyOf(const std::string& name, std::initializer_list<const char*> prefixes) {
  std::string lower(name.substr(0, 8));
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  for (const char* prefix : prefixes)
    if (lower.rfind(prefix, 0) == 0) return true;
  return false;
}

bool IsFileName(const std::string& name) { return BeginsWithAnyOf(name, {"file://"}); }

// What a name that is there but no regular file is, in words; empty for a
// regular file and for a name that is not there.
std::string NotAFileWords(const std::string& path) {
  switch (platform::FileKindOf(path.c_str())) {
    case platform::FileKind::kRegular:
    case platform::FileKind::kMissing:
    case platform::FileKind::kUnknown: return "";
    case platform::FileKind::kFolder: return "Is a directory";
    case platform::FileKind::kFifo: return "is a FIFO, not a regular file; give its contents as standard input (-)";
    case platform::FileKind::kDevice: return "is a device, not a regular file; give its contents as standard input (-)";
    case platform::FileKind::kSocket: return "is a socket, not a regular file; give its contents as standard input (-)";
    case platform::FileKind::kOther: break;
  }
  return "is not a regular file";
}

Failure InputTooLarge(const std::string& name, uint64_t limit) {
  return Failure((IsStandardStream(name) ? std::string("standard input holds") : std::string("the file holds")) +
                 " more than the " + std::to_string(limit) + " bytes the tool reads (" + kMaxInputSetting + ")");
}

}  // namespace

bool IsStandardStream(const std::string& name) { return name == "-"; }

bool IsStreamName(const std::string& name) {
  return IsFileName(name) || IsMemoryName(name) || IsUrl(name);
}

bool IsUrl(const std::string& name) { return BeginsWithAnyOf(name, {"http:", "https:", "ftp:"}); }

bool IsMemoryName(const std::string& name) {
  return name.size() >= 6 && name.compare(0, 4, "mem:") == 0 && (name[4] == '/' || name[4] == '\\') &&
         (name[5] == '/' || name[5] == '\\');
}

std::string LocalPath(const std::string& name) {
  if (!IsStreamName(name)) return name;
  if (!IsFileName(name)) return "";
  std::string path = name.substr(7);
#if defined(_WIN32)
  // file:///C:/x names the drive path C:/x.
  if (path.size() >= 3 && path[0] == '/' && std::isalpha(static_cast<unsigned char>(path[1])) && path[2] == ':')
    path.erase(0, 1);
#endif
  return path;
}

uint64_t MaxInputBytes() {
  const char* text = std::getenv(kMaxInputSetting);
  if (!text || *text < '0' || *text > '9') return kDefaultMaxInputBytes;
  char* end = nullptr;
  const unsigned long long value = std::strtoull(text, &end, 10);
  return *end != '\0' || value == 0 ? kDefaultMaxInputBytes : value;
}

std::string SystemWords() {
  const int error = errno;
  return error ? std::error_code(error, std::generic_category()).message() : "the file cannot be opened";
}

void CheckSourceIsAFile(const std::string& name) {
  if (IsStandardStream(name)) return;
  const std::string path = LocalPath(name);
  if (path.empty()) return;
  if (std::string words = NotAFileWords(path); !words.empty()) throw Failure(words);
}

std::vector<uint8_t> ReadWholeInput(const std::string& name) {
  const bool standard = IsStandardStream(name);
  const uint64_t limit = MaxInputBytes();
  std::vector<uint8_t> bytes;
  std::FILE* file = stdin;
  if (!standard) {
    CheckSourceIsAFile(name);
    const std::string path = LocalPath(name);
    if (path.empty()) throw Failure("the tool reads Netpbm files from paths and standard input only");
    errno = 0;
    file = std::fopen(path.c_str(), "rb");
    if (!file) throw Failure(SystemWords());
    uint64_t size = 0;
    if (platform::FileSizeOf(path.c_str(), &size)) {
      if (size > limit) {
        std::fclose(file);
        throw InputTooLarge(name, limit);
      }
      bytes.resize(static_cast<size_t>(size) + 1);  // one more, so that the first read meets the end
    }
  }
  // Read straight into the vector, growing it in steps while more comes,
  // never past the limit by more than one step.
  constexpr size_t kStep = size_t{1} << 20;
  size_t filled = 0;
  bool failed = false;
  for (;;) {
    if (bytes.size() == filled) bytes.resize(filled + kStep);
    const size_t room = bytes.size() - filled;
    const size_t got = std::fread(bytes.data() + filled, 1, room, file);
    filled += got;
    if (filled > limit) {
      if (!standard) std::fclose(file);
      throw InputTooLarge(name, limit);
    }
    if (got < room) {
      failed = std::ferror(file) != 0;
      break;
    }
  }
  if (!standard) std::fclose(file);
  if (failed) throw Failure(standard ? "standard input cannot be read" : "the file cannot be read");
  bytes.resize(filled);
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
    throw Failure("the finished file cannot be moved into place").about(name);
  }
}

void DiscardFile(const std::string& name) { platform::FileDelete(name.c_str()); }

bool IsWrittenInPlace(const std::string& name) {
  const std::string path = LocalPath(name);
  if (path.empty()) return false;
#if !defined(_WIN32)
  if (path.rfind("/dev/", 0) == 0) return true;
#endif
  const platform::FileKind kind = platform::FileKindOf(path.c_str());
  return kind != platform::FileKind::kMissing && kind != platform::FileKind::kUnknown && kind != platform::FileKind::kRegular;
}

bool SameExistingFile(const std::string& a, const std::string& b) {
  const std::string pathA = LocalPath(a), pathB = LocalPath(b);
  if (pathA.empty() || pathB.empty() || IsStandardStream(a) || IsStandardStream(b)) return false;
  return platform::SameFile(pathA.c_str(), pathB.c_str());
}

void CheckOutputName(const std::string& name) {
  if (IsMemoryName(name))
    throw Failure("a mem:// file ends with the tool; write to a path or to standard output (-)").about(name);
  if (IsUrl(name)) throw Failure("the tool cannot write to a URL; write to a path or to standard output (-)").about(name);
}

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
  CheckOutputName(name);
  const std::string path = LocalPath(name);
  const bool direct = IsWrittenInPlace(path);
  if (!direct) temporary_ = TemporaryNameFor(path);
  errno = 0;
  file_ = std::fopen(direct ? path.c_str() : temporary_.c_str(), "wb");
  if (!file_) throw Failure(SystemWords()).about(name);
}

OutputStream::~OutputStream() {
  if (finished_ || file_ == stdout) return;
  if (file_) std::fclose(file_);
  if (!temporary_.empty()) DiscardFile(temporary_);
}

void OutputStream::write(std::span<const uint8_t> bytes) {
  errno = 0;
  if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size())
    throw Failure(file_ == stdout ? "standard output cannot be written: " + SystemWords() : SystemWords())
        .about(file_ == stdout ? std::string() : name_);
}

void OutputStream::finish() {
  if (file_ == stdout) {
    errno = 0;
    if (std::fflush(stdout) != 0) throw Failure("standard output cannot be written: " + SystemWords());
    finished_ = true;
    return;
  }
  std::FILE* file = file_;
  file_ = nullptr;
  errno = 0;
  if (std::fclose(file) != 0) {
    const std::string words = SystemWords();
    if (!temporary_.empty()) DiscardFile(temporary_);
    throw Failure(words).about(name_);
  }
  finished_ = true;
  if (!temporary_.empty()) CommitFile(temporary_, LocalPath(name_));
}

}  // namespace tool
