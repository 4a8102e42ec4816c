/**
 * @file qelpng_options.h
 * @brief Driver options: what a host asks of the driver beyond the plain
 * reader and writer.
 *
 * Each option is a LONG tag of the driver's own that the host adds to the
 * document's tag set (QelPngDocTags(), or the set given to QelPngNew2()), as
 * the example png_info.cpp does with TagCreate(), TagSetAdd() and
 * TagPutValue(). The driver reads them whenever a page is opened (QelPngPageOpen()), so a
 * host may change them between pages. A set without them reads and writes
 * exactly as the plain driver does, apart from the integrity checks, which
 * are on unless the host turns them off with ::kQelPngOptionNoChecks.
 *
 * A tag of a wrong type (or without a value), a bit the driver does not know
 * or a value out of range makes QelPngPageOpen() answer -4453 (recorded in the
 * last error), so that a host never gets silently less than it asked for.
 * The @ref options "host guide" has a section for each option, with what it
 * changes in the tags and the rows.
 */
#pragma once

#include <cstdint>

/**
 * @brief Tag 65000, LONG: the option bits, any of the kQelPngOption values
 * below combined. Absent: 0.
 */
constexpr int32_t kQelPngTagOptions = 65000;
/**
 * @brief Tag 65001, LONG: the filter the writer gives the rows, a kQelPngFilter
 * value. Absent: every row has filter None.
 */
constexpr int32_t kQelPngTagWriteFilter = 65001;
/**
 * @brief Tag 65002, LONG: the writer's compression level, 0 to
 * ::kQelPngLevelMax. Absent: the plain writer's own level.
 */
constexpr int32_t kQelPngTagWriteLevel = 65002;

/**
 * @brief Reading, bit 0 (value 1): the integrity checks are off.
 *
 * By default the reader compares the CRC of the critical chunks and the zlib
 * stream's Adler-32 with the data and fails a page whose data does not match;
 * with this bit it reads as the plain driver does, code for code: chunk CRCs
 * read and never compared, the Adler-32 never looked at.
 *
 * With the checks on:
 * - a CRC of IHDR or PLTE that is not its data's makes QelPngPageOpen() answer
 *   -4453;
 * - one of an IDAT chunk makes the QelPngPageRead() that reads the chunk's end
 *   answer -1 with lastError -4453 (-4415 when the file ends inside it);
 * - a wrong Adler-32 fails the read that reaches the zlib stream's end with -1
 *   (lastError -1, as any corrupt stream), and a stream without one with
 *   lastError -4522;
 * - a damaged chunk of another kind (pHYs and the rest) is ignored.
 *
 * The read that delivers the last row reads on to the stream's end, so that it
 * sees the Adler-32; rows delivered before the damage was seen stand.
 */
constexpr uint32_t kQelPngOptionNoChecks = 1u << 0;
/**
 * @brief Reading, bit 1 (value 2): interlaced images and bit depths 2 and 16
 * are read.
 */
constexpr uint32_t kQelPngOptionReadAll = 1u << 1;
/**
 * @brief Reading, bit 2 (value 4): 16-bit samples are delivered as 8 bits.
 */
constexpr uint32_t kQelPngOptionScale16 = 1u << 2;
/**
 * @brief Reading, bit 3 (value 8): alpha samples are delivered (tag 277 counts
 * them, tag 338 marks them) instead of dropped.
 */
constexpr uint32_t kQelPngOptionKeepAlpha = 1u << 3;
/**
 * @brief Reading, bit 4 (value 16): a tRNS chunk becomes an alpha sample.
 */
constexpr uint32_t kQelPngOptionTrnsAlpha = 1u << 4;
/**
 * @brief Reading, bit 5 (value 32): palette images are delivered as RGB.
 */
constexpr uint32_t kQelPngOptionExpandPalette = 1u << 5;
/**
 * @brief Writing, bit 8 (value 256): images with alpha, 16-bit and 2-bit
 * images are written.
 */
constexpr uint32_t kQelPngOptionWriteWide = 1u << 8;
/**
 * @brief Every bit the driver knows, 0x13F; any other bit in tag 65000 makes
 * QelPngPageOpen() answer -4453.
 */
constexpr uint32_t kQelPngOptionsKnown = 0x13F;

/** @brief Tag 65001: filter type None (0) on every row. */
constexpr int32_t kQelPngFilterNone = 0;
/** @brief Tag 65001: filter type Sub (1) on every row. */
constexpr int32_t kQelPngFilterSub = 1;
/** @brief Tag 65001: filter type Up (2) on every row. */
constexpr int32_t kQelPngFilterUp = 2;
/** @brief Tag 65001: filter type Average (3) on every row. */
constexpr int32_t kQelPngFilterAverage = 3;
/** @brief Tag 65001: filter type Paeth (4) on every row. */
constexpr int32_t kQelPngFilterPaeth = 4;
/** @brief Tag 65001, value 5: the writer chooses a filter for each row. */
constexpr int32_t kQelPngFilterAdaptive = 5;

/**
 * @brief The highest value of tag 65002, 9: 0 stores the rows uncompressed, 1
 * is fastest, 9 smallest, as in zlib.
 */
constexpr int32_t kQelPngLevelMax = 9;
