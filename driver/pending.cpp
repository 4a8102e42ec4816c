// Operations whose work comes with later changes. Each answers a failure, never
// success, until it is built.

#include "driver/png_page.h"
#include "support/error_codes.h"

namespace {
constexpr int32_t kNotBuilt = kQelEngineFailed;
}

extern "C" {

int32_t QEL_API QelPngDocOpen(PngDocument* doc) { return kNotBuilt; }
int32_t QEL_API QelPngPageOpen(PngDocument* doc, PngPage** out, int32_t page, int32_t flags) { return kNotBuilt; }
int32_t QEL_API QelPngPageReset(PngPage* page) { return kNotBuilt; }
// No page can be opened yet, so none can be in a list to take out.
int32_t QEL_API QelPngPageClose(PngPage* page) { return kNotBuilt; }
TagSet QEL_API QelPngPageTags(PngPage* page) { return nullptr; }
int32_t QEL_API QelPngPageRead(PngPage* page, void* buffer, int32_t count) { return kNotBuilt; }
int32_t QEL_API QelPngPageWrite(PngPage* page, const void* data, int32_t count) { return kNotBuilt; }
int32_t QEL_API QelPngPageGetData(void*, Tag tag, int32_t index, int32_t type, int32_t count, void* dest) {
  return kNotBuilt;
}

}  // extern "C"
