/*
 * Wraps the ANSI version calls of Windows, used in order: get the size, load a block of that size,
 * look values up in it.
 */
#include "platform/version_info.h"

#include <windows.h>

namespace platform {

uint32_t VersionInfoSize(const char* fileName) {
  DWORD ignored = 0;
  return ::GetFileVersionInfoSizeA(fileName, &ignored);
}

bool VersionInfoLoad(const char* fileName, uint32_t size, void* block) {
  return ::GetFileVersionInfoA(fileName, 0, size, block) != 0;
}

bool VersionInfoValue(const void* block, const char* path, const void** value, uint32_t* length) {
  void* found = nullptr;
  UINT foundLength = 0;
  // The pointer found leads into block, so it is valid only while block is.
  if (!::VerQueryValueA(block, path, &found, &foundLength)) return false;
  *value = found;
  *length = foundLength;
  return true;
}

}  // namespace platform
