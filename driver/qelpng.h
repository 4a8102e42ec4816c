/**
 * @file qelpng.h
 * @brief The PNG driver's binary interface: the entry QelIFSetup, the host's
 * table of the 23 driver operations, and the operations themselves.
 *
 * A host loads the driver library at run time (HostDriverLoad() in
 * dodevovn.h does it all), calls QelIFSetup() once to fill its QelDriverOps
 * table, and from then on calls the driver only through that table. The
 * order of calls:
 *
 * 1. QelPngNew() makes an instance, a ::PngDocument, with a tag set of its own
 *    (QelPngDocTags()) that already holds the file-name tag 4104, the open
 *    mode 2314 (value 2) and the format code 2311 (value 0).
 * 2. The host puts the file name into tag 4104 and the open mode into tag
 *    2314, and calls QelPngDocOpen().
 * 3. QelPngPageOpen() opens the one image: for reading (flags 0) its tag set
 *    (QelPngPageTags()) describes the image; for writing (flags 1) the host
 *    fills the set's empty tags.
 * 4. QelPngPageRead() hands out the unfiltered rows, QelPngPageWrite() takes
 *    them.
 * 5. QelPngPageClose() finishes a written image and releases the page;
 *    QelPngDocClose() closes the file; QelPngFree() releases the instance.
 *
 * Every operation answers a 32-bit status: 0 (or a count where it says so)
 * for success, a negative code of the host's numbering for a failure. Some
 * operations also record their failure in the instance's last error, which
 * QelPngError() answers; each operation says which. An operation given a null
 * instance or page answers -4501 (QelPngPageRead() and QelPngPageWrite()
 * answer -1) and records nothing: there is no instance to record it on. So
 * does one given an instance or page that is no longer live (freed, closed,
 * or closed with its document), or a pointer that never was one: the driver
 * keeps a record of its live objects and never follows such a pointer.
 *
 * One instance, with its pages, is used by one thread at a time; any number
 * of threads may each use instances of their own at once.
 *
 * The @ref host-guide "host guide" (host-guide.md, beside this reference)
 * walks through reading and writing, lists every tag with its values, the
 * row layout of every kind of image and every error code.
 */
#pragma once

#include <cstdint>

#include "driver/qelpng_options.h"
#include "support/host_tags.h"
#include "support/io_fns.h"
#include "support/qel_api.h"
#include "support/tag_numbers.h"

