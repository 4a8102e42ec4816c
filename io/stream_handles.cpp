#include "io/stream_handles.h"

#include <cstdint>
#include <mutex>
#include <new>
#include <unordered_map>

#include "support/error_codes.h"

namespace {

// Streams of different instances may be opened from different threads, so
// the table of live records has a lock of its own.
struct HandleTable {
  std::mutex lock;
  std::unordered_map<int32_t, StreamRecord*> records;
  int32_t next = 1;
};

HandleTable& Table() {
  static HandleTable table;
  return table;
}

int32_t NewHandle(HandleTable& table, StreamRecord* record) {
  if constexpr (sizeof(void*) == 4) {
    return static_cast<int32_t>(reinterpret_cast<uintptr_t>(record) >> 1);
  } else {
    // Numbers are not reused until they wrap, so a stale handle stays stale.
    for (;;) {
      int32_t handle = table.next;
      table.next = table.next == INT32_MAX ? 1 : table.next + 1;
      if (!table.records.count(handle)) return handle;
    }
  }
}

}  // namespace

int32_t RegisterStreamRecord(StreamRecord* record) {
  HandleTable& table = Table();
  std::lock_guard<std::mutex> guard(table.lock);
  try {
    int32_t handle = NewHandle(table, record);
    table.records.emplace(handle, record);
    return handle;
  } catch (const std::bad_alloc&) {
    return kQelNoMemory;
  }
}

StreamRecord* FindStreamRecord(int32_t handle) {
  if (handle <= 0) return nullptr;
  HandleTable& table = Table();
  std::lock_guard<std::mutex> guard(table.lock);
  auto found = table.records.find(handle);
  return found == table.records.end() ? nullptr : found->second;
}

void ForgetStreamRecord(int32_t handle) {
  HandleTable& table = Table();
  std::lock_guard<std::mutex> guard(table.lock);
  table.records.erase(handle);
}
