// The fake internet library of the io tests: the six entries of the internet
// library, serving resources that the test puts in and recording every call
// in a log the test reads back. Tests find these controls by name in the
// library they loaded, as the driver finds the six entries.
#pragma once

#include <cstdint>

#include "support/qel_api.h"

extern "C" {

// Forgets every resource, handle, planned failure and the log.
typedef void(QEL_API* FakeInternetResetFn)(void);
// A resource at url: its bytes, how it behaves (kFake... bits), and how long
// each read of it waits, in milliseconds.
typedef void(QEL_API* FakeInternetServeFn)(const char* url, const void* bytes, uint32_t size, uint32_t behaviour,
                                           uint32_t delayMs);
// The nth call of the entry named (1 the next one) fails.
typedef void(QEL_API* FakeInternetFailCallFn)(const char* entry, uint32_t nth);
// Copies the log, one call a line, into buffer (NUL-terminated, cut to size);
// answers the log's whole length.
typedef uint32_t(QEL_API* FakeInternetLogFn)(char* buffer, uint32_t size);
// Handles opened and not yet closed.
typedef int32_t(QEL_API* FakeInternetOpenHandlesFn)(void);
// Whether the resource is in the cache: put there cached, or read to its end
// on an online session.
typedef int32_t(QEL_API* FakeInternetIsCachedFn)(const char* url);

}  // extern "C"

constexpr uint32_t kFakeCached = 0x1;       // offline sessions serve it from the start
constexpr uint32_t kFakeEndless = 0x2;      // its bytes repeat for ever
constexpr uint32_t kFakeUnreachable = 0x4;  // online sessions cannot open it
