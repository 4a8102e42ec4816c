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
 *
 * Reading: without the reading bits the rows are as the plain reader delivers
 * them: whole rows top first, samples packed as PNG packs them, alpha
 * dropped. Each bit works on its own, on every image the page reads, and says
 * what it does together with the others. The page's tags 258, 262, 277 and
 * 338 always describe the rows as delivered; a delivered row longer than
 * `QELPNG_MAX_ROW_BYTES` refuses the page with -4500.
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
 * value: one filter type for every row (0 to 4), or the writer's choice for
 * each row (5).
 *
 * Absent: every row has filter None, as the plain writer writes it. The
 * filters work on bytes, the row above as the host gave it (zero above the
 * first row), the left byte one pixel back (bits per sample × samples per
 * pixel / 8 bytes, at least 1), so they serve every kind of image, 16-bit
 * samples and the depths below 8 alike. The rows read back are the host's,
 * whatever the filter. Independent of tag 65002: a filter without a level is
 * compressed by the plain writer's own compressor.
 */
constexpr int32_t kQelPngTagWriteFilter = 65001;
/**
 * @brief Tag 65002, LONG: the writer's compression level, 0 to
 * ::kQelPngLevelMax, as zlib numbers them.
 *
 * - 0 stores the filtered rows in stored blocks of 65535 bytes (the last one
 *   shorter): the file is the rows and a few bytes more.
 * - 1 to 9 compress with a window of 32 KB, matches weighed against the
 *   literals they replace, blocks cut where the statistics change and sent
 *   with their own codes, the fixed codes or stored, whichever is smallest.
 *   1 is fastest; the higher levels search longer hash chains, and from 5 on
 *   a match waits to see whether a better one starts at the next position
 *   (at 8 and 9, the next two).
 * - Absent: the plain writer's own compressor (blocks of 32768 bytes, each
 *   with its own matches and codes), byte for byte.
 *
 * The zlib header's FLEVEL names the level as zlib sets it. The compressed
 * bytes depend only on the rows, the filter and the level, never on how the
 * host hands the rows over.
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
 * @brief Reading, bit 1 (value 2): every PNG that libpng reads is read:
 * interlaced (Adam7) images and bit depths 2 and 16 as well.
 *
 * Rows are still whole rows of the image, top to bottom. Those of an
 * interlaced image come once its passes 1 to 6 are read, which the page holds
 * as the image's even rows (ceil(height / 2) rows as stored, zero-filled, so
 * that their bits beyond the last pixel are 0), then in turn with pass 7's
 * rows, the odd rows, as they are rebuilt; data after the last pass is passed
 * over. Samples stay as stored: at bit depth 2 four pixels a byte, leftmost in
 * the high bits; at 16 two bytes a sample, most significant first; tag 258
 * says 2 or 16. Alpha samples are dropped as the plain reader drops them (two
 * bytes each at 16 bits) unless ::kQelPngOptionKeepAlpha is set.
 *
 * The held rows may have at most `QELPNG_MAX_INTERLACE_BYTES` bytes (an
 * environment variable, 1 GiB unless set): beyond it QelPngPageOpen() answers
 * -4500 when IHDR is read, before anything is made for the rows.
 *
 * Refused with -4453, as libpng refuses them: colour types 2, 4 and 6 below 8
 * bits, colour type 3 at 16 bits, interlace methods above 1, a palette image
 * without PLTE. Bit depths other than 1, 2, 4, 8 and 16 answer -15001.
 */
constexpr uint32_t kQelPngOptionReadAll = 1u << 1;
/**
 * @brief Reading, bit 2 (value 4): 16-bit samples are delivered as 8 bits,
 * alpha included.
 *
 * A sample v becomes v × 255 / 65535 rounded to the nearest, as libpng's
 * png_set_scale_16 makes it (not png_set_strip_16's high byte); tag 258 says
 * 8. 16-bit images are read only with ::kQelPngOptionReadAll.
 */
constexpr uint32_t kQelPngOptionScale16 = 1u << 2;
/**
 * @brief Reading, bit 3 (value 8): grey with alpha and RGB with alpha deliver
 * their alpha sample instead of dropping it.
 *
 * The alpha sample follows the colour samples of each pixel, at their depth.
 * Tag 277 counts it (2 or 4) and tag 338 (ExtraSamples, SHORT, one value,
 * ::kExtraSampleUnassociatedAlpha) marks it, as TIFF does. Without the bit
 * there is no alpha and no tag 338.
 */
