/*
 * Reads one named section out of a 64-bit ELF file, and finds a named entry in a resource block.
 * ReadFileSection goes through the section headers with a FileReader and compares their names in
 * the section name table. FindResourceEntry works on bytes already in memory and steps from entry
 * to entry, checking each length against the block's end before following it.
 */
#include "platform/posix/resource_section.h"

#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

namespace platform {

namespace {

// Owns the descriptor, hence no copies. When the open fails or the file is not a regular one,
// size_ stays 0 and a read of one byte or more fails.
class FileReader {
 public:
  explicit FileReader(const char* name) : fd_(name ? ::open(name, O_RDONLY | O_CLOEXEC) : -1) {
    struct stat info;
    if (fd_ >= 0 && ::fstat(fd_, &info) == 0 && S_ISREG(info.st_mode)) size_ = static_cast<uint64_t>(info.st_size);
  }
  ~FileReader() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileReader(const FileReader&) = delete;
  FileReader& operator=(const FileReader&) = delete;

  // Exactly count bytes from offset, all inside the file.
  bool Read(uint64_t offset, void* to, uint64_t count) const {
    // Subtracting avoids the overflow that offset + count could have. In a file of 100 bytes,
    // offset 90 leaves 10, so a count of 11 is refused.
    if (fd_ < 0 || offset > size_ || count > size_ - offset) return false;
    auto* bytes = static_cast<uint8_t*>(to);
    while (count) {
      ssize_t n = ::pread(fd_, bytes, count, static_cast<off_t>(offset));
      // A short read just goes round the loop again; 0 means that the file has shrunk since size_
      // was taken.
      if (n <= 0) return false;
      bytes += n;
      offset += static_cast<uint64_t>(n);
      count -= static_cast<uint64_t>(n);
    }
    return true;
  }

 private:
  int fd_;
  uint64_t size_ = 0;
};

using ElfHeader = Elf64_Ehdr;
using SectionHeader = Elf64_Shdr;

bool ReadSectionHeader(const FileReader& file, const ElfHeader& elf, uint32_t index, SectionHeader* section) {
  if (index >= elf.e_shnum) return false;
  // Headers lie e_shentsize apart, which may be more than the structure's size; ReadFileSection
  // has already refused less.
  return file.Read(elf.e_shoff + uint64_t{index} * elf.e_shentsize, section, sizeof *section);
}

// Built byte by byte, so neither alignment nor the machine's byte order matters.
uint32_t Read32(const uint8_t* bytes) {
  return uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16 | uint32_t{bytes[3]} << 24;
}

bool SameNameIgnoringCase(const uint8_t* stored, size_t length, std::string_view name) {
  if (length != name.size()) return false;
  for (size_t i = 0; i < length; ++i) {
    // Folds only A to Z, whatever the locale; other bytes must match exactly.
    auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; };
    if (lower(stored[i]) != lower(static_cast<unsigned char>(name[i]))) return false;
  }
  return true;
}

}  // namespace

bool ReadFileSection(const char* fileName, const char* sectionName, std::vector<uint8_t>* bytes) {
  FileReader file(fileName);
  ElfHeader elf;
  if (!file.Read(0, &elf, sizeof elf)) return false;
  if (std::memcmp(elf.e_ident, ELFMAG, SELFMAG) != 0 || elf.e_ident[EI_CLASS] != ELFCLASS64 ||
      elf.e_shentsize < sizeof(SectionHeader) || elf.e_shstrndx == SHN_UNDEF || elf.e_shstrndx >= SHN_LORESERVE)
    return false;
  SectionHeader names;
  if (!ReadSectionHeader(file, elf, elf.e_shstrndx, &names) || names.sh_type != SHT_STRTAB) return false;

  const size_t wanted = std::strlen(sectionName);
  // The extra byte takes in the terminator, so that a longer name with the same beginning does not
  // match.
  std::vector<char> candidate(wanted + 1);
  // Section 0 is the reserved null entry of ELF.
  for (uint32_t index = 1; index < elf.e_shnum; ++index) {
    SectionHeader section;
    if (!ReadSectionHeader(file, elf, index, &section)) return false;
    if (section.sh_name >= names.sh_size || names.sh_size - section.sh_name < wanted + 1) continue;
    if (!file.Read(names.sh_offset + section.sh_name, candidate.data(), wanted + 1)) continue;
    if (std::memcmp(candidate.data(), sectionName, wanted + 1) != 0) continue;
    // A section of type SHT_NOBITS, for one, has no bytes in the file to read.
    if (section.sh_type != SHT_PROGBITS) return false;
    bytes->resize(section.sh_size);
    return file.Read(section.sh_offset, bytes->data(), section.sh_size);
  }
  return false;
}

// The value found points into block and lives only as long as it does. Of entries with equal names
// the first wins.
bool FindResourceEntry(const uint8_t* block, size_t blockSize, std::string_view name, const uint8_t** value,
                       uint32_t* length) {
  if (!block || blockSize < 4) return false;
  // The section may be padded after the block; the block's own length counts.
  size_t end = Read32(block);
  if (end < 4 || end > blockSize) return false;
  size_t at = 4;
  while (at < end) {
    const void* terminator = std::memchr(block + at, 0, end - at);
    if (!terminator) return false;
    size_t nameLength = static_cast<const uint8_t*>(terminator) - (block + at);
    size_t valueAt = at + nameLength + 1;
    if (end - valueAt < 4) return false;
    uint32_t valueLength = Read32(block + valueAt);
    valueAt += 4;
    if (valueLength > end - valueAt) return false;
    if (SameNameIgnoringCase(block + at, nameLength, name)) {
      *value = block + valueAt;
      *length = valueLength;
      return true;
    }
    // An entry "7" at 4 with a 3-byte value has its length at 6 and its value at 10, so the next
    // entry starts at 13.
    at = valueAt + valueLength;
  }
  return false;
}

}  // namespace platform
