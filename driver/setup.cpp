// The driver's one entry: fills the host's table of the 23 operations.

#include "driver/qelpng.h"

extern "C" int32_t QEL_API QelIFSetup(int32_t* version, QelDriverOps* table) {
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
