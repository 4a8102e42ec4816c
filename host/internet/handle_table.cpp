/*
 * Maps handle numbers to shared objects in one process-wide table, whose mutex guards both the map
 * and the counter. FindObject hands out a share of the object, so one still in use outlives a
 * CloseHandle on another thread.
 */
#include "host/internet/handle_table.h"

#include <cstdint>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace qelinet {

namespace {

struct Entry {
  std::shared_ptr<InternetObject> object;
  uintptr_t parent;
};

struct Table {
  std::mutex lock;
  std::unordered_map<uintptr_t, Entry> entries;
  uintptr_t last = 0;
};

Table& TheTable() {
  static Table* table = new Table;  // never destroyed: handles may be closed while the process exits
  return *table;
}

uintptr_t Number(InternetHandle handle) { return reinterpret_cast<uintptr_t>(handle); }

}  // namespace

InternetHandle AddHandle(std::shared_ptr<InternetObject> object, InternetHandle parent) {
  if (!object) return nullptr;
  Table& table = TheTable();
  std::lock_guard<std::mutex> guard(table.lock);
  // Checked under the same lock as the insertion, so the parent cannot be closed in between and
  // leave a child behind.
  if (parent && !table.entries.count(Number(parent))) return nullptr;
  // Counting starts at 1, so null is never a handle and a parent of 0 means none.
  uintptr_t number = ++table.last;
  table.entries.emplace(number, Entry{std::move(object), Number(parent)});
  return reinterpret_cast<InternetHandle>(number);
}

std::shared_ptr<InternetObject> FindObject(InternetHandle handle) {
  Table& table = TheTable();
  std::lock_guard<std::mutex> guard(table.lock);
  auto found = table.entries.find(Number(handle));
  return found == table.entries.end() ? nullptr : found->second.object;
}

bool CloseHandle(InternetHandle handle) {
  std::vector<std::shared_ptr<InternetObject>> closed;  // released after the lock: closing may take time
  {
    Table& table = TheTable();
    std::lock_guard<std::mutex> guard(table.lock);
    auto found = table.entries.find(Number(handle));
    if (found == table.entries.end()) return false;
    closed.push_back(std::move(found->second.object));
    table.entries.erase(found);
    // Takes direct children only: closing 1 also closes 2 and 3 if their parent is 1, but not a
    // handle opened on 2.
    for (auto it = table.entries.begin(); it != table.entries.end();) {
      if (it->second.parent == Number(handle)) {
        closed.push_back(std::move(it->second.object));
        it = table.entries.erase(it);
      } else {
        ++it;
      }
    }
  }
  return true;
}

}  // namespace qelinet
