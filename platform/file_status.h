// What a path names, for a program that must tell a regular file from a
// folder, a FIFO or a device before it reads or writes it: the kind of file
// (symbolic links followed), its size, whether two paths name one file, the
// path with its links and dots resolved, and folders made. The posix side asks
// stat, realpath and mkdir; the win32 side the C++ library's filesystem, whose
// locales and streams cost a native process their set-up.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

enum class FileKind {
  kMissing,  // nothing is there
  kRegular,
  kFolder,
  kFifo,
  kDevice,   // a character or block device
  kSocket,
  kOther,
  kUnknown,  // the path cannot be looked at (a folder on the way that may not be read)
};

FileKind FileKindOf(const char* path);
// False when the size cannot be learnt.
bool FileSizeOf(const char* path, uint64_t* size);
// True when both paths exist and are one file (through links too).
bool SameFile(const char* a, const char* b);
// The absolute path without links, "." or ".."; empty when the path does not
// resolve (it does not exist, say).
std::string CanonicalPath(const char* path);
// Makes the folder and those above it that are missing; true when the path is
// a folder afterwards.
bool MakeFolders(const char* path);

}  // namespace platform
