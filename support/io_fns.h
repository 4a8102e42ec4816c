/**
 * @file io_fns.h
 * @brief The record of stream functions through which every file access of
 * the driver goes.
 *
 * An instance starts with the default functions (QelPngGetIOFns()); a host
 * installs its own with QelPngSetIOFns(), for example to read images from its
 * own storage, or wraps the defaults. A stream driver library (the RAM disk,
 * dazevud.h) hands the driver a record of its own.
 *
 * The functions' contract: a handle is a positive 32-bit value that the
 * create or open function made; 0 is never a handle, and negative answers are
 * failure codes of the host's numbering (the host guide lists those of the
 * default functions). Names are NUL-terminated byte strings. Seek origins are
 * 0 (from the start), 1 (from the current position) and 2 (from the end).
 * The driver calls open, create, close, read, write and seek from the
 * thread that called the operation; delete is there for the host.
 */
#pragma once

#include <cstdint>

#include "support/qel_api.h"

extern "C" {

/**
 * @brief Creates a file, or replaces one, for reading and writing.
 * @param name The file's name, tag 4104's value.
 * @param reserved 0.
 * @param hostValue Tag 2323's value, handed on unchanged.
 * @param baseUrl Tag 2324's value, handed on unchanged (the default functions
 *        pass it to a stream driver library and otherwise ignore it).
 * @param flags 0 from the driver: read and write access, an existing file
 *        replaced. The default functions also take bit 0 (read-only), bit 1
 *        (hidden), bit 2 (system) and bit 15 (0x8000: fail if the file exists).
 * @return A handle > 0, or a negative code.
 */
typedef int32_t(QEL_API* IOCreateFn)(const char* name, int32_t reserved, int32_t hostValue, int32_t baseUrl,
                                     int32_t flags);
/**
 * @brief Deletes a file. The driver never calls it.
 * @param name The file's name.
 * @param reserved 0.
 * @return 0, or a negative code.
 */
typedef int32_t(QEL_API* IODeleteFn)(const char* name, int32_t reserved);
/**
 * @brief Opens an existing file or URL.
 * @param name The name, tag 4104's value.
 * @param reserved 0.
 * @param hostValue Tag 2323's value, handed on unchanged.
 * @param baseUrl Tag 2324's value: for the default functions the address of
 *        a NUL-terminated base URL that relative names are combined with, or
 *        0 for none (on 64-bit Linux the text must lie in the lowest 2 GiB).
 * @param mode Tag 2314's value without bits 16 and 17: bits 0 and 1 the
 *        access (0 reading, 1 writing, 2 and 3 both), bits 4 to 7 the sharing
 *        (0x00 others may read and write, 0x10 none, 0x20 others may read,
 *        0x30 others may write).
 * @return A handle > 0, or a negative code (the default functions answer
 *         -4515 for any file that cannot be opened).
 */
typedef int32_t(QEL_API* IOOpenFn)(const char* name, int32_t reserved, int32_t hostValue, int32_t baseUrl,
                                   int32_t mode);
/**
 * @brief Closes a stream.
 * @param handle The handle; 0 does nothing and answers 0.
 * @return 0, or a negative code (the stream then stays open).
 */
typedef int32_t(QEL_API* IOCloseFn)(int32_t handle);
/**
 * @brief Writes bytes at the stream's position.
 * @param handle The stream.
 * @param bytes The bytes.
 * @param count How many, at most 65535 from the driver.
 * @return 0 when all @p count bytes were written, or a negative code.
 */
typedef int32_t(QEL_API* IOWriteFn)(int32_t handle, const void* bytes, int32_t count);
/**
 * @brief Reads bytes from the stream's position.
 * @param handle The stream.
 * @param buffer Receives the bytes.
 * @param count How many are wanted, at most 65535 from the driver.
 * @return The number of bytes read (fewer than @p count only at the end of
 *         the data, 0 there), or a negative code.
 */
typedef int32_t(QEL_API* IOReadFn)(int32_t handle, void* buffer, int32_t count);
/**
 * @brief Moves the stream's position.
 * @param handle The stream.
 * @param offset The distance, from @p origin.
 * @param origin 0 from the start, 1 from the current position, 2 from the end.
 * @return The new position from the start, or a negative code.
 */
typedef int32_t(QEL_API* IOSeekFn)(int32_t handle, int32_t offset, int32_t origin);
/** @brief The type of the reserved entries, which stay null. */
typedef void(QEL_API* IOReservedFn)(void);

/**
 * @brief The record of stream functions: a version word and twelve entries,
 * 52 bytes on win32.
 *
 * A null entry makes the driver's call of it fail as the function would.
 */
struct IOFns {
  uint16_t version;          ///< 3 (::kIOFnsVersion)
  uint16_t zero;             ///< 0
  IOCreateFn create;         ///< creates a file: IOCreateFn
  IODeleteFn remove;         ///< the "delete" entry: IODeleteFn
  IOOpenFn open;             ///< opens a file: IOOpenFn
  IOCloseFn close;           ///< closes a stream: IOCloseFn
  IOWriteFn write;           ///< writes: IOWriteFn
  IOReadFn read;             ///< reads: IOReadFn
  IOSeekFn seek;             ///< moves the position: IOSeekFn
  IOReservedFn reserved[5];  ///< null
};

#if defined(_WIN32) && !defined(_WIN64)
static_assert(sizeof(IOFns) == 52, "hosts rely on the 52-byte stream record");
#endif

/** @brief The version of the record, 3; a stream driver library's record of a lower version is refused. */
constexpr uint16_t kIOFnsVersion = 3;

/**
 * @brief The type of a stream driver library's entry ::kStreamDriverEntry,
 * which answers the library's record; the record stays valid as long as the
 * library is loaded.
 */
typedef const IOFns*(QEL_API* RIOGetIOFuncsFn)(void);
/** @brief The name of a stream driver library's entry, "RIOGetIOFuncs". */
constexpr const char* kStreamDriverEntry = "RIOGetIOFuncs";

/**
 * @brief A record of version 3 over the seven functions, its reserved
 * entries null.
 * @param create The create function.
 * @param remove The delete function.
 * @param open The open function.
 * @param close The close function.
 * @param write The write function.
 * @param read The read function.
 * @param seek The seek function.
 * @return The record, for QelPngSetIOFns().
 */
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
