// Memory at an address that a positive 32-bit value can carry: for texts whose
// address travels in a 32-bit argument or tag, as the base URL of the stream
// functions' fourth argument (tag 2324) does. Every address fits on win32; on
// 64-bit Linux the block comes from the lowest 2 GiB of the address space.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace platform {

// A block of at least size bytes, zero-filled, or null.
void* LowMemoryAlloc(size_t size);
// Releases a block of LowMemoryAlloc, given the same size.
void LowMemoryFree(void* block, size_t size);

// A NUL-terminated copy of a text in such memory, released with the object.
class LowMemoryText {
 public:
  explicit LowMemoryText(const std::string& text) : size_(text.size() + 1) {
    text_ = static_cast<char*>(LowMemoryAlloc(size_));
    if (text_) std::memcpy(text_, text.c_str(), size_);
  }
  ~LowMemoryText() { LowMemoryFree(text_, size_); }
  LowMemoryText(const LowMemoryText&) = delete;
  LowMemoryText& operator=(const LowMemoryText&) = delete;

  // False when no memory could be had.
  bool valid() const { return text_ != nullptr; }
  // The text's address as the 32-bit value that carries it.
  int32_t address() const { return static_cast<int32_t>(reinterpret_cast<uintptr_t>(text_)); }

 private:
  char* text_ = nullptr;
  size_t size_;
};

}  // namespace platform
