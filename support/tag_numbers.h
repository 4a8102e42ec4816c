/**
 * @file tag_numbers.h
 * @brief Numbers of the tags that the driver reads and writes in document and
 * page tag sets: TIFF numbers, and the host's private ones above 2000.
 *
 * The host guide lists for each tag its type, who sets it and its values.
 */
#pragma once

#include <cstdint>

/** @brief 256, LONG: the image width in pixels. */
constexpr int32_t kTagImageWidth = 256;
/** @brief 257, LONG: the image length (height) in rows. */
constexpr int32_t kTagImageLength = 257;
/** @brief 258, LONG: bits per sample. */
constexpr int32_t kTagBitsPerSample = 258;
/** @brief 259, LONG: compression of the rows the host sees; 1, none. */
constexpr int32_t kTagCompression = 259;
/**
 * @brief 262, LONG: photometric interpretation: 0 grey, white is zero; 1 grey,
 * black is zero; 2 RGB; 3 palette (with the colour map 320).
 */
constexpr int32_t kTagPhotometric = 262;
/** @brief 274, SHORT: orientation; 1, the first row at the top. */
constexpr int32_t kTagOrientation = 274;
/**
 * @brief 277, LONG: samples per pixel as the host sees them: 1 or 3; with the
 * driver options that keep alpha, 2 or 4, the alpha sample counted; a writing
 * page takes 2 and 4 with ::kQelPngOptionWriteWide.
 */
constexpr int32_t kTagSamplesPerPixel = 277;
/** @brief 282, RATIONAL: horizontal resolution in pixels per inch. */
constexpr int32_t kTagXResolution = 282;
/** @brief 283, RATIONAL: vertical resolution in pixels per inch. */
constexpr int32_t kTagYResolution = 283;
/**
 * @brief 320, SHORT: the colour map, 3 × N values: all reds, then all greens,
 * then all blues, each 0 to 65535 (a palette byte × 257).
 */
constexpr int32_t kTagColourMap = 320;
/**
 * @brief 338, SHORT: what the samples after the colour ones are; a reading
 * page that delivers alpha (driver options kQelPngOptionKeepAlpha and
 * kQelPngOptionTrnsAlpha) has one value, ::kExtraSampleUnassociatedAlpha, and
 * a writing page with ::kQelPngOptionWriteWide needs that one value for 2 or
 * 4 samples per pixel.
 */
constexpr int32_t kTagExtraSamples = 338;
/** @brief 2311, LONG: the file format code; 0x130000 (::kPngFormatCode) for PNG. */
constexpr int32_t kTagFormatCode = 2311;
/**
 * @brief 2314, LONG: the open mode of QelPngDocOpen(): access and sharing in
 * bits 0 to 15, 0x10000 create when the file cannot be opened, 0x20000 never
 * open an existing file.
 */
constexpr int32_t kTagOpenMode = 2314;
/** @brief 2319, LONG: the colour count; 0 on a reading page, not read when writing. */
constexpr int32_t kTagColourCount = 2319;
/** @brief 2323, LONG: a value of the host's, handed unchanged to the open and create functions. */
constexpr int32_t kTagStreamArgB = 2323;
/**
 * @brief 2324, LONG: handed unchanged to the open and create functions; for
 * the default ones the address of a NUL-terminated base URL, 0 for none.
 */
constexpr int32_t kTagStreamArgBase = 2324;
/** @brief 2329, LONG: when it holds a value other than 0, QelPngDocOpen() refuses the document (-4453). */
constexpr int32_t kTagRefuse = 2329;
/** @brief 4104, ASCII: the file name, at most 260 bytes and the NUL. */
constexpr int32_t kTagFileName = 4104;

/** @brief Tag 338's value for an alpha sample that is not premultiplied, as TIFF numbers it. */
constexpr int32_t kExtraSampleUnassociatedAlpha = 2;
