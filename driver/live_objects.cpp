#include "driver/live_objects.h"

#include <cstdint>
#include <mutex>
#include <new>
#include <unordered_map>

namespace {

enum class Kind : uint8_t { kDocument, kPage };

// The one piece of state that every instance of the process touches while
// it runs: instances on different threads make and free their documents and
// pages at the same time, so the record has a small lock of its own, held
// for one lookup, insertion or removal and never while an operation works.
// (The driver keeps no other lock.)
struct LiveObjects {
  std::mutex lock;
  std::unordered_map<const void*, Kind> objects;
};

LiveObjects& Record() {
  static LiveObjects record;
  return record;
}

bool Add(const void* object, Kind kind) {
  LiveObjects& record = Record();
  std::lock_guard<std::mutex> guard(record.lock);
  try {
    record.objects.emplace(object, kind);
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

void Remove(const void* object) {
  LiveObjects& record = Record();
  std::lock_guard<std::mutex> guard(record.lock);
  record.objects.erase(object);
}

bool Holds(const void* object, Kind kind) {
  if (!object) return false;
  LiveObjects& record = Record();
  std::lock_guard<std::mutex> guard(record.lock);
  auto found = record.objects.find(object);
  return found != record.objects.end() && found->second == kind;
}

}  // namespace

bool RecordLiveDocument(const PngDocument* doc) { return Add(doc, Kind::kDocument); }
bool RecordLivePage(const PngPage* page) { return Add(page, Kind::kPage); }
void ForgetLiveDocument(const PngDocument* doc) { Remove(doc); }
void ForgetLivePage(const PngPage* page) { Remove(page); }
bool IsLiveDocument(const PngDocument* doc) { return Holds(doc, Kind::kDocument); }
bool IsLivePage(const PngPage* page) { return Holds(page, Kind::kPage); }
