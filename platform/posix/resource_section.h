// What a Windows module keeps in its resources, a Linux module of ours keeps in
// sections of its own file: .qel_version for the version data and .qel_strings
// for the string table. Both hold one resource block:
//
//   uint32 length of the whole block, little-endian, these 4 bytes included
//   entries, one after the other, up to that length:
//     the entry's name, NUL-terminated
//     uint32 length of its value, little-endian
//     the value's bytes
//
// Version data name their values by the paths of the Windows version calls
// ("\VarFileInfo\Translation", "\StringFileInfo\040904b0\FileVersion");
// string tables name theirs by the decimal number of the string.
// The block is read from the file by name, as the Windows calls read a file's
// resources, so nothing of it is exported and the module need not be loaded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace platform {

struct ResourceEntry {
  std::string_view name;
  std::string_view value;  // texts include their terminator
};

constexpr size_t ResourceBlockSize(std::span<const ResourceEntry> entries) {
  size_t size = 4;
  for (const ResourceEntry& entry : entries) size += entry.name.size() + 1 + 4 + entry.value.size();
  return size;
}

template <size_t Size>
struct ResourceBlock {
  uint8_t bytes[Size];
};

template <size_t Size>
constexpr ResourceBlock<Size> BuildResourceBlock(std::span<const ResourceEntry> entries) {
  ResourceBlock<Size> block{};
  size_t at = 0;
  auto put32 = [&](size_t value) {
    for (int shift = 0; shift < 32; shift += 8) block.bytes[at++] = static_cast<uint8_t>(value >> shift);
  };
  put32(Size);
  for (const ResourceEntry& entry : entries) {
    for (char c : entry.name) block.bytes[at++] = static_cast<uint8_t>(c);
    block.bytes[at++] = 0;
    put32(entry.value.size());
    for (char c : entry.value) block.bytes[at++] = static_cast<uint8_t>(c);
  }
  return block;
}

// Places a resource block in its section: QEL_RESOURCE_SECTION(".qel_version").
#define QEL_RESOURCE_SECTION(name) __attribute__((section(name), used))

// The bytes of the named section of an ELF file; false when the file cannot be
// read, is no ELF file of this machine's class, or has no such section.
bool ReadFileSection(const char* fileName, const char* section, std::vector<uint8_t>* bytes);

// The value of the entry called name (ASCII case ignored, as the Windows calls
// do) in a resource block of blockSize bytes. False when there is none or the
// block is malformed.
bool FindResourceEntry(const uint8_t* block, size_t blockSize, std::string_view name, const uint8_t** value,
                       uint32_t* length);

}  // namespace platform
