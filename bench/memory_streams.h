// Stream functions over memory for the benchmarks, so that neither the driver
// nor libpng waits on a disk: one file to read and one to write, each a
// vector, behind the handles 1 and 2.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "driver/qelpng.h"

namespace bench {

// `source` is borrowed and must be set before a read, or a seek on handle 1, since both
// dereference it.
struct MemoryStreams {
  const std::vector<uint8_t>* source = nullptr;
  size_t sourcePosition = 0;
  std::vector<uint8_t> sink;
  size_t sinkPosition = 0;
};

// One instance serves the whole program, so opening or creating again restarts the same pair of
// files.
inline MemoryStreams& Streams() {
  static MemoryStreams streams;
  return streams;
}

// Clearing keeps the vector's capacity, so later rounds write into memory already allocated.
inline int32_t QEL_API MemoryCreate(const char*, int32_t, int32_t, int32_t, int32_t) {
  Streams().sink.clear();
  Streams().sinkPosition = 0;
  return 2;
}
inline int32_t QEL_API MemoryDelete(const char*, int32_t) { return 0; }
// The name is ignored: what is read is whatever `source` points to.
inline int32_t QEL_API MemoryOpen(const char*, int32_t, int32_t, int32_t, int32_t) {
  Streams().sourcePosition = 0;
  return 1;
}
// The sink stays filled after closing, for the caller to inspect.
inline int32_t QEL_API MemoryClose(int32_t) { return 0; }
inline int32_t QEL_API MemoryWrite(int32_t, const void* bytes, int32_t count) {
  MemoryStreams& s = Streams();
  // Grows only past the end, so writing 4 bytes at position 8 of 100 overwrites and leaves 100.
  if (s.sink.size() < s.sinkPosition + count) s.sink.resize(s.sinkPosition + count);
  std::memcpy(s.sink.data() + s.sinkPosition, bytes, static_cast<size_t>(count));
  s.sinkPosition += static_cast<size_t>(count);
  return 0;
}
inline int32_t QEL_API MemoryRead(int32_t, void* buffer, int32_t count) {
  MemoryStreams& s = Streams();
  // The inner minimum keeps the subtraction from wrapping; 10 bytes at position 8 with count 4
  // give 2.
  const size_t n = std::min(static_cast<size_t>(count), s.source->size() - std::min(s.sourcePosition, s.source->size()));
  std::memcpy(buffer, s.source->data() + s.sourcePosition, n);
  s.sourcePosition += n;
  return static_cast<int32_t>(n);
}
inline int32_t QEL_API MemorySeek(int32_t handle, int32_t offset, int32_t origin) {
  MemoryStreams& s = Streams();
  size_t& position = handle == 1 ? s.sourcePosition : s.sinkPosition;
  const size_t size = handle == 1 ? s.source->size() : s.sink.size();
  // Signed, so offsets can go backwards: origin 2, size 100, offset -4 gives 96.
  const int64_t base = origin == 0 ? 0 : origin == 1 ? static_cast<int64_t>(position) : static_cast<int64_t>(size);
  position = static_cast<size_t>(base + offset);
  return static_cast<int32_t>(position);
}

inline IOFns MemoryFns() {
  return MakeIOFns(MemoryCreate, MemoryDelete, MemoryOpen, MemoryClose,
                   MemoryWrite, MemoryRead, MemorySeek);
}

}  // namespace bench
