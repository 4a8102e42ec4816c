// The PNG driver's binary interface: the stream-function record, the host's
// table of the 23 driver operations, and the operations themselves. A host
// loads the library, calls QelIFSetup and from then on calls the driver only
// through the table.
#pragma once

#include <cstdint>

#include "driver/qelpng_options.h"
#include "support/host_tags.h"
#include "support/io_fns.h"
#include "support/qel_api.h"
#include "support/tag_numbers.h"

extern "C" {

typedef struct PngDocument PngDocument;
typedef struct PngPage PngPage;

constexpr int32_t kQelInterfaceVersion = 99;
constexpr uint32_t kPngFormatCode = 0x130000;

// The host's operations table, in slot order.
struct QelDriverOps {
  int32_t(QEL_API* New)(PngDocument** out);
  int32_t(QEL_API* New2)(PngDocument** out, TagSet tags);
  int32_t(QEL_API* Free)(PngDocument* doc);
  int32_t(QEL_API* Error)(PngDocument* doc);
  int32_t(QEL_API* DocOpen)(PngDocument* doc);
  int32_t(QEL_API* DocClose)(PngDocument* doc);
  TagSet(QEL_API* DocTags)(PngDocument* doc);
  int32_t(QEL_API* DocPageCount)(PngDocument* doc);
  int32_t(QEL_API* DocPageCheck)(PngDocument* doc, int32_t page, int32_t* result);
  int32_t(QEL_API* DocPageMove)(PngDocument* doc, int32_t a, int32_t b, int32_t c);
  int32_t(QEL_API* DocPageDelete)(PngDocument* doc, int32_t a, int32_t b);
  int32_t(QEL_API* PageOpen)(PngDocument* doc, PngPage** out, int32_t page, int32_t flags);
  int32_t(QEL_API* PageReset)(PngPage* page);
  int32_t(QEL_API* PageClose)(PngPage* page);
  TagSet(QEL_API* PageTags)(PngPage* page);
  int32_t(QEL_API* PageRead)(PngPage* page, void* buffer, int32_t count);
  int32_t(QEL_API* PageWrite)(PngPage* page, const void* data, int32_t count);
  int32_t(QEL_API* PageGetData)(void* handle, Tag tag, int32_t index, int32_t type, int32_t count, void* dest);
  int32_t(QEL_API* GetName)(char* name);
  int32_t(QEL_API* SetIOFns)(PngDocument* doc, const IOFns* fns);
  int32_t(QEL_API* GetIOFns)(PngDocument* doc, IOFns* fns);
  int32_t(QEL_API* GetFormatCount)(int32_t a, int32_t b, int16_t* c);
  int32_t(QEL_API* GetFormatName)(int32_t a, int32_t b, int32_t c, uint8_t* d, int32_t* e);
};
static_assert(sizeof(QelDriverOps) == 23 * sizeof(void*));

typedef int32_t(QEL_API* QelIFSetupFn)(int32_t* version, QelDriverOps* table);

QEL_EXPORT int32_t QEL_API QelIFSetup(int32_t* version, QelDriverOps* table);

// Instances and pages the driver no longer holds: every operation that takes
// an instance or a page answers -4501 (QelPngPageRead and QelPngPageWrite -1,
// QelPngDocTags and QelPngPageTags null) for one that is not live (null,
// freed, closed, or closed by QelPngDocClose with its document), and records
// nothing; QelPngFree(null) answers 0. QelPngDocOpen on an instance whose
// pages the host still holds leaves them detached from the new file: their
// tags stay readable, every read, write and reset fails with -4515, and they
// live until the host closes them (a detached writing page's close answers
// -4515: its image was never finished) or frees the instance.
QEL_EXPORT int32_t QEL_API QelPngNew(PngDocument** out);
QEL_EXPORT int32_t QEL_API QelPngNew2(PngDocument** out, TagSet tags);
QEL_EXPORT int32_t QEL_API QelPngFree(PngDocument* doc);
QEL_EXPORT int32_t QEL_API QelPngError(PngDocument* doc);
QEL_EXPORT int32_t QEL_API QelPngDocOpen(PngDocument* doc);
QEL_EXPORT int32_t QEL_API QelPngDocClose(PngDocument* doc);
QEL_EXPORT TagSet QEL_API QelPngDocTags(PngDocument* doc);
QEL_EXPORT int32_t QEL_API QelPngDocPageCount(PngDocument* doc);
QEL_EXPORT int32_t QEL_API QelPngDocPageCheck(PngDocument* doc, int32_t page, int32_t* result);
QEL_EXPORT int32_t QEL_API QelPngDocPageMove(PngDocument* doc, int32_t a, int32_t b, int32_t c);
QEL_EXPORT int32_t QEL_API QelPngDocPageDelete(PngDocument* doc, int32_t a, int32_t b);
QEL_EXPORT int32_t QEL_API QelPngPageOpen(PngDocument* doc, PngPage** out, int32_t page, int32_t flags);
QEL_EXPORT int32_t QEL_API QelPngPageReset(PngPage* page);
QEL_EXPORT int32_t QEL_API QelPngPageClose(PngPage* page);
QEL_EXPORT TagSet QEL_API QelPngPageTags(PngPage* page);
QEL_EXPORT int32_t QEL_API QelPngPageRead(PngPage* page, void* buffer, int32_t count);
QEL_EXPORT int32_t QEL_API QelPngPageWrite(PngPage* page, const void* data, int32_t count);
QEL_EXPORT int32_t QEL_API QelPngPageGetData(void* handle, Tag tag, int32_t index, int32_t type, int32_t count,
                                             void* dest);
QEL_EXPORT int32_t QEL_API QelPngGetName(char* name);
QEL_EXPORT int32_t QEL_API QelPngSetIOFns(PngDocument* doc, const IOFns* fns);
QEL_EXPORT int32_t QEL_API QelPngGetIOFns(PngDocument* doc, IOFns* fns);
QEL_EXPORT int32_t QEL_API QelPngGetFormatCount(int32_t a, int32_t b, int16_t* c);
QEL_EXPORT int32_t QEL_API QelPngGetFormatName(int32_t a, int32_t b, int32_t c, uint8_t* d, int32_t* e);

}  // extern "C"
