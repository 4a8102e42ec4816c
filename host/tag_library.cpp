// Tag sets and tags of the host library. A tag keeps its values in its type's
// width; a set owns the tags added to it and frees them with itself. Every
// index and count is checked against the tag's values before memory is
// touched, so a caller's mistake answers a code instead of reaching outside
// the tag.

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "host/dodevovn.h"

// The most values one tag holds: far beyond any colour map or file name, and
// small enough that no size computed from it can overflow.
constexpr int32_t kMaxTagValues = 1 << 24;

struct TagObject {
  int32_t number;
  int32_t type;
  int32_t count;      // values held
  uint32_t flags;
  TagSetObject* owner;  // null while the tag is in no set
  uint8_t* values;      // count values of the type's width
};

struct TagSetObject {
  int32_t size;
  int32_t capacity;
  TagObject** tags;
};

namespace {

// Testing aid: when above 0, the allocation that brings it to 0 fails. Every
// allocation of every thread reads it, so it is counted down atomically.
std::atomic<int32_t> failCountdown{0};

bool AllocationRefused() {
  int32_t left = failCountdown.load(std::memory_order_relaxed);
  while (left > 0)
    if (failCountdown.compare_exchange_weak(left, left - 1, std::memory_order_relaxed)) return left == 1;
  return false;
}

void* Calloc(size_t size) { return AllocationRefused() ? nullptr : std::calloc(1, size); }

void* Realloc(void* block, size_t size) { return AllocationRefused() ? nullptr : std::realloc(block, size); }

int32_t ValueWidth(int32_t type) {
  switch (type) {
    case kTagAscii: return 1;
    case kTagShort: return 2;
    case kTagLong: return 4;
    case kTagRational: return 8;
    default: return 0;
  }
}

bool IsInteger(int32_t type) { return type == kTagShort || type == kTagLong; }

// Types a caller may read or write a tag's values as: its own, and for the
// integer types each other (narrowing checked value by value).
bool Compatible(int32_t tagType, int32_t callerType) {
  return tagType == callerType || (IsInteger(tagType) && IsInteger(callerType));
}

uint32_t LoadInteger(const uint8_t* at, int32_t type) {
  if (type == kTagShort) {
    uint16_t v;
    std::memcpy(&v, at, 2);
    return v;
  }
  uint32_t v;
  std::memcpy(&v, at, 4);
  return v;
}

// False when the value does not fit the type.
bool StoreInteger(uint8_t* at, int32_t type, uint32_t value) {
  if (type == kTagShort) {
    if (value > 0xFFFF) return false;
    uint16_t v = static_cast<uint16_t>(value);
    std::memcpy(at, &v, 2);
    return true;
  }
  std::memcpy(at, &value, 4);
  return true;
}

int32_t Resize(TagObject* tag, int32_t count) {
  if (count < 0) return kTagInvalidArgument;
  if (count > kMaxTagValues) return kTagOutOfRange;
  if (count == tag->count) return 0;
  const size_t width = static_cast<size_t>(ValueWidth(tag->type));
  if (count == 0) {
    std::free(tag->values);
    tag->values = nullptr;
  } else {
    auto* grown = static_cast<uint8_t*>(Realloc(tag->values, width * static_cast<size_t>(count)));
    if (!grown) return kTagNoMemory;
    if (count > tag->count)
      std::memset(grown + width * static_cast<size_t>(tag->count), 0,
                  width * static_cast<size_t>(count - tag->count));
    tag->values = grown;
  }
  tag->count = count;
  return 0;
}

// The values from index on must lie inside the tag, given its count.
bool InsideValues(const TagObject* tag, int32_t index, int32_t count) {
  return index >= 0 && count >= 0 && index <= tag->count && count <= tag->count - index;
}

}  // namespace

