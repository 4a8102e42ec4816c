#include "platform/file_status.h"

#include <filesystem>
#include <system_error>

namespace platform {

namespace fs = std::filesystem;

FileKind FileKindOf(const char* path) {
  std::error_code error;
  const fs::file_status status = fs::status(path, error);
  if (error) return status.type() == fs::file_type::not_found ? FileKind::kMissing : FileKind::kUnknown;
  switch (status.type()) {
    case fs::file_type::not_found: return FileKind::kMissing;
    case fs::file_type::regular: return FileKind::kRegular;
    case fs::file_type::directory: return FileKind::kFolder;
    case fs::file_type::fifo: return FileKind::kFifo;
    case fs::file_type::character:
    case fs::file_type::block: return FileKind::kDevice;
    case fs::file_type::socket: return FileKind::kSocket;
    default: return FileKind::kOther;
  }
}

bool FileSizeOf(const char* path, uint64_t* size) {
  std::error_code error;
  const uintmax_t bytes = fs::file_size(path, error);
  if (error) return false;
  *size = bytes;
  return true;
}

bool SameFile(const char* a, const char* b) {
  std::error_code error;
  return fs::equivalent(a, b, error) && !error;
}

std::string CanonicalPath(const char* path) {
  std::error_code error;
  const fs::path canonical = fs::canonical(path, error);
  return error ? std::string() : canonical.string();
}

bool MakeFolders(const char* path) {
  std::error_code error;
  fs::create_directories(path, error);
  return fs::is_directory(path, error);
}

}  // namespace platform
