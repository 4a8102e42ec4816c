// The record of stream functions through which every file access goes: a
// version word and twelve entries, seven of them functions. Hosts install
// their own with QelPngSetIOFns; a stream driver library hands the driver one
// of its own.
#pragma once

#include <cstdint>

#include "support/qel_api.h"

extern "C" {

// Stream functions. Handles are positive 32-bit values; negative answers are
// failure codes. Origins: 0 from the start, 1 from the current position, 2
// from the end.
typedef int32_t(QEL_API* IOCreateFn)(const char* name, int32_t a, int32_t b, int32_t c, int32_t flags);
typedef int32_t(QEL_API* IODeleteFn)(const char* name, int32_t a);
typedef int32_t(QEL_API* IOOpenFn)(const char* name, int32_t a, int32_t b, int32_t base, int32_t mode);
typedef int32_t(QEL_API* IOCloseFn)(int32_t handle);
typedef int32_t(QEL_API* IOWriteFn)(int32_t handle, const void* bytes, int32_t count);
typedef int32_t(QEL_API* IOReadFn)(int32_t handle, void* buffer, int32_t count);
typedef int32_t(QEL_API* IOSeekFn)(int32_t handle, int32_t offset, int32_t origin);
typedef void(QEL_API* IOReservedFn)(void);

struct IOFns {
  uint16_t version;  // 3
  uint16_t zero;
  IOCreateFn create;
  IODeleteFn remove;  // the "delete" entry
  IOOpenFn open;
  IOCloseFn close;
  IOWriteFn write;
  IOReadFn read;
  IOSeekFn seek;
  IOReservedFn reserved[5];
};

#if defined(_WIN32) && !defined(_WIN64)
static_assert(sizeof(IOFns) == 52, "hosts rely on the 52-byte stream record");
#endif

constexpr uint16_t kIOFnsVersion = 3;

// The entry of a stream driver library that answers its record, which stays
// valid as long as the library is loaded.
typedef const IOFns*(QEL_API* RIOGetIOFuncsFn)(void);
constexpr const char* kStreamDriverEntry = "RIOGetIOFuncs";

// A record of version 3 over the seven functions, in the record's order, its
// reserved entries empty.
inline IOFns MakeIOFns(IOCreateFn create, IODeleteFn remove, IOOpenFn open, IOCloseFn close, IOWriteFn write,
                       IOReadFn read, IOSeekFn seek) {
  IOFns fns = {};
  fns.version = kIOFnsVersion;
  fns.create = create;
  fns.remove = remove;
  fns.open = open;
  fns.close = close;
  fns.write = write;
  fns.read = read;
  fns.seek = seek;
  return fns;
}

}  // extern "C"