extern "C" {

int32_t QEL_API TagSetCreate(TagSet* out) {
  if (!out) return kTagInvalidArgument;
  auto* set = static_cast<TagSetObject*>(Calloc(sizeof(TagSetObject)));
  if (!set) return kTagNoMemory;
  *out = set;
  return 0;
}

int32_t QEL_API TagSetFree(TagSet set) {
  if (!set) return kTagInvalidArgument;
  for (int32_t i = 0; i < set->size; ++i) {
    std::free(set->tags[i]->values);
    std::free(set->tags[i]);
  }
  std::free(set->tags);
  std::free(set);
  return 0;
}

Tag QEL_API TagCreate(int32_t number, int32_t type, int32_t) {
  if (number < 0 || number > 0xFFFF || ValueWidth(type) == 0) return nullptr;
  auto* tag = static_cast<TagObject*>(Calloc(sizeof(TagObject)));
  if (!tag) return nullptr;
  tag->number = number;
  tag->type = type;
  return tag;
}

int32_t QEL_API TagFree(Tag tag) {
  if (!tag) return kTagInvalidArgument;
  if (tag->owner) return kTagAlreadyOwned;
  std::free(tag->values);
  std::free(tag);
  return 0;
}

int32_t QEL_API TagSetAdd(TagSet set, Tag tag) {
  if (!set || !tag) return kTagInvalidArgument;
  if (tag->owner) return kTagAlreadyOwned;
  if (TagSetFind(set, tag->number)) return kTagDuplicate;
  if (set->size == set->capacity) {
    int32_t capacity = set->capacity ? set->capacity * 2 : 16;
    auto* grown = static_cast<TagObject**>(Realloc(set->tags, sizeof(TagObject*) * static_cast<size_t>(capacity)));
    if (!grown) return kTagNoMemory;
    set->tags = grown;
    set->capacity = capacity;
  }
  set->tags[set->size++] = tag;
  tag->owner = set;
  return 0;
}

Tag QEL_API TagSetFind(TagSet set, int32_t number) {
  if (!set) return nullptr;
  for (int32_t i = 0; i < set->size; ++i)
    if (set->tags[i]->number == number) return set->tags[i];
  return nullptr;
}

int32_t QEL_API TagSetSize(TagSet set) { return set ? set->size : 0; }

Tag QEL_API TagSetAt(TagSet set, int32_t index) {
  if (!set || index < 0 || index >= set->size) return nullptr;
  return set->tags[index];
}

int32_t QEL_API TagGetNumber(Tag tag) { return tag ? tag->number : kTagInvalidArgument; }

int32_t QEL_API TagGetType(Tag tag) { return tag ? tag->type : kTagInvalidArgument; }

int32_t QEL_API TagGetCount(Tag tag) { return tag ? tag->count : kTagInvalidArgument; }

int32_t QEL_API TagPutValue(Tag tag, int32_t value) {
  if (!tag) return kTagInvalidArgument;
  if (!IsInteger(tag->type)) return kTagTypeMismatch;
  if (tag->type == kTagShort && (value < 0 || value > 0xFFFF)) return kTagOutOfRange;
  int32_t status = Resize(tag, 1);
  if (status != 0) return status;
  StoreInteger(tag->values, tag->type, static_cast<uint32_t>(value));
  tag->flags |= kTagFlagChanged;
  return 0;
}

int32_t QEL_API TagGetValue(Tag tag, int32_t* value) {
  if (!tag || !value) return kTagInvalidArgument;
  if (!IsInteger(tag->type)) return kTagTypeMismatch;
  if (tag->count == 0) return kTagNoValue;
  *value = static_cast<int32_t>(LoadInteger(tag->values, tag->type));
  return 0;
}

int32_t QEL_API TagResize(Tag tag, int32_t count) {
  if (!tag) return kTagInvalidArgument;
  int32_t status = Resize(tag, count);
  if (status == 0) tag->flags |= kTagFlagChanged;
  return status;
}

int32_t QEL_API TagPutData(Tag tag, int32_t index, int32_t type, int32_t count, const void* source) {
  if (!tag || index < 0 || count < 0 || (count > 0 && !source)) return kTagInvalidArgument;
  if (!Compatible(tag->type, type)) return kTagTypeMismatch;
  if (index > kMaxTagValues || count > kMaxTagValues - index) return kTagOutOfRange;
  const auto* from = static_cast<const uint8_t*>(source);
  const int32_t width = ValueWidth(tag->type);
  const int32_t sourceWidth = ValueWidth(type);
  // Check every narrowed value before anything changes.
  if (type != tag->type)
    for (int32_t i = 0; i < count; ++i)
      if (tag->type == kTagShort && LoadInteger(from + i * sourceWidth, type) > 0xFFFF) return kTagOutOfRange;
  if (index + count > tag->count) {
    int32_t status = Resize(tag, index + count);
    if (status != 0) return status;
  }
  uint8_t* to = tag->values + static_cast<size_t>(index) * width;
  if (type == tag->type)
    std::memcpy(to, from, static_cast<size_t>(count) * width);
  else
    for (int32_t i = 0; i < count; ++i) StoreInteger(to + i * width, tag->type, LoadInteger(from + i * sourceWidth, type));
  tag->flags |= kTagFlagChanged;
  return 0;
}

int32_t QEL_API TagGetData(Tag tag, int32_t index, int32_t type, int32_t count, void* destination) {
  if (!tag || index < 0 || count < 0 || (count > 0 && !destination)) return kTagInvalidArgument;
  if (!Compatible(tag->type, type)) return kTagTypeMismatch;
  auto* to = static_cast<uint8_t*>(destination);

  if (tag->type == kTagAscii) {
    // Text: up to count bytes, always NUL-terminated inside them. A text that
    // does not fit is cut and answered as out of range, so that no caller
    // works on the wrong name unawares.
    if (index > tag->count) return kTagOutOfRange;
    if (count == 0) return 0;
    const uint8_t* text = tag->values ? tag->values + index : nullptr;
    const int32_t available = tag->count - index;
    const void* nul = text ? std::memchr(text, 0, static_cast<size_t>(available)) : nullptr;
    const int32_t length = nul ? static_cast<int32_t>(static_cast<const uint8_t*>(nul) - text) : available;
    const int32_t copied = length < count ? length : count - 1;
    if (copied > 0) std::memcpy(to, text, static_cast<size_t>(copied));
    to[copied] = 0;
    return length < count ? 0 : kTagOutOfRange;
  }

  if (!InsideValues(tag, index, count)) return kTagOutOfRange;
  const int32_t width = ValueWidth(tag->type);
  const int32_t destinationWidth = ValueWidth(type);
  const uint8_t* from = tag->values + static_cast<size_t>(index) * width;
  if (type == tag->type) {
    if (count > 0) std::memcpy(to, from, static_cast<size_t>(count) * width);
    return 0;
  }
  for (int32_t i = 0; i < count; ++i)
    if (type == kTagShort && LoadInteger(from + i * width, tag->type) > 0xFFFF) return kTagOutOfRange;
  for (int32_t i = 0; i < count; ++i)
    StoreInteger(to + i * destinationWidth, type, LoadInteger(from + i * width, tag->type));
  return 0;
}

int32_t QEL_API TagGetFlags(Tag tag, uint32_t* flags) {
  if (!tag || !flags) return kTagInvalidArgument;
  *flags = tag->flags;
  return 0;
}

int32_t QEL_API TagLibraryFailAllocation(int32_t nth) {
  return failCountdown.exchange(nth > 0 ? nth : 0, std::memory_order_relaxed);
}

int32_t QEL_API TagPutFlags(Tag tag, uint32_t flags) {
  if (!tag) return kTagInvalidArgument;
  tag->flags = flags;
  return 0;
}

}  // extern "C"
