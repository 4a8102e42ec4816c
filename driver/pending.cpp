// Operations whose work comes with later changes. Each answers a failure, never
// success, until it is built.

#include "driver/png_page.h"
#include "support/error_codes.h"

namespace {
constexpr int32_t kNotBuilt = kQelEngineFailed;
}

extern "C" {

int32_t QEL_API QelPngGetName(char* name) { return kNotBuilt; }
int32_t QEL_API QelPngGetFormatCount(int32_t, int32_t, int16_t* c) { return kNotBuilt; }
int32_t QEL_API QelPngGetFormatName(int32_t, int32_t, int32_t, uint8_t* d, int32_t* e) { return kNotBuilt; }

}  // extern "C"
