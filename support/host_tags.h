// The host imaging library's tag sets and tags, as the driver calls them.
// Tags carry TIFF numbers and field types; values are kept in their type's
// width (SHORT 16 bits, LONG 32 bits, RATIONAL a numerator and a denominator
// of 32 bits each, ASCII bytes). Status results are 0 for success and a
// negative code that callers pass on.
#pragma once

#include <cstdint>

#include "support/qel_api.h"

extern "C" {

typedef struct TagSetObject* TagSet;
typedef struct TagObject* Tag;

enum TagType : int32_t { kTagAscii = 2, kTagShort = 3, kTagLong = 4, kTagRational = 5 };

// Bit 2 of a tag's flag word: the tag's values changed since the bit was
// last cleared. Every put and resize sets it.
constexpr uint32_t kTagFlagChanged = 0x4;

QEL_EXPORT int32_t QEL_API TagSetCreate(TagSet* out);
QEL_EXPORT int32_t QEL_API TagSetFree(TagSet set);  // the set and every tag in it
QEL_EXPORT Tag QEL_API TagCreate(int32_t number, int32_t type, int32_t reserved);
QEL_EXPORT int32_t QEL_API TagFree(Tag tag);  // only a tag in no set
QEL_EXPORT int32_t QEL_API TagSetAdd(TagSet set, Tag tag);  // the set then owns the tag
QEL_EXPORT Tag QEL_API TagSetFind(TagSet set, int32_t number);
QEL_EXPORT int32_t QEL_API TagSetSize(TagSet set);
QEL_EXPORT Tag QEL_API TagSetAt(TagSet set, int32_t index);
QEL_EXPORT int32_t QEL_API TagPutValue(Tag tag, int32_t value);
QEL_EXPORT int32_t QEL_API TagGetValue(Tag tag, int32_t* value);
QEL_EXPORT int32_t QEL_API TagResize(Tag tag, int32_t count);
QEL_EXPORT int32_t QEL_API TagPutData(Tag tag, int32_t index, int32_t type, int32_t count, const void* source);
QEL_EXPORT int32_t QEL_API TagGetData(Tag tag, int32_t index, int32_t type, int32_t count, void* destination);
QEL_EXPORT int32_t QEL_API TagGetFlags(Tag tag, uint32_t* flags);
QEL_EXPORT int32_t QEL_API TagPutFlags(Tag tag, uint32_t flags);

}  // extern "C"

// Codes of the tag library.
constexpr int32_t kTagInvalidArgument = -4470;  // null set or tag, unknown type, negative count
constexpr int32_t kTagOutOfRange = -4471;       // index or count outside the values, value outside the type
constexpr int32_t kTagTypeMismatch = -4472;
constexpr int32_t kTagAlreadyOwned = -4473;     // the tag already belongs to a set
constexpr int32_t kTagDuplicate = -4474;        // the set already holds a tag of that number
constexpr int32_t kTagNoValue = -4475;          // TagGetValue on a tag without values
constexpr int32_t kTagNoMemory = -4500;
