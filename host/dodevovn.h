// DODEVOVN, the host imaging library: tag sets and tags, the format registry,
// the loader through which a host takes a file-format driver into use, and
// the handler through which it takes over its drivers' warnings.
// Hosts and the project's tools build on this header.
#pragma once

#include <cstdint>

#include "driver/qelpng.h"
#include "support/format_registry.h"
#include "support/host_tags.h"
#include "support/host_warning.h"
#include "support/qel_api.h"

extern "C" {

// What a tag is: its number, its field type and how many values it holds;
// a negative code for a null tag. Hosts walking a set (TagSetAt) need them.
QEL_EXPORT int32_t QEL_API TagGetNumber(Tag tag);
QEL_EXPORT int32_t QEL_API TagGetType(Tag tag);
QEL_EXPORT int32_t QEL_API TagGetCount(Tag tag);

// A driver library taken into use: its module, the interface number that its
// QelIFSetup stored, and the operations table that it filled.
struct HostDriver {
  void* module;
  int32_t interfaceVersion;
  QelDriverOps ops;
};

// Loads the library at path, looks up QelIFSetup, fills driver->ops and checks
// the interface number 99. On failure nothing stays loaded.
QEL_EXPORT int32_t QEL_API HostDriverLoad(const char* path, HostDriver* driver);
QEL_EXPORT int32_t QEL_API HostDriverUnload(HostDriver* driver);

// Testing aid: the nth allocation of the tag library from now on fails (0 turns
// this off), so that hosts and drivers can show that they survive it. Answers
// how many allocations the failure armed before was still waiting for, 0 when
// it came (or none was armed).
QEL_EXPORT int32_t QEL_API TagLibraryFailAllocation(int32_t nth);

}  // extern "C"

constexpr int32_t kHostDriverNotFound = -4480;     // the library cannot be loaded
constexpr int32_t kHostDriverNoEntry = -4481;      // it has no QelIFSetup
constexpr int32_t kHostDriverWrongVersion = -4482; // its interface number is not 99
constexpr int32_t kHostDriverSetupFailed = -4483;  // QelIFSetup answered a failure
