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
// Reading. Rows without these bits are as the plain reader delivers them.
//
// kQelPngOptionNoChecks turns off the reader's integrity checks, which are on
// unless it is set, and the page reads exactly as the plain operations
// describe, code for code: chunk CRCs read and never compared, the Adler-32
// never looked at. With the checks on, a CRC of IHDR or PLTE that is not its
// data's makes QelPngPageOpen answer -4453; one of an IDAT chunk makes the
// QelPngPageRead that reads the chunk's end answer -1 with lastError -4453
// (-4415 when the file ends inside it); a wrong Adler-32 fails the read that
// reaches the zlib stream's end with -1 (lastError -1, as any corrupt stream),
// and a stream without one with lastError -4522. A damaged chunk of another
// kind (pHYs and the rest) is ignored. The read that delivers the last row
// reads on to the stream's end, so that it sees the Adler-32; rows delivered
// before the damage was seen stand.
constexpr uint32_t kQelPngOptionNoChecks = 1u << 0;       // chunk CRCs and the zlib Adler-32 are not compared
constexpr uint32_t kQelPngOptionReadAll = 1u << 1;        // interlaced images, bit depths 2 and 16
constexpr uint32_t kQelPngOptionScale16 = 1u << 2;        // 16-bit samples delivered as 8 bits
constexpr uint32_t kQelPngOptionKeepAlpha = 1u << 3;      // alpha samples delivered (tag 277 counts them, 338 marks them)
constexpr uint32_t kQelPngOptionTrnsAlpha = 1u << 4;      // a tRNS chunk becomes an alpha sample
constexpr uint32_t kQelPngOptionExpandPalette = 1u << 5;  // palette images delivered as RGB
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
