/*
 * Keeps the last error number per thread, so threads never see each other's failures.
 */
#include "platform/last_error.h"

namespace platform {

static thread_local uint32_t lastError = kErrorSuccess;

uint32_t LastError() { return lastError; }
void SetLastError(uint32_t error) { lastError = error; }

}  // namespace platform
