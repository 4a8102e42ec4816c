#include "platform/file_status.h"

#include <limits.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>

namespace platform {

FileKind FileKindOf(const char* path) {
  struct stat status;
  if (stat(path, &status) != 0) return errno == ENOENT || errno == ENOTDIR ? FileKind::kMissing : FileKind::kUnknown;
  if (S_ISREG(status.st_mode)) return FileKind::kRegular;
  if (S_ISDIR(status.st_mode)) return FileKind::kFolder;
  if (S_ISFIFO(status.st_mode)) return FileKind::kFifo;
  if (S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode)) return FileKind::kDevice;
  if (S_ISSOCK(status.st_mode)) return FileKind::kSocket;
  return FileKind::kOther;
}

bool FileSizeOf(const char* path, uint64_t* size) {
  struct stat status;
  if (stat(path, &status) != 0 || !S_ISREG(status.st_mode)) return false;
  *size = static_cast<uint64_t>(status.st_size);
  return true;
}

bool SameFile(const char* a, const char* b) {
  struct stat first, second;
  return stat(a, &first) == 0 && stat(b, &second) == 0 && first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

std::string CanonicalPath(const char* path) {
  char resolved[PATH_MAX];
  return realpath(path, resolved) ? std::string(resolved) : std::string();
}

bool MakeFolders(const char* path) {
  const std::string whole = path;
  // Each folder on the way, from the top down; one that is there already is fine.
  for (size_t at = whole.find('/', 1); at != std::string::npos; at = whole.find('/', at + 1))
    if (at > 0 && whole[at - 1] != '/') mkdir(whole.substr(0, at).c_str(), 0777);
  mkdir(path, 0777);
  return FileKindOf(path) == FileKind::kFolder;
}

}  // namespace platform
