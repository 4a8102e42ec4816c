// A test-only stand-in for the RAM disk, named like it, built into the folder
// of one test program of the stream driver table. Its entry answers the
// record that the test handed to ScriptedDriverUse, and until then a record of
// version QEL_VARIANT_RECORD_VERSION whose open and close would succeed. It
// counts the requests for its record, so that a test holding the library can
// tell whether the driver asked.

#include "support/io_fns.h"
#include "support/qel_api.h"

namespace {

int32_t QEL_API OpenAnyName(const char*, int32_t, int32_t, int32_t, int32_t) { return 1; }
int32_t QEL_API CloseAnyHandle(int32_t) { return 0; }

IOFns BuiltInRecord() {
  IOFns fns = {};
  fns.version = QEL_VARIANT_RECORD_VERSION;
  fns.open = OpenAnyName;
  fns.close = CloseAnyHandle;
  return fns;
}

const IOFns builtIn = BuiltInRecord();
const IOFns* current = &builtIn;
int32_t requests = 0;

}  // namespace

extern "C" {

QEL_EXPORT const IOFns* QEL_API RIOGetIOFuncs(void) {
  ++requests;
  return current;
}

// The record that RIOGetIOFuncs answers from now on; null is a valid answer.
QEL_EXPORT void QEL_API ScriptedDriverUse(const IOFns* fns) { current = fns; }

QEL_EXPORT int32_t QEL_API VariantRecordRequests(void) { return requests; }

}  // extern "C"
