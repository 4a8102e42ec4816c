/*
 * Hands each call to its Win32 counterpart. No File object exists here: the pointer is the HANDLE
 * itself, cast back by AsHandle, and the error number of a failure stays with the system for
 * LastError to read.
 */
#include "platform/files.h"

#include <windows.h>

namespace platform {

static HANDLE AsHandle(File* file) { return reinterpret_cast<HANDLE>(file); }

File* FileOpen(const char* path, uint32_t access, uint32_t share, uint32_t disposition,
               uint32_t attributes) {
  HANDLE h = ::CreateFileA(path, access, share, nullptr, disposition, attributes, nullptr);
  // CreateFileA reports failure with INVALID_HANDLE_VALUE, which is not null, so it is translated
  // for callers that test the pointer.
  return h == INVALID_HANDLE_VALUE ? nullptr : reinterpret_cast<File*>(h);
}

bool FileClose(File* file) { return ::CloseHandle(AsHandle(file)) != 0; }

bool FileRead(File* file, void* buffer, uint32_t count, uint32_t* done) {
  DWORD n = 0;
  BOOL ok = ::ReadFile(AsHandle(file), buffer, count, &n, nullptr);
  *done = n;
  return ok != 0;
}

bool FileWrite(File* file, const void* bytes, uint32_t count, uint32_t* done) {
  DWORD n = 0;
  BOOL ok = ::WriteFile(AsHandle(file), bytes, count, &n, nullptr);
  *done = n;
  return ok != 0;
}

uint32_t FileSeek(File* file, int32_t offset, uint32_t origin) {
  return ::SetFilePointer(AsHandle(file), offset, nullptr, origin);
}

bool FileDelete(const char* path) { return ::DeleteFileA(path) != 0; }

bool FileReplace(const char* from, const char* to) {
  // MOVEFILE_COPY_ALLOWED lets the move cross volumes, where it becomes a copy followed by a
  // delete.
  return ::MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED) != 0;
}

}  // namespace platform
