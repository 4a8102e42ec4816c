/*
 * Serves version data from a file's .qel_version section in three steps: VersionInfoSize tells the
 * room needed, VersionInfoLoad fills the caller's block, and VersionInfoValue searches it. The
 * first two each read the file anew. The search is given no size, so it relies on the length in
 * the block's first four bytes.
 */
#include "platform/version_info.h"

#include <cstring>
#include <string_view>
#include <vector>

#include "platform/posix/resource_section.h"

namespace platform {

namespace {

constexpr const char* kVersionSection = ".qel_version";

// Needs 4 readable bytes, which is why VersionInfoLoad refuses anything smaller.
uint32_t BlockLength(const void* block) {
  const auto* bytes = static_cast<const uint8_t*>(block);
  return uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16 | uint32_t{bytes[3]} << 24;
}

}  // namespace

uint32_t VersionInfoSize(const char* fileName) {
  std::vector<uint8_t> section;
  if (!ReadFileSection(fileName, kVersionSection, &section) || section.size() > UINT32_MAX) return 0;
  return static_cast<uint32_t>(section.size());
}

bool VersionInfoLoad(const char* fileName, uint32_t size, void* block) {
  std::vector<uint8_t> section;
  if (!block || size < 4 || !ReadFileSection(fileName, kVersionSection, &section) || section.size() < 4) return false;
  uint32_t copied = section.size() < size ? static_cast<uint32_t>(section.size()) : size;
  std::memcpy(block, section.data(), copied);
  // A block cut short by a small buffer says so in its own length, so that
  // VersionInfoValue never reads past what was copied.
  uint32_t length = BlockLength(block);
  // A block of length 100 loaded with size 40 gets 40 as its length; entries that lie wholly
  // before the cut can still be found.
  if (length > copied) {
    auto* bytes = static_cast<uint8_t*>(block);
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<uint8_t>(copied >> (8 * i));
  }
  return true;
}

bool VersionInfoValue(const void* block, const char* path, const void** value, uint32_t* length) {
  if (!block || !path) return false;
  const uint8_t* found = nullptr;
  if (!FindResourceEntry(static_cast<const uint8_t*>(block), BlockLength(block), path, &found, length)) return false;
  *value = found;
  return true;
}

}  // namespace platform
