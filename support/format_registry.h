/**
 * @file format_registry.h
 * @brief The host library's format registry (DODEVOVN), as drivers describe
 * themselves to it: a static FormatDescription with its subformat records,
 * and a callback that gives the tag values of one subformat as a
 * TagValueList.
 *
 * Hosts do not call the registry themselves: they ask the driver
 * (QelPngGetFormatCount(), QelPngGetFormatName()), which hands the registry
 * its description.
 */
#pragma once

#include <cstddef>
#include <cstdint>

#include "support/qel_api.h"

/**
 * @brief One write subformat: 144 bytes on win32. On 64-bit the pointers
 * widen and the record keeps its size.
 */
struct SubformatRecord {
  const char* name;           ///< the subformat's name, such as "8 bit Gray"
  uint32_t code;              ///< the subformat code the callback is asked about
  uint32_t writable;          ///< 1: the driver writes this kind
  const char* compression;    ///< name of the compression the kind uses, "ZIP"
  uint32_t compressionCount;  ///< 1: one compression is offered
  uint8_t reserved[144 - 3 * sizeof(uint32_t) - 2 * sizeof(const char*)];  ///< 0
};

/** @brief What a driver tells the registry about its format, a static record. */
struct FormatDescription {
  uint16_t layoutVersion;         ///< 1
  uint16_t operations;            ///< 0xFFFF: every operation of the table is offered
  uint32_t formatNumber;          ///< the host's number of the format, 41 for PNG
  const char* names;              ///< display name, immediately followed by a second text, the file pattern
  uint32_t formatCode;            ///< value of tag 2311, 0x130000 for PNG
  uint32_t pagesPerFile;          ///< 1
  uint32_t flags;                 ///< 0
  uint32_t subformatCount;        ///< the number of subformats, 6 for PNG
  uint32_t writable;              ///< 1: the driver writes this format
  SubformatRecord subformats[6];  ///< the write subformats
};

#if defined(_WIN32) && !defined(_WIN64)
static_assert(sizeof(SubformatRecord) == 144);
static_assert(offsetof(FormatDescription, names) == 8);
static_assert(offsetof(FormatDescription, formatCode) == 12);
static_assert(offsetof(FormatDescription, subformatCount) == 24);
static_assert(offsetof(FormatDescription, subformats) == 32);
#endif
static_assert(sizeof(SubformatRecord) == 144);

/** @brief A tag number and the value a subformat gives it. */
struct TagValuePair {
  int32_t tag;    ///< the tag number
  int32_t value;  ///< its value
};

/** @brief A count and that many (tag number, value) pairs; room for 14. */
struct TagValueList {
  int32_t count;           ///< the pairs in use
  TagValuePair pairs[14];  ///< the pairs
};

/**
 * @brief What the registry hands the callback: word 5 is the chosen subformat
 * code and word 6 the compression value.
 */
struct SubformatQuery {
  uint32_t formatCode;     ///< the description's format code
  int32_t subformatIndex;  ///< the subformat's index in the description
  uint32_t reserved[3];    ///< 0
  uint32_t subformatCode;  ///< the subformat's code
  uint32_t compression;    ///< the compression value the host asked with
};
static_assert(offsetof(SubformatQuery, subformatCode) == 20);
static_assert(offsetof(SubformatQuery, compression) == 24);

extern "C" {

/**
 * @brief A driver's callback that gives the tag values of one subformat.
 * @param info The subformat asked about.
 * @param unused 0.
 * @param out Receives the count and the pairs.
 * @return 0, or a negative code that the registry answers.
 */
typedef int32_t(QEL_API* SubformatTagsCallback)(const SubformatQuery* info, int32_t unused, TagValueList* out);

/**
 * @brief Counts what a description holds.
 * @param what 0 counts the formats the description holds (1), 1 its write
 *        subformats.
 * @param reserved 0.
 * @param formatNumber When not null, receives the host's number of the
 *        format.
 * @param version The layout version of the description, 1.
 * @param description The driver's description.
 * @return The count; -4477 for another @p what; -4476 for a null
 *         description or a layout version other than 1.
 */
QEL_EXPORT int32_t QEL_API FormatListCount(int32_t what, int32_t reserved, int16_t* formatNumber, int32_t version,
                                           const FormatDescription* description);

/**
 * @brief Names the format or one of its write subformats, and asks the
 * callback for the subformat's tag values.
 * @param index The index of a write subformat, or -1 for the format itself.
 * @param nameSize The size of @p name in bytes.
 * @param compression The compression value handed to the callback.
 * @param name Receives the name, NUL-terminated and cut to @p nameSize bytes.
 * @param tagValues When not null and @p index names a subformat, a
 *        ::TagValueList that receives the subformat's tag values.
 * @param version The layout version of the description, 1.
 * @param description The driver's description.
 * @param callback The driver's callback.
 * @return 0, or the callback's answer; -4477 for an index outside the
 *         description; -4476 for a null description or a layout version
 *         other than 1.
 */
QEL_EXPORT int32_t QEL_API FormatListName(int32_t index, int32_t nameSize, int32_t compression, uint8_t* name,
                                          int32_t* tagValues, int32_t version, const FormatDescription* description,
                                          SubformatTagsCallback callback);

}  // extern "C"

/** @brief Code -4476: a null description or a layout version other than 1. */
constexpr int32_t kFormatBadDescription = -4476;
/** @brief Code -4477: an index outside the description. */
constexpr int32_t kFormatNoSuchEntry = -4477;
