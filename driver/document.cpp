// Documents: the file behind an instance, and the host's questions about its
// one page.

#include "driver/png_page.h"

extern "C" {

int32_t QEL_API QelPngDocClose(PngDocument* doc) {
  // Closing a page takes it out of the list: newest first.
  while (!PageListEmpty(doc)) QelPngPageClose(PageOfLink(doc->pageList.next));
  if (doc->stream >= 0) {
    doc->io.close(doc->stream);
    doc->stream = -1;
  }
  return 0;
}

TagSet QEL_API QelPngDocTags(PngDocument* doc) { return doc->tags; }

}  // extern "C"

extern "C" {

int32_t QEL_API QelPngDocPageCount(PngDocument* doc) { return doc->created && !doc->imageWritten ? 0 : 1; }

int32_t QEL_API QelPngDocPageCheck(PngDocument* doc, int32_t, int32_t* result) {
  if (result) *result = 1;
  return QelPngDocPageCount(doc);
}

// A PNG file holds one image: there is nothing to move or delete.
int32_t QEL_API QelPngDocPageMove(PngDocument*, int32_t, int32_t, int32_t) { return 0; }
int32_t QEL_API QelPngDocPageDelete(PngDocument*, int32_t, int32_t) { return 0; }

}  // extern "C"
