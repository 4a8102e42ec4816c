// The one warning that a driver shows its user. A host takes it over by
// installing a handler in the host library (DODEVOVN), where every driver of
// the process finds it; without one the driver shows the warning box.
#pragma once

#include <cstdint>

#include "support/qel_api.h"

extern "C" {

typedef void(QEL_API* HostWarningHandler)(void* context, const char* caption, const char* message);

// Installs handler, called with context for every warning from now on; null
// goes back to the warning box.
QEL_EXPORT int32_t QEL_API HostSetWarningHandler(HostWarningHandler handler, void* context);
// The handler installed, or null; *context receives its context.
QEL_EXPORT HostWarningHandler QEL_API HostGetWarningHandler(void** context);

typedef HostWarningHandler(QEL_API* HostGetWarningHandlerFn)(void** context);

}  // extern "C"
