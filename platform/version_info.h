// Version information of a module file, as the system keeps it beside the
// code: the size of the file's version data, the data loaded into a block of
// the caller's, and one value of the loaded data found by its path
// ("\VarFileInfo\Translation", "\StringFileInfo\040904b0\FileVersion").
// On win32 these are the version-information calls; on Linux the data are the
// file's .qel_version section (platform/posix/resource_section.h).
#pragma once

#include <cstdint>

namespace platform {

// 0 when the file has no version data or cannot be read.
uint32_t VersionInfoSize(const char* fileName);
// Loads at most size bytes of the file's version data into block.
bool VersionInfoLoad(const char* fileName, uint32_t size, void* block);
// The value at path in a block that VersionInfoLoad filled: a pointer into the
// block and its length (bytes for binary values, characters for texts). False
// when the block has no such value.
bool VersionInfoValue(const void* block, const char* path, const void** value, uint32_t* length);

}  // namespace platform
