// The host library's format registry, as drivers describe themselves to it: a
// static FormatDescription with its subformat records, and a callback that
// gives the tag values of one subformat as a TagValueList.
#pragma once

#include <cstddef>
#include <cstdint>

#include "support/qel_api.h"

// One write subformat: 144 bytes on win32. On 64-bit the pointers widen and
// the record keeps its size.
struct SubformatRecord {
  const char* name;
  uint32_t code;          // the subformat code the callback is asked about
  uint32_t writable;      // 1: the driver writes this kind
  const char* compression;  // name of the compression the kind uses
  uint32_t compressionCount;  // 1: one compression is offered
  uint8_t reserved[144 - 3 * sizeof(uint32_t) - 2 * sizeof(const char*)];
};

struct FormatDescription {
  uint16_t layoutVersion;   // 1
  uint16_t operations;      // 0xFFFF: every operation of the table is offered
  uint32_t formatNumber;    // the host's number of the format, 41 for PNG
  const char* names;        // display name, immediately followed by a second text, the file pattern
  uint32_t formatCode;      // value of tag 2311, 0x130000 for PNG
  uint32_t pagesPerFile;    // 1
  uint32_t flags;           // 0
  uint32_t subformatCount;
  uint32_t writable;        // 1: the driver writes this format
  SubformatRecord subformats[6];
};

#if defined(_WIN32) && !defined(_WIN64)
static_assert(sizeof(SubformatRecord) == 144);
static_assert(offsetof(FormatDescription, names) == 8);
static_assert(offsetof(FormatDescription, formatCode) == 12);
static_assert(offsetof(FormatDescription, subformatCount) == 24);
static_assert(offsetof(FormatDescription, subformats) == 32);
#endif
static_assert(sizeof(SubformatRecord) == 144);

struct TagValuePair {
  int32_t tag;
  int32_t value;
};

// A count and that many (tag number, value) pairs; room for 14.
struct TagValueList {
  int32_t count;
  TagValuePair pairs[14];
};

// What the registry hands the callback: word 5 is the chosen subformat code
// and word 6 the compression value.
struct SubformatQuery {
  uint32_t formatCode;
  int32_t subformatIndex;
  uint32_t reserved[3];
  uint32_t subformatCode;
  uint32_t compression;
};
static_assert(offsetof(SubformatQuery, subformatCode) == 20);
static_assert(offsetof(SubformatQuery, compression) == 24);

extern "C" {

typedef int32_t(QEL_API* SubformatTagsCallback)(const SubformatQuery* info, int32_t unused, TagValueList* out);

// a: 0 counts the formats the description holds, 1 its write subformats.
// b: reserved, 0. c: when not null, receives the host's number of the format.
// version: layout version of the description, 1.
QEL_EXPORT int32_t QEL_API FormatListCount(int32_t a, int32_t b, int16_t* c, int32_t version,
                                           const FormatDescription* description);

// a: index of a write subformat, or -1 for the format itself. b: size of the
// name buffer d. c: compression value handed to the callback. d: receives the
// name, NUL-terminated and cut to b bytes. e: when not null and a names a
// subformat, a TagValueList that receives the subformat's tag values.
QEL_EXPORT int32_t QEL_API FormatListName(int32_t a, int32_t b, int32_t c, uint8_t* d, int32_t* e,
                                          int32_t version, const FormatDescription* description,
                                          SubformatTagsCallback callback);

}  // extern "C"

constexpr int32_t kFormatBadDescription = -4476;  // null description or a layout version other than 1
constexpr int32_t kFormatNoSuchEntry = -4477;     // index outside the description