constexpr uint32_t kQelPngOptionKeepAlpha = 1u << 3;
/**
 * @brief Reading, bit 4 (value 16): a tRNS chunk becomes an alpha sample.
 *
 * Grey and RGB images get one after the colour samples of each pixel: 0 where
 * the pixel is tRNS's colour, else the largest value of the depth (1, 3, 15,
 * 255 or 65535). The colour is compared at the image's bit depth (tRNS's bits
 * above it are left out) and before any scaling to 8 bits. At bit depths 1, 2
 * and 4 the grey and the alpha sample have as many bits each and are packed
 * as PNG packs samples (a pixel of 2-bit grey takes 4 bits).
 *
 * Palette images become 8-bit red, green, blue and alpha, as
 * ::kQelPngOptionExpandPalette makes them, with the alpha of tRNS for its
 * entries and 255 for the indexes after them (tag 262 says 2, tag 258 8); the
 * 1-bit images of a black and white palette, which the driver reads as grey,
 * are then such palette images too.
 *
 * Tag 277 counts the alpha sample and tag 338 marks it as with
 * ::kQelPngOptionKeepAlpha. A tRNS chunk that does not fit the image is passed
 * over as libpng passes it over (a wrong length, one in an image with alpha,
 * palette alphas before PLTE or more of them than PLTE has entries, a second
 * tRNS), and the image is read as without it; with the checks on, a damaged
 * tRNS that fits refuses the page with -4453. Without the bit, tRNS is
 * skipped unread.
 */
constexpr uint32_t kQelPngOptionTrnsAlpha = 1u << 4;
/**
 * @brief Reading, bit 5 (value 32): palette images are delivered as 8-bit RGB.
 *
 * Each index becomes its PLTE colour, (0, 0, 0) for an index beyond PLTE; tags
 * 262 = 2, 277 = 3 and 258 = 8 say so, and tag 320 keeps the palette. The
 * 1-bit images of a black and white palette stay grey. With
 * ::kQelPngOptionTrnsAlpha and a tRNS chunk the rows are RGBA. A palette image
 * without PLTE is refused with -4453.
 */
constexpr uint32_t kQelPngOptionExpandPalette = 1u << 5;
/**
 * @brief Writing, bit 8 (value 256): images with alpha are written.
 *
 * With the bit a writing page takes, beside 1 and 3 samples per pixel:
 * - tag 277 = 2: grey with alpha (PNG colour type 4), tag 262 anything but 3;
 * - tag 277 = 4: RGB with alpha (colour type 6);
 *
 * each at 8 or 16 bits (tag 258), with tag 338 (ExtraSamples, SHORT) holding
 * exactly one value, 2: unassociated alpha, the kind PNG holds. The page's set
 * has an empty tag 338 for the host to fill. The alpha sample follows the
 * colour samples of its pixel; 16-bit samples are big-endian, the most
 * significant byte first, as PNG holds them. Anything else (no tag 338, a
 * value other than 2, more than one value, another depth, palette with alpha)
 * makes the first QelPngPageWrite() answer -4453, with only the signature
 * written, as the plain writer refuses 2 and 4 samples.
 *
 * Grey at 2 and 16 bits and RGB at 16 bits need no bit: the plain writer
 * writes them already, from the same big-endian rows, and goes on doing so
 * with or without it.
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
/**
 * @brief Tag 65001, value 5: the writer chooses a filter for each row: of the
 * five, the one whose filtered bytes need the fewest bits, each byte read as
 * signed and counted by the bit length of its magnitude (ties go to the lower
 * type). On photographs this chooses filters whose files are smaller than
 * those of the least sum of magnitudes, libpng's choice.
 */
constexpr int32_t kQelPngFilterAdaptive = 5;

/**
 * @brief The highest value of tag 65002, 9: 0 stores the rows uncompressed, 1
 * is fastest, 9 smallest, as in zlib.
 */
constexpr int32_t kQelPngLevelMax = 9;
