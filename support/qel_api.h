/**
 * @file qel_api.h
 * @brief The calling convention and export marking of every function that
 * crosses a module boundary.
 */
#pragma once

/**
 * @def QEL_API
 * @brief The calling convention of every exported operation and of every
 * function in the records and callbacks: `__stdcall` on win32, the platform's
 * own elsewhere. A host declares its stream functions and handlers with it.
 */
/**
 * @def QEL_EXPORT
 * @brief Marks an exported function: nothing on win32, whose exports come
 * from the libraries' .def files; default visibility elsewhere.
 */
#if defined(_WIN32)
#define QEL_API __stdcall
#define QEL_EXPORT
#else
#define QEL_API
#define QEL_EXPORT __attribute__((visibility("default")))
#endif
