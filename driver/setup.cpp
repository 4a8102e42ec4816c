// The driver's one entry: fills the host's table of the 23 operations.

#include "driver/qelpng.h"
#include "support/error_codes.h"

extern "C" int32_t QEL_API QelIFSetup(int32_t* version, QelDriverOps* table) {
  // With either pointer null, nothing is written. Otherwise the table is filled by position, so
  // this list must follow the member order of QelDriverOps; swapping DocOpen and DocClose, which
  // share a signature, would still compile.
  if (!version || !table) return kQelBadArgument;
  *table = QelDriverOps{
      QelPngNew,          QelPngNew2,          QelPngFree,          QelPngError,         QelPngDocOpen,
      QelPngDocClose,     QelPngDocTags,       QelPngDocPageCount,  QelPngDocPageCheck,  QelPngDocPageMove,
      QelPngDocPageDelete, QelPngPageOpen,     QelPngPageReset,     QelPngPageClose,     QelPngPageTags,
      QelPngPageRead,     QelPngPageWrite,     QelPngPageGetData,   QelPngGetName,       QelPngSetIOFns,
      QelPngGetIOFns,     QelPngGetFormatCount, QelPngGetFormatName,
  };
  *version = kQelInterfaceVersion;
  return 0;
}
