// Driver options: what a host asks of the driver beyond the plain reader and
// writer. Each option is a LONG tag of the driver's own that the host adds to
// the document's tag set (QelPngDocTags, or the set given to QelPngNew2). The
// driver reads them whenever a page is opened, so a host may change them
// between pages. A set without them reads and writes exactly as the plain
// driver does, apart from the integrity checks, which are on unless the host
// turns them off.
//
// A tag of a wrong type, a bit the driver does not know or a value out of
// range makes QelPngPageOpen answer -4453 (recorded in lastError), so that a
// host never gets silently less than it asked for.
#pragma once

#include <cstdint>

// Tag numbers, in TIFF's private range and far from the host's own numbers.
constexpr int32_t kQelPngTagOptions = 65000;      // LONG: the kQelPngOption bits below
constexpr int32_t kQelPngTagWriteFilter = 65001;  // LONG: a kQelPngFilter value
constexpr int32_t kQelPngTagWriteLevel = 65002;   // LONG: compression level 0 to 9

// Bits of tag 65000.
//
// Reading. Without these bits the rows are as the plain reader delivers them:
// whole rows top first, samples packed as PNG packs them, alpha dropped. Each
// bit works on its own, on every image the page reads, and says below what it
// does together with the others. The tags of the page (258 bits per sample,
// 262 photometric interpretation, 277 samples per pixel, 338 extra samples)
// always describe the rows as delivered. A delivered row longer than
// QELPNG_MAX_ROW_BYTES refuses the page with -4500.
constexpr uint32_t kQelPngOptionNoChecks = 1u << 0;  // chunk CRCs and the zlib Adler-32 are not compared

// Every PNG that libpng reads, read. Adds interlaced (Adam7) images and bit
// depths 2 and 16. Rows are still whole rows of the image, top to bottom:
// those of an interlaced image come once its passes 1 to 6 are read, which
// the page holds as the image's even rows (ceil(height / 2) stored rows,
// zero-filled, so that their bits beyond the last pixel are 0), then in
// turn with pass 7's rows, the odd rows, as they are rebuilt; data after the
// last pass is passed over. Samples stay as stored: at bit depth 2 four
// pixels a byte, leftmost in the high bits; at 16, two bytes a sample, most
// significant first; tag 258 says 2 or 16. Alpha samples are dropped as the
// plain reader drops them (two bytes each at 16 bits) unless
// kQelPngOptionKeepAlpha is set. The held rows may have at most
// QELPNG_MAX_INTERLACE_BYTES (1 GiB unless set): beyond it the page is
// refused with -4500 when IHDR is read, before anything is made for it.
// Refused with -4453, as libpng refuses them: colour types 2, 4 and 6 below
// 8 bits, colour type 3 at 16 bits, interlace methods above 1, a palette
// image without PLTE. Bit depths other than 1, 2, 4, 8 and 16: -15001.
constexpr uint32_t kQelPngOptionReadAll = 1u << 1;

// 16-bit samples delivered as 8 bits, alpha included: a sample v becomes
// v × 255 / 65535 rounded to the nearest, as libpng's png_set_scale_16
// makes it (not png_set_strip_16's high byte). Tag 258 says 8. 16-bit
// images are read only with kQelPngOptionReadAll.
constexpr uint32_t kQelPngOptionScale16 = 1u << 2;

// Grey with alpha and RGB with alpha deliver their alpha sample, after the
// colour samples of each pixel and at their depth: tag 277 counts it (2 or
// 4) and tag 338 (ExtraSamples, SHORT, one value: 2, unassociated alpha)
// marks it, as TIFF does. Without the bit there is no alpha and no tag 338.
constexpr uint32_t kQelPngOptionKeepAlpha = 1u << 3;

// A tRNS chunk becomes an alpha sample. Grey and RGB images get one after the
// colour samples of each pixel: 0 where the pixel is tRNS's colour, else the
// largest value of the depth (1, 3, 15, 255 or 65535), the colour compared
// at the image's bit depth (tRNS's bits above it are left out) and before
// any scaling to 8 bits. At bit depths 1, 2 and 4 the grey and the alpha
// sample have as many bits each and are packed as PNG packs samples (a pixel
// of 2-bit grey takes 4 bits). Palette images become 8-bit red, green, blue
// and alpha, as kQelPngOptionExpandPalette makes them, with the alpha of
// tRNS for its entries and 255 for the indexes after them; the 1-bit images
// of a black and white palette, which the driver reads as grey, are then
// such palette images too. Tag 277 counts the alpha sample and tag 338 marks
// it as kQelPngOptionKeepAlpha does. A tRNS chunk that does not fit the
// image is passed over as libpng passes it over (a wrong length, one in an
// image with alpha, palette alphas before PLTE or more of them than PLTE has
// entries, a second tRNS), and the image is read as without it. Without the
// bit, tRNS is skipped unread.
constexpr uint32_t kQelPngOptionTrnsAlpha = 1u << 4;

// Palette images delivered as 8-bit red, green and blue: each index becomes
// its PLTE colour, (0, 0, 0) for an index beyond PLTE. Tags 262 = 2, 277 = 3
// and 258 = 8 say so; tag 320 keeps the palette. The 1-bit images of a black
// and white palette stay grey. With kQelPngOptionTrnsAlpha and a tRNS chunk
// the rows are RGBA.
constexpr uint32_t kQelPngOptionExpandPalette = 1u << 5;

// Writing.
constexpr uint32_t kQelPngOptionWriteWide = 1u << 8;      // alpha, 16-bit and 2-bit images are written
constexpr uint32_t kQelPngOptionsKnown = 0x13F;

// Values of tag 65001: the filter every row is written with, or a choice per
// row. Without the tag every row has filter None and the plain writer's level.
constexpr int32_t kQelPngFilterNone = 0;
constexpr int32_t kQelPngFilterSub = 1;
constexpr int32_t kQelPngFilterUp = 2;
constexpr int32_t kQelPngFilterAverage = 3;
constexpr int32_t kQelPngFilterPaeth = 4;
constexpr int32_t kQelPngFilterAdaptive = 5;  // the writer chooses for each row

// Tag 65002: 0 stores the rows uncompressed, 1 is fastest, 9 smallest, as in
// zlib. Without the tag the plain writer's own level is used.
constexpr int32_t kQelPngLevelMax = 9;
