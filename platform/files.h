// Files with Windows-style access, sharing and dispositions. On win32 these are
// the kernel's own calls; the posix side keeps the same contract: sharing modes
// hold between processes (open-file-description locks), a file without write
// permission bits behaves like one with the read-only attribute, and failures
// leave a Windows error number in LastError().
#pragma once

#include <cstdint>

namespace platform {

constexpr uint32_t kGenericRead = 0x80000000u;
constexpr uint32_t kGenericWrite = 0x40000000u;

constexpr uint32_t kShareRead = 0x1;
constexpr uint32_t kShareWrite = 0x2;

constexpr uint32_t kCreateNew = 1;
constexpr uint32_t kCreateAlways = 2;
constexpr uint32_t kOpenExisting = 3;

constexpr uint32_t kAttributeReadOnly = 0x1;
constexpr uint32_t kAttributeHidden = 0x2;
constexpr uint32_t kAttributeSystem = 0x4;
constexpr uint32_t kAttributeNormal = 0x80;

constexpr uint32_t kSeekFromStart = 0;
constexpr uint32_t kSeekFromCurrent = 1;
constexpr uint32_t kSeekFromEnd = 2;
constexpr uint32_t kSeekFailed = 0xFFFFFFFFu;

struct File;  // an open file; never null when valid

// Null on failure, with LastError() set.
File* FileOpen(const char* path, uint32_t access, uint32_t share, uint32_t disposition,
               uint32_t attributes);
bool FileClose(File* file);
bool FileRead(File* file, void* buffer, uint32_t count, uint32_t* done);
bool FileWrite(File* file, const void* bytes, uint32_t count, uint32_t* done);
// The new position from the start, or kSeekFailed. Positions are 32-bit: a
// move beyond 4 GiB - 2 fails as it does without a high part on Windows.
uint32_t FileSeek(File* file, int32_t offset, uint32_t origin);
bool FileDelete(const char* path);
// Moves a closed file to a new name, replacing a file of that name in one step,
// so that readers see either the old file or the complete new one.
bool FileReplace(const char* from, const char* to);

}  // namespace platform