extern "C" {

/**
 * @brief A driver instance: the document (one PNG file) that the host opens,
 * reads or writes.
 *
 * Opaque: made by QelPngNew() or QelPngNew2(), handed to every document
 * operation, released by QelPngFree(). An instance can open and close any
 * number of files in turn.
 */
typedef struct PngDocument PngDocument;

/**
 * @brief A page: the one image of a document, open for reading or for
 * writing.
 *
 * Opaque: made by QelPngPageOpen(), released by QelPngPageClose() (a reading
 * page also by QelPngDocClose() and QelPngFree()).
 */
typedef struct PngPage PngPage;

/** @brief The interface number that QelIFSetup() stores for the host: 99. */
constexpr int32_t kQelInterfaceVersion = 99;

/**
 * @brief The host's format code of PNG, 0x130000: the value of tag 2311
 * (::kTagFormatCode) that QelPngDocOpen() sets on opening a PNG file and
 * that a create requires.
 */
constexpr uint32_t kPngFormatCode = 0x130000;

/**
 * @brief The host's table of the driver's 23 operations, in slot order, as
 * QelIFSetup() fills it.
 *
 * Each slot holds the operation of the same name; the operations' own
 * documentation says what they do. On win32 every entry is `__stdcall`
 * (::QEL_API).
 */
struct QelDriverOps {
  /** @brief Slot 0: QelPngNew(). */
  int32_t(QEL_API* New)(PngDocument** out);
  /** @brief Slot 1: QelPngNew2(). */
  int32_t(QEL_API* New2)(PngDocument** out, TagSet tags);
  /** @brief Slot 2: QelPngFree(). */
  int32_t(QEL_API* Free)(PngDocument* doc);
  /** @brief Slot 3: QelPngError(). */
  int32_t(QEL_API* Error)(PngDocument* doc);
  /** @brief Slot 4: QelPngDocOpen(). */
  int32_t(QEL_API* DocOpen)(PngDocument* doc);
  /** @brief Slot 5: QelPngDocClose(). */
  int32_t(QEL_API* DocClose)(PngDocument* doc);
  /** @brief Slot 6: QelPngDocTags(). */
  TagSet(QEL_API* DocTags)(PngDocument* doc);
  /** @brief Slot 7: QelPngDocPageCount(). */
  int32_t(QEL_API* DocPageCount)(PngDocument* doc);
  /** @brief Slot 8: QelPngDocPageCheck(). */
  int32_t(QEL_API* DocPageCheck)(PngDocument* doc, int32_t page, int32_t* result);
  /** @brief Slot 9: QelPngDocPageMove(). */
  int32_t(QEL_API* DocPageMove)(PngDocument* doc, int32_t page, int32_t destination, int32_t reserved);
  /** @brief Slot 10: QelPngDocPageDelete(). */
  int32_t(QEL_API* DocPageDelete)(PngDocument* doc, int32_t page, int32_t reserved);
  /** @brief Slot 11: QelPngPageOpen(). */
  int32_t(QEL_API* PageOpen)(PngDocument* doc, PngPage** out, int32_t page, int32_t flags);
  /** @brief Slot 12: QelPngPageReset(). */
  int32_t(QEL_API* PageReset)(PngPage* page);
  /** @brief Slot 13: QelPngPageClose(). */
  int32_t(QEL_API* PageClose)(PngPage* page);
  /** @brief Slot 14: QelPngPageTags(). */
  TagSet(QEL_API* PageTags)(PngPage* page);
  /** @brief Slot 15: QelPngPageRead(). */
  int32_t(QEL_API* PageRead)(PngPage* page, void* buffer, int32_t count);
  /** @brief Slot 16: QelPngPageWrite(). */
  int32_t(QEL_API* PageWrite)(PngPage* page, const void* data, int32_t count);
  /** @brief Slot 17: QelPngPageGetData(). */
  int32_t(QEL_API* PageGetData)(void* handle, Tag tag, int32_t index, int32_t type, int32_t count, void* dest);
  /** @brief Slot 18: QelPngGetName(). */
  int32_t(QEL_API* GetName)(char* name);
  /** @brief Slot 19: QelPngSetIOFns(). */
  int32_t(QEL_API* SetIOFns)(PngDocument* doc, const IOFns* fns);
  /** @brief Slot 20: QelPngGetIOFns(). */
  int32_t(QEL_API* GetIOFns)(PngDocument* doc, IOFns* fns);
  /** @brief Slot 21: QelPngGetFormatCount(). */
  int32_t(QEL_API* GetFormatCount)(int32_t what, int32_t reserved, int16_t* formatNumber);
  /** @brief Slot 22: QelPngGetFormatName(). */
  int32_t(QEL_API* GetFormatName)(int32_t index, int32_t nameSize, int32_t compression, uint8_t* name,
                                  int32_t* tagValues);
};
// Catches a slot added or lost, and padding: with 8-byte pointers the table must be 184 bytes. It
// cannot notice two slots that have changed places.
static_assert(sizeof(QelDriverOps) == 23 * sizeof(void*));

/**
 * @brief The type of QelIFSetup(), for a host that looks the entry up itself
 * (`GetProcAddress`, `dlsym`).
 */
typedef int32_t(QEL_API* QelIFSetupFn)(int32_t* version, QelDriverOps* table);

/**
 * @brief The driver's entry: fills the host's operations table.
 *
 * Writes the 23 addresses of the operations into @p table, in slot order,
 * and stores the interface number 99 in @p version. It has no other effect
 * and may be called any number of times, before or after instances exist.
 * Exported as `QelIFSetup` (ordinal 2 on win32).
 *
 * @param version Receives the interface number, 99 (::kQelInterfaceVersion).
 * @param table The host's table, which receives the operations.
 * @return 0; -4501 when either pointer is null (then nothing is written).
 */
QEL_EXPORT int32_t QEL_API QelIFSetup(int32_t* version, QelDriverOps* table);

/**
 * @brief Makes an instance with a tag set of its own.
 *
 * The instance's set (QelPngDocTags()) holds the file-name tag 4104 (ASCII,
 * no value), the open-mode tag 2314 (LONG, value 2: an existing file, read
 * and write, shared) and the format-code tag 2311 (LONG, value 0). Since the
 * set holds them already, the host finds them with TagSetFind() and gives
 * them values; a TagSetAdd() of another tag 4104 answers -4474. The instance
 * starts with the default stream functions (QelPngGetIOFns()). The instance
 * frees its set when it is freed.
 *
 * May be called at any time, from any thread.
 *
 * @param out Receives the new instance, which the host releases with
 *        QelPngFree(). Left untouched on failure.
 * @return 0; -4500 when there is no memory; a code of the tag library
 *         (-4470 to -4500) when the set cannot be made; -4501 when @p out
 *         is null. Nothing survives a failure.
 */
QEL_EXPORT int32_t QEL_API QelPngNew(PngDocument** out);

/**
 * @brief Makes an instance on a tag set that the caller keeps.
 *
 * The instance reads the document's tags (4104, 2314, 2311, 2323, 2324,
 * 2329 and the driver options 65000 to 65002) from @p tags, which stays the
 * caller's: it must outlive the instance and is not freed with it. Tag 2311
 * is looked up once, now: a set without it cannot create files, even if the
 * tag is added later. A missing 2314, 2323 or 2324 counts as 0.
 *
 * @param out Receives the new instance, which the host releases with
 *        QelPngFree(). Left untouched on failure.
 * @param tags The document's tag set, made by the host (TagSetCreate()).
 * @return 0; -4500 when there is no memory; -4501 when @p out is null.
 */
QEL_EXPORT int32_t QEL_API QelPngNew2(PngDocument** out, TagSet tags);

/**
 * @brief Releases an instance and everything it holds.
 *
 * Closes the document as QelPngDocClose() does (its reading pages, then its
 * stream), releases any writing page still open without finishing its image,
 * frees the tag set when QelPngNew() made it, and frees the instance. Page
 * and tag handles of the instance are invalid afterwards.
 *
 * @param doc The instance, or null (which does nothing).
 * @return 0; -4501 for an instance already freed.
 */
QEL_EXPORT int32_t QEL_API QelPngFree(PngDocument* doc);

/**
 * @brief The code of the instance's last recorded failure.
 *
 * Operations that say so record their failure here; a success clears
 * nothing, so the value is the last failure of any recording operation.
 * A new instance answers 0.
 *
 * @param doc The instance.
 * @return The last recorded code, 0 when none; -4501 when @p doc is null.
 */
QEL_EXPORT int32_t QEL_API QelPngError(PngDocument* doc);

/**
 * @brief Opens the file that the document's tags name, or creates it.
 *
 * Reads the document's tags: 4104 the name (a path, a `file://`, `mem://`,
 * `http:`, `https:` or `ftp:` name, at most 260 bytes), 2314 the open mode,
 * 2311 the format code, 2323 and 2324 the values handed to the stream
 * functions (2324: the address of a base URL text), 2329 a refusal. The open
 * mode's bits 0 to 15 go to the open function: bits 0 and 1 the access (0
 * reading, 1 writing, 2 both), bits 4 to 7 the sharing (0x00 shared, 0x10
 * not shared, 0x20 others may read, 0x30 others may write). Bit 16
 * (0x10000): create the file when it cannot be opened; bit 17 (0x20000):
 * never open an existing file. To read, a host uses mode 0 (or the default
 * 2); to write a new file, 0x30000 with tag 2311 holding 0x130000.
 *
 * Opening an existing file checks its PNG signature and sets tag 2311 to
 * 0x130000; the page count is then 1. Creating a file leaves it empty, with a
 * page count of 0, until a writing page is closed. A document that is
 * already open is closed first; pages the host still holds, reading or
 * writing, stay open but detached from the new file: their tags stay
 * readable, every read, write and reset fails with -4515, and they live until
 * the host closes them (or frees the instance).
 *
 * @param doc The instance whose tags name the file.
 * @return 0, or a negative code, recorded in the last error unless said:
 *         - -4453: tag 2329 holds a value other than 0 (not recorded); a
 *           create without the format code 0x130000 in tag 2311; the file is
 *           not a PNG file (its signature);
 *         - -4515: the file cannot be opened (a missing local file too, a
 *           URL that cannot be reached), or bit 17 is set and bit 16 clear,
 *           or the name cannot be read whole from tag 4104;
 *         - the open or create function's code (-4508 create failed, -4513
 *           access denied, -4514 not found, and the other codes of the
 *           stream functions);
 *         - -4415 or -4517: the signature cannot be read, or the file's size
 *           cannot be learnt;
 *         - -4501 when @p doc is null (not recorded).
 */
QEL_EXPORT int32_t QEL_API QelPngDocOpen(PngDocument* doc);

/**
 * @brief Closes the document: its reading pages, then its stream.
 *
 * Reading pages still open are closed, the most recently opened first; their
 * handles become invalid. Writing pages are not closed: the host closes them
 * (QelPngPageClose()) before it closes the document. A second call does
 * nothing. The instance stays usable for another QelPngDocOpen().
 *
 * @param doc The instance.
 * @return 0; -4501 when @p doc is null.
 */
QEL_EXPORT int32_t QEL_API QelPngDocClose(PngDocument* doc);

/**
 * @brief The document's tag set, in which the host names the file and asks
 * for the driver options.
 *
 * @param doc The instance.
 * @return The set that QelPngNew() made or that QelPngNew2() was given,
 *         valid as long as the instance (or the caller's set) lives; null
 *         when @p doc is null. The host does not free a set QelPngNew() made.
 */
QEL_EXPORT TagSet QEL_API QelPngDocTags(PngDocument* doc);

/**
 * @brief The number of pages (images) of the document.
 *
 * @param doc The instance.
 * @return 1 for an opened file and for a created one whose image has been
 *         written (its writing page closed); 0 for a created file without
 *         an image yet; -4501 when @p doc is null. A document never opened
 *         answers 1.
 */
QEL_EXPORT int32_t QEL_API QelPngDocPageCount(PngDocument* doc);

/**
 * @brief The page count, with a check result for the host.
 *
 * @param doc The instance.
 * @param page A page number; not looked at.
 * @param result When not null, receives 1.
 * @return What QelPngDocPageCount() answers.
 */
QEL_EXPORT int32_t QEL_API QelPngDocPageCheck(PngDocument* doc, int32_t page, int32_t* result);

/**
 * @brief Moving pages: a PNG document has one page, so nothing moves.
 *
 * @param doc The instance.
 * @param page The host's page to move; not looked at.
 * @param destination The host's place to move it to; not looked at.
 * @param reserved Not looked at.
 * @return 0; -4501 when @p doc is null.
 */
QEL_EXPORT int32_t QEL_API QelPngDocPageMove(PngDocument* doc, int32_t page, int32_t destination, int32_t reserved);

/**
 * @brief Deleting pages: a PNG document has one page, so nothing is deleted.
 *
 * @param doc The instance.
 * @param page The host's page to delete; not looked at.
 * @param reserved Not looked at.
 * @return 0; -4501 when @p doc is null.
 */
QEL_EXPORT int32_t QEL_API QelPngDocPageDelete(PngDocument* doc, int32_t page, int32_t reserved);

/**
 * @brief Opens the document's image for reading or for writing.
 *
 * Reading (@p flags 0, on an opened file): the page's tag set
 * (QelPngPageTags()) describes the image: 256 width, 257 height, 258 bits
 * per sample, 277 samples per pixel, 262 photometric interpretation (0 white
 * is zero, 1 black is zero, 2 RGB, 3 palette), 259 compression 1, 274
 * orientation 1, 2319 0, 320 the colour map when the file has a palette, 282
 * and 283 the resolutions in pixels per inch when the file gives them. Several
 * reading pages may be open on one document at once, each reading on its
 * own.
 *
 * Writing (@p flags 1, on a created file): the page's set holds empty tags
 * 2319, 320, 262, 258, 256, 257, 259, 274, 277, 282 and 283 for the host to
 * fill (TagSetFind() and TagPutValue()); the first QelPngPageWrite() reads
 * them. Once the writing page is closed, the next QelPngPageOpen() for
 * reading reads the image just written.
 *
 * The driver options of the document's set (tags 65000 to 65002,
 * qelpng_options.h) are read at every open.
 *
 * @param doc The instance, with a document open (QelPngDocOpen()).
 * @param out Receives the page, which the host releases with
 *        QelPngPageClose(). Left untouched on failure.
 * @param page The page number: 1 (0 opens the same image). A document has
 *        one page.
 * @param flags 0 opens the page for reading; any value whose low three bits
 *        are not all 0 (use 1) opens it for writing. Other bits are ignored.
 * @return 0, or a negative code, recorded in the last error unless said:
 *         - -4607: a page number above 1 (not recorded);
 *         - -4401: reading a page number above the page count, such as a
 *           created file before its image is written (not recorded);
 *         - -4515: no document is open;
 *         - -4453: the file is not a PNG file the driver reads (IHDR, colour
 *           type, methods, interlacing, chunk lengths), or a driver option
 *           is refused;
 *         - -15001: the bit depth is not one the driver reads (1, 4 or 8;
 *           the driver's string resource 15001 says "Unsupported PNG bit
 *           depth.");
 *         - -4500: no memory, or a row longer than QELPNG_MAX_ROW_BYTES;
 *         - -4415: the file ends before its first IDAT chunk;
 *         - -4517: the stream did not seek where the driver asked;
 *         - -1 or a code of the tag library: the page's tags cannot be made;
 *         - -4501: @p out is null (recorded), or @p doc is null (not
 *           recorded).
 */
QEL_EXPORT int32_t QEL_API QelPngPageOpen(PngDocument* doc, PngPage** out, int32_t page, int32_t flags);

/**
 * @brief Takes a reading page back to its first row.
 *
 * The next QelPngPageRead() hands out the image from its start again. A
 * writing page keeps everything it holds: a reset changes nothing there.
 *
 * @param page The page.
 * @return 0; -4500 when a new inflate engine cannot be made (recorded; the
 *         page then cannot be read); -4515 for a page detached by
 *         QelPngDocOpen() (recorded); -4501 when @p page is null.
 */
QEL_EXPORT int32_t QEL_API QelPngPageReset(PngPage* page);

/**
 * @brief Finishes a written image and releases the page.
 *
 * A writing page first finishes its file: the compressor's last output, the
 * end of the image data, the IEND chunk and the data's length written back
 * into its header. It succeeds only when the page has received all its rows
 * (tag 257 × the row length). After a success the document's page count is 1,
 * and a QelPngPageOpen() for reading reads the image back. Whatever the
 * answer, the page and its tag set are released and @p page is invalid.
 *
 * @param page The page.
 * @return 0; for a writing page, -1 (recorded) when the image is not whole
 *         (rows missing, or an earlier write failed) or the compressor's last
 *         output cannot be written, or the code of a later write (-4512) or
 *         seek (-4517) that failed (not recorded); -4515 for a writing page
 *         detached by QelPngDocOpen(), whose image was never finished (not
 *         recorded); -4501 when @p page is null.
 */
QEL_EXPORT int32_t QEL_API QelPngPageClose(PngPage* page);

/**
 * @brief The page's tag set: the image's description when reading, the tags
 * to fill when writing.
 *
 * @param page The page.
 * @return The set, owned by the page and valid until the page is closed; null
 *         when @p page is null. The host does not free it.
 */
QEL_EXPORT TagSet QEL_API QelPngPageTags(PngPage* page);

/**
 * @brief Hands out the next bytes of the image's rows.
 *
 * Rows come top to bottom, unfiltered, packed as the host guide's @ref row-layout "row layout"
 * says (without filter bytes; alpha samples dropped). A request may be of any
 * size: a row, the whole image, or a part of a row; the next request goes on
 * where this one stopped.
 *
 * @param page A page open for reading.
 * @param buffer Receives the bytes; may be null only when @p count is 0.
 * @param count The number of bytes wanted, 0 or more.
 * @return The number of bytes placed in @p buffer: @p count, or fewer (a short
 *         count) when the image's data ends first; the bytes handed out then
 *         are all the image holds, and the next request answers -1 with
 *         -4522. -1 on failure, with the code recorded in the last error
 *         (QelPngError()):
 *         - -4522: the image data is used up;
 *         - -4415: the stream gave fewer bytes than the data needs, or
 *           failed (a request that failed so before it handed out anything
 *           can be made again);
 *         - -4517: the stream did not seek where the driver asked;
 *         - -4453: a row's filter type is above 4, or a chunk's length is
 *           impossible;
 *         - -1: the compressed data is damaged;
 *         - -4501: the page is open for writing, @p count is negative, or
 *           @p buffer is null with a count above 0;
 *         - -4515: the page was detached by a QelPngDocOpen() on its
 *           instance.
 *         Every failure but -4415 and -4517 before anything was handed out
 *         stays: later requests answer the same. A null @p page answers -1
 *         and records nothing.
 */
QEL_EXPORT int32_t QEL_API QelPngPageRead(PngPage* page, void* buffer, int32_t count);

/**
 * @brief Takes the next bytes of the image's rows and compresses them into
 * the file.
 *
 * The first call (a count of 0 too) reads the page's tags and writes the
 * file's header from them. Each of these must hold a value: 256 width and
 * 257 height (1 to 2^31 - 1), 258 bits per sample, 277 samples per pixel (1
 * grey or palette, 3 RGB), 262 photometric interpretation (3 palette, with
 * the colour map 320 of 3 × 2^bits values; any other value writes grey or
 * RGB). When both hold a value, 282 and 283 give the resolutions in pixels
 * per inch. The rows follow, top to bottom, packed as the host guide's @ref row-layout "row layout"
 * says, in calls of any size: a row, the whole image or a part of a row. The
 * driver copies what it keeps; @p data need not outlive the call.
 *
 * @param page A page open for writing.
 * @param data The bytes; may be null only when @p count is 0.
 * @param count The number of bytes, 0 or more; never more than the rows the
 *        image still lacks.
 * @return The number of compressed bytes this call added to the file (0 or
 *         more; often 0, since the compressor holds bytes back), or a
 *         failure:
 *         - the header could not be written: its code, not recorded: -4453
 *           (samples per pixel other than 1 or 3, a size of 0, a bit depth
 *           PNG does not allow for the kind of image), -4475 (a required tag
 *           has no value), another code of the tag library, -4500 (no
 *           memory, or a row longer than QELPNG_MAX_ROW_BYTES), -4512 (the
 *           stream refused a write), -4517 (a seek missed); the next call
 *           starts the header again;
 *         - -1 with the code recorded in the last error: -4453 (more bytes
 *           than the image's rows hold), -4517 (the stream did not go back to
 *           where the writer was), -1 (the compressor's output cannot be
 *           written; the image cannot be finished), -4501 (the page is open
 *           for reading, @p count is negative, or @p data is null with a
 *           count above 0), -4515 (the page was detached by a
 *           QelPngDocOpen() on its instance). A null @p page answers -1 and records nothing.
 */
QEL_EXPORT int32_t QEL_API QelPngPageWrite(PngPage* page, const void* data, int32_t count);

/**
 * @brief Reads values of a tag: TagGetData() offered through the operations
 * table.
 *
 * @param handle Not looked at; hosts pass the page.
 * @param tag The tag, from a page's or the document's set.
 * @param index The first value to read, from 0.
 * @param type The type to read the values as (::TagType; SHORT and LONG read
 *        each other's values).
 * @param count How many values to read.
 * @param dest Receives the values, each in the width of @p type.
 * @return What TagGetData() answers: 0, or a code of the tag library.
 */
QEL_EXPORT int32_t QEL_API QelPngPageGetData(void* handle, Tag tag, int32_t index, int32_t type, int32_t count,
                                             void* dest);

/**
 * @brief The driver's display name, localised: "Portable Network Graphics
 * Format (*.PNG)" unless a catalogue translates it.
 *
 * @param name Receives the name, NUL-terminated. No size is passed: the
 *        buffer must hold the whole text (the untranslated text is 41 bytes;
 *        a host that loads a catalogue sizes the buffer for its longest
 *        translation). Null writes nothing.
 * @return 0.
 */
QEL_EXPORT int32_t QEL_API QelPngGetName(char* name);

/**
 * @brief Replaces the instance's stream functions.
 *
 * Copies the record as it stands. Every later stream call of the instance
 * uses the copied functions, also on a stream that is already open, so a
 * host installs its functions before QelPngDocOpen(). An entry left null
 * makes the operation that needs it fail (an open with -4518, a read with
 * -4415, a write with -4512). IOFns says what each function must do.
 *
 * @param doc The instance.
 * @param fns The record; the driver keeps a copy, so it need not outlive the
 *        call (the functions must outlive the instance's use of them).
 * @return 0; -4501 when either pointer is null.
 */
QEL_EXPORT int32_t QEL_API QelPngSetIOFns(PngDocument* doc, const IOFns* fns);

/**
 * @brief Copies the instance's stream functions out.
 *
 * A new instance holds the default functions (version 3, the seven entries
 * set, the five reserved ones null), which open plain files, `file://`,
 * `mem://` names (the RAM disk) and `http:`, `https:` and `ftp:` URLs. A
 * host that wraps the defaults takes them here first.
 *
 * @param doc The instance.
 * @param fns Receives a copy of the record.
 * @return 0; -4501 when either pointer is null.
 */
QEL_EXPORT int32_t QEL_API QelPngGetIOFns(PngDocument* doc, IOFns* fns);

/**
 * @brief For the host library's format registry: counts what the driver
 * offers (FormatListCount()).
 *
 * Checks first that the host library is version 51.180 or newer; when it is
 * older or shows no version, the driver warns its user once (the warning box,
 * or the host's warning handler, host_warning.h) and answers 0.
 *
 * @param what 0 counts the formats (1), 1 the write subformats (6).
 * @param reserved 0.
 * @param formatNumber When not null, receives the host's number of the
 *        format, 41 (0 when the check fails).
 * @return The registry's answer: the count, or -4477 for another @p what;
 *         0 when the host library is too old.
 */
QEL_EXPORT int32_t QEL_API QelPngGetFormatCount(int32_t what, int32_t reserved, int16_t* formatNumber);

/**
 * @brief For the host library's format registry: names the format or one of
 * its six write subformats, with the subformat's tag values
 * (FormatListName()).
 *
 * The subformats, by index: 0 "Binary", 1 "4 bit Gray", 2 "8 bit Gray", 3 "4
 * bit Palette", 4 "8 bit Palette", 5 "24 bit Color". Their tag values are
 * the pairs a writing page needs: (259, @p compression), (1687, 1), (1688,
 * 1), (277, samples), (258, bits), (262, photometric), and for "24 bit Color"
 * (284, 1). The host library's version is checked first, as
 * QelPngGetFormatCount() does.
 *
 * @param index -1 for the format's own name ("Portable Network Graphics
 *        (*.PNG)"), 0 to 5 for a subformat.
 * @param nameSize The size of @p name in bytes.
 * @param compression The value the subformat's pair for tag 259 receives.
 * @param name Receives the name, NUL-terminated and cut to @p nameSize bytes;
 *        when not null it holds an empty text if the check fails.
 * @param tagValues When not null and @p index names a subformat, a
 *        ::TagValueList (a count and up to 14 pairs) that receives the
 *        subformat's tag values; its first word is 0 if the check fails.
 * @return 0; -4477 for an index outside the format; -4594 when the host
 *         library is too old or shows no version.
 */
QEL_EXPORT int32_t QEL_API QelPngGetFormatName(int32_t index, int32_t nameSize, int32_t compression, uint8_t* name,
                                               int32_t* tagValues);

}  // extern "C"
