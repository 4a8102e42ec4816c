/**
 * @file host_tags.h
 * @brief The host library's tag sets and tags (DODEVOVN), through which a host
 * and the driver describe documents and images.
 *
 * A tag carries a TIFF number, a TIFF field type (::TagType) and a number of
 * values, kept in their type's width: SHORT 16 bits, LONG 32 bits, RATIONAL a
 * numerator and a denominator of 32 bits each, ASCII bytes (a text is its
 * bytes and a terminating NUL). A tag starts with no values. A set holds at
 * most one tag of each number and owns the tags added to it: freeing the set
 * frees them. Status results are 0 for success and a negative code (the
 * kTag codes at the end) for failure.
 *
 * The calls may come from any thread; one set (with its tags) is used by one
 * thread at a time.
 */
#pragma once

#include <cstdint>

#include "support/qel_api.h"

extern "C" {

/** @brief A tag set: an opaque handle, made by TagSetCreate(). */
typedef struct TagSetObject* TagSet;
/** @brief A tag: an opaque handle, made by TagCreate() or found in a set. */
typedef struct TagObject* Tag;

/** @brief The TIFF field types of tag values. */
enum TagType : int32_t {
  kTagAscii = 2,    ///< bytes of a NUL-terminated text
  kTagShort = 3,    ///< 16-bit unsigned integers
  kTagLong = 4,     ///< 32-bit integers
  kTagRational = 5  ///< pairs of 32-bit unsigned integers, numerator then denominator
};

/**
 * @brief Bit 2 of a tag's flag word: the tag's values changed since the bit
 * was last cleared. Every put and resize sets it; a reading page's tags have
 * it clear when QelPngPageOpen() returns.
 */
constexpr uint32_t kTagFlagChanged = 0x4;

/**
 * @brief Makes an empty tag set.
 * @param out Receives the set, which the caller frees with TagSetFree().
 * @return 0; -4500 when there is no memory; -4470 when @p out is null.
 */
QEL_EXPORT int32_t QEL_API TagSetCreate(TagSet* out);
/**
 * @brief Frees a set and every tag in it.
 *
 * Only for sets the caller made: the sets of an instance made by QelPngNew()
 * and of pages belong to the driver.
 *
 * @param set The set.
 * @return 0; -4470 when @p set is null.
 */
QEL_EXPORT int32_t QEL_API TagSetFree(TagSet set);
/**
 * @brief Makes a tag without values, in no set.
 * @param number The tag number, 0 to 65535.
 * @param type Its field type, a ::TagType.
 * @param reserved 0.
 * @return The tag, which the caller adds to a set (TagSetAdd()) or frees
 *         (TagFree()); null for a number or type out of range, or when there
 *         is no memory.
 */
QEL_EXPORT Tag QEL_API TagCreate(int32_t number, int32_t type, int32_t reserved);
/**
 * @brief Frees a tag that is in no set, such as one that TagSetAdd() refused.
 * @param tag The tag.
 * @return 0; -4473 when the tag belongs to a set (the set frees it); -4470
 *         when @p tag is null.
 */
QEL_EXPORT int32_t QEL_API TagFree(Tag tag);
/**
 * @brief Adds a tag to a set, which then owns it.
 *
 * A set holds one tag of each number: to give an existing tag a value, find
 * it with TagSetFind(). (The set of an instance made by QelPngNew() holds tags
 * 4104, 2314 and 2311 from the start.)
 *
 * @param set The set.
 * @param tag A tag in no set. On failure it stays the caller's, to free with
 *        TagFree().
 * @return 0; -4474 when the set already holds a tag of that number; -4473
 *         when the tag belongs to a set already; -4500 when there is no
 *         memory; -4470 when either handle is null.
 */
QEL_EXPORT int32_t QEL_API TagSetAdd(TagSet set, Tag tag);
/**
 * @brief Finds the tag of a number in a set.
 * @param set The set.
 * @param number The tag number.
 * @return The tag, owned by the set; null when the set has none of that
 *         number, or @p set is null.
 */
QEL_EXPORT Tag QEL_API TagSetFind(TagSet set, int32_t number);
/**
 * @brief The number of tags in a set.
 * @param set The set.
 * @return The count; 0 when @p set is null.
 */
QEL_EXPORT int32_t QEL_API TagSetSize(TagSet set);
/**
 * @brief The tag at a place in a set, in the order the tags were added.
 * @param set The set.
 * @param index From 0 to TagSetSize() - 1.
 * @return The tag, owned by the set; null for an index outside the set.
 */
QEL_EXPORT Tag QEL_API TagSetAt(TagSet set, int32_t index);
/**
 * @brief Makes a SHORT or LONG tag hold the one value given.
 * @param tag The tag.
 * @param value The value; 0 to 65535 for a SHORT tag.
 * @return 0; -4472 for a tag of another type; -4471 for a SHORT value out
 *         of range; -4500 when there is no memory; -4470 when @p tag is null.
 */
QEL_EXPORT int32_t QEL_API TagPutValue(Tag tag, int32_t value);
/**
 * @brief Reads the first value of a SHORT or LONG tag.
 * @param tag The tag.
 * @param value Receives the value.
 * @return 0; -4475 when the tag has no value; -4472 for a tag of another
 *         type; -4470 when a pointer is null.
 */
QEL_EXPORT int32_t QEL_API TagGetValue(Tag tag, int32_t* value);
/**
 * @brief Makes a tag hold count values: new ones are 0, values beyond the
 * count are dropped.
 * @param tag The tag.
 * @param count The number of values, 0 to 2^24.
 * @return 0; -4470 for a negative count or a null tag; -4471 for a count
 *         above 2^24; -4500 when there is no memory.
 */
QEL_EXPORT int32_t QEL_API TagResize(Tag tag, int32_t count);
/**
 * @brief Stores values in a tag from an index on, growing the tag to hold
 * them.
 *
 * SHORT and LONG values may be given as each other's type (each value is
 * checked against the tag's width before anything changes). A text goes into
 * an ASCII tag with its NUL: `TagPutData(tag, 0, kTagAscii, strlen(text) + 1,
 * text)`.
 *
 * @param tag The tag.
 * @param index The first value to store, from 0.
 * @param type The type of the values in @p source.
 * @param count How many values.
 * @param source The values, each in the width of @p type.
 * @return 0; -4472 for a type that does not match the tag's; -4471 for a
 *         value out of the tag's range or a tag beyond 2^24 values; -4470
 *         for a null tag, a negative index or count, or a null @p source with
 *         a count above 0; -4500 when there is no memory.
 */
QEL_EXPORT int32_t QEL_API TagPutData(Tag tag, int32_t index, int32_t type, int32_t count, const void* source);
/**
 * @brief Copies values of a tag from an index on.
 *
 * SHORT and LONG values may be read as each other's type. From an ASCII tag
 * it copies the text up to its NUL, at most count bytes with the NUL, always
 * NUL-terminated.
 *
 * @param tag The tag.
 * @param index The first value to copy, from 0.
 * @param type The type to copy the values as.
 * @param count How many values (for ASCII: the size of @p destination).
 * @param destination Receives the values, each in the width of @p type.
 * @return 0; -4471 when the values asked for lie outside the tag's (a text
 *         that does not fit: it is cut) or do not fit a SHORT; -4472 for a
 *         type that does not match; -4470 for a null tag, a negative index
 *         or count, or a null @p destination with a count above 0.
 */
QEL_EXPORT int32_t QEL_API TagGetData(Tag tag, int32_t index, int32_t type, int32_t count, void* destination);
/**
 * @brief Reads a tag's flag word (::kTagFlagChanged).
 * @param tag The tag.
 * @param flags Receives the flag word.
 * @return 0; -4470 when a pointer is null.
 */
QEL_EXPORT int32_t QEL_API TagGetFlags(Tag tag, uint32_t* flags);
/**
 * @brief Replaces a tag's flag word.
 * @param tag The tag.
 * @param flags The new flag word.
 * @return 0; -4470 when @p tag is null.
 */
QEL_EXPORT int32_t QEL_API TagPutFlags(Tag tag, uint32_t flags);

}  // extern "C"

/** @brief Code -4470: a null set or tag, an unknown type, a negative count or index. */
constexpr int32_t kTagInvalidArgument = -4470;
/** @brief Code -4471: an index or count outside the values, a value outside the type. */
constexpr int32_t kTagOutOfRange = -4471;
/** @brief Code -4472: the type asked for does not match the tag's. */
constexpr int32_t kTagTypeMismatch = -4472;
/** @brief Code -4473: the tag already belongs to a set. */
constexpr int32_t kTagAlreadyOwned = -4473;
/** @brief Code -4474: the set already holds a tag of that number. */
constexpr int32_t kTagDuplicate = -4474;
/** @brief Code -4475: TagGetValue() of a tag without values. */
constexpr int32_t kTagNoValue = -4475;
/** @brief Code -4500: there is no memory. */
constexpr int32_t kTagNoMemory = -4500;
