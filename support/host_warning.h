/**
 * @file host_warning.h
 * @brief The one warning that a driver shows its user, and how a host takes
 * it over.
 *
 * The driver warns when the host library is older than it needs (51.180), the
 * first time the format registry is asked in the process
 * (QelPngGetFormatCount(), QelPngGetFormatName()). A host takes the warning
 * over by installing a handler in the host library (DODEVOVN), where every
 * driver of the process finds it; without one the driver shows the warning
 * box (on Linux a line on standard error).
 */
#pragma once

#include <cstdint>

#include "support/qel_api.h"

extern "C" {

/**
 * @brief A host's warning handler.
 * @param context The context given to HostSetWarningHandler().
 * @param caption The warning's caption, localised.
 * @param message The warning's text, localised.
 */
typedef void(QEL_API* HostWarningHandler)(void* context, const char* caption, const char* message);

/**
 * @brief Installs a handler, called with its context for every warning from
 * now on, in the thread that caused it.
 * @param handler The handler; null goes back to the warning box.
 * @param context Handed to the handler with every warning.
 * @return 0.
 */
QEL_EXPORT int32_t QEL_API HostSetWarningHandler(HostWarningHandler handler, void* context);
/**
 * @brief The handler installed.
 * @param context When not null, receives the handler's context.
 * @return The handler, or null when none is installed.
 */
QEL_EXPORT HostWarningHandler QEL_API HostGetWarningHandler(void** context);

/**
 * @brief The type of HostGetWarningHandler(), which drivers look up by name
 * at run time.
 */
typedef HostWarningHandler(QEL_API* HostGetWarningHandlerFn)(void** context);

}  // extern "C"
