// Calling convention and export marking of every operation that crosses a
// module boundary: __stdcall on win32 (exports come from .def files there),
// plain C with default visibility on Linux.
#pragma once

#if defined(_WIN32)
#define QEL_API __stdcall
#define QEL_EXPORT
#else
#define QEL_API
#define QEL_EXPORT __attribute__((visibility("default")))
#endif
