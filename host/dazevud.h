/**
 * @file dazevud.h
 * @brief dazevud, the RAM disk: the stream driver library that the driver
 * loads for names that begin with "mem://", and the calls through which a
 * host puts files into memory and takes them out again, so that it can hand
 * the driver an image without the disk and read back one that the driver
 * wrote.
 *
 * The driver loads the library from its own folder the first time it meets a
 * "mem://" name; a host that calls these functions links it (qelpng::dazevud,
 * or -ldazevud), and both then share the one RAM disk of the process.
 *
 * Files live as long as the process. Their names are compared byte for byte
 * and are the names as the driver hands them on: "mem://" and the rest, the
 * slashes after the colon written as slashes (a name given to the driver as
 * "mem:\\photo.png" is the file "mem://photo.png"; "MEM://" is no RAM disk
 * name at all). A file is at most 2^31 - 1 bytes. The calls may come from
 * any thread.
 */
#pragma once

#include <cstdint>

#include "support/io_fns.h"
#include "support/qel_api.h"

extern "C" {

/**
 * @brief The RAM disk's record of stream functions, version 3, as the driver
 * finds it (the entry ::kStreamDriverEntry).
 *
 * Its open takes the access and sharing of the default functions' mode bits,
 * and write access only at the first write, as the default functions open
 * plain files (a first write that the sharing of the file's other streams or
 * its read-only attribute refuses answers -4505, and the stream reads only
 * from then on); its create honours the read-only (bit 0) and create-new
 * (bit 15) flags.
 *
 * @return The record, valid as long as the library is loaded.
 */
QEL_EXPORT const IOFns* QEL_API RIOGetIOFuncs(void);

/**
 * @brief Puts bytes into memory as a file, replacing a file of that name
 * under the rules of a create, and never one that a stream has open.
 * @param name The file's name, such as "mem://photo.png".
 * @param bytes The file's contents, copied; may be null when @p size is 0.
 * @param size The number of bytes.
 * @return 0; -4513 for a read-only file; -4508 while any stream has the file
 *         open, whatever its sharing (the stream would go on over the new
 *         contents); -4509 for a size above 2^31 - 1; -4500 when there is no
 *         memory; -4501 for an empty or null name, or null @p bytes with a
 *         size above 0. On failure an old file stays as it was.
 */
QEL_EXPORT int32_t QEL_API RamDiskPutFile(const char* name, const void* bytes, uint32_t size);
/**
 * @brief The size of a file, with as much of it as the buffer holds copied
 * out.
 *
 * Call it with a size of 0 to learn the size, then again with a buffer of
 * that size. Streams open on the file do not stop the copy.
 *
 * @param name The file's name.
 * @param buffer Receives the first bytes of the file; may be null when
 *        @p size is 0.
 * @param size The size of @p buffer in bytes.
 * @return The file's size in bytes (which may exceed @p size); -4514 when
 *         there is no such file; -4501 for an empty or null name, or a null
 *         buffer with a size above 0.
 */
QEL_EXPORT int32_t QEL_API RamDiskGetFile(const char* name, void* buffer, uint32_t size);
/**
 * @brief Removes a file, also a read-only one (the record's delete, like the
 * file functions', refuses a read-only file with -4513).
 * @param name The file's name.
 * @return 0; -4514 when there is no such file; -4524 while a stream has it
 *         open; -4501 for an empty or null name.
 */
QEL_EXPORT int32_t QEL_API RamDiskRemoveFile(const char* name);

}  // extern "C"
