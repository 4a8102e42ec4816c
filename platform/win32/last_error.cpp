/*
 * Uses the system's own per-thread error number, which Win32 calls set themselves.
 */
#include "platform/last_error.h"

#include <windows.h>

namespace platform {

uint32_t LastError() { return ::GetLastError(); }
void SetLastError(uint32_t error) { ::SetLastError(error); }

}  // namespace platform
