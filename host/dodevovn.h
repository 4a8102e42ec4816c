/**
 * @file dodevovn.h
 * @brief DODEVOVN, the host imaging library: tag sets and tags (host_tags.h),
 * the format registry (format_registry.h), the loader through which a host
 * takes a file-format driver into use, and the handler through which it takes
 * over its drivers' warnings (host_warning.h).
 *
 * A host includes this header, links the host library (qelpng::host, or
 * -lDODEVOVN) and loads the driver at run time with HostDriverLoad(), which
 * gives it the driver's 23 operations; png_copy.cpp is a host in full.
 */
#pragma once

#include <cstdint>

#include "driver/qelpng.h"
#include "support/format_registry.h"
#include "support/host_tags.h"
#include "support/host_warning.h"
#include "support/qel_api.h"

extern "C" {

/**
 * @brief A tag's number, for hosts that walk a set (TagSetAt()).
 * @param tag The tag.
 * @return The number; -4470 when @p tag is null.
 */
QEL_EXPORT int32_t QEL_API TagGetNumber(Tag tag);
/**
 * @brief A tag's field type.
 * @param tag The tag.
 * @return The ::TagType; -4470 when @p tag is null.
 */
QEL_EXPORT int32_t QEL_API TagGetType(Tag tag);
/**
 * @brief How many values a tag holds (bytes, the NUL included, for a text).
 * @param tag The tag.
 * @return The count, 0 for a tag without values; -4470 when @p tag is null.
 */
QEL_EXPORT int32_t QEL_API TagGetCount(Tag tag);

/**
 * @brief A driver library taken into use by HostDriverLoad().
 */
struct HostDriver {
  void* module;              ///< the loaded library, for HostDriverUnload()
  int32_t interfaceVersion;  ///< the interface number that its QelIFSetup() stored, 99
  QelDriverOps ops;          ///< the operations table that it filled
};

/**
 * @brief Loads a driver library and fills its operations table.
 *
 * Loads the library, looks up QelIFSetup(), calls it and checks the interface
 * number 99. A bare name ("qelpng") is the driver beside the host library: on
 * Linux `libqelpng.so` in the host library's own folder (else where the
 * dynamic loader finds it); on win32 `qelpng.dll` where Windows finds DLLs
 * (the program's folder first, then the system's and PATH). A name with a
 * folder is loaded as it stands. On failure nothing stays loaded.
 *
 * @param path The library: a bare name or a path.
 * @param driver Receives the module, the interface number and the table;
 *        zeroed on failure.
 * @return 0; -4480 when the library cannot be loaded; -4481 when it has no
 *         QelIFSetup; -4482 when its interface number is not 99; -4483 when
 *         QelIFSetup answered a failure; -4470 when a pointer is null.
 */
QEL_EXPORT int32_t QEL_API HostDriverLoad(const char* path, HostDriver* driver);
/**
 * @brief Unloads a driver library that HostDriverLoad() loaded.
 *
 * The host frees its instances (QelPngFree()) first: nothing of the driver
 * may be called afterwards.
 *
 * @param driver The driver; zeroed.
 * @return 0; -4470 when @p driver is null.
 */
QEL_EXPORT int32_t QEL_API HostDriverUnload(HostDriver* driver);

/**
 * @brief Testing aid: makes an allocation of the tag library fail, so that
 * hosts and drivers can show that they survive it.
 * @param nth The nth allocation from now on fails (1 the next one); 0 turns
 *        this off.
 * @return How many allocations the failure armed before was still waiting
 *         for; 0 when it came, or none was armed.
 */
QEL_EXPORT int32_t QEL_API TagLibraryFailAllocation(int32_t nth);

}  // extern "C"

/** @brief Code -4480 of HostDriverLoad(): the library cannot be loaded. */
constexpr int32_t kHostDriverNotFound = -4480;
/** @brief Code -4481 of HostDriverLoad(): the library has no QelIFSetup. */
constexpr int32_t kHostDriverNoEntry = -4481;
/** @brief Code -4482 of HostDriverLoad(): its interface number is not 99. */
constexpr int32_t kHostDriverWrongVersion = -4482;
/** @brief Code -4483 of HostDriverLoad(): QelIFSetup answered a failure. */
constexpr int32_t kHostDriverSetupFailed = -4483;
