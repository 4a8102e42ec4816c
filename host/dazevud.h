// dazevud, the RAM disk: the stream driver library that the driver loads for
// names that begin with "mem://", and the calls through which a host puts
// files into memory and takes them out again, so that it can hand the driver
// an image without the disk and read back one that the driver wrote.
//
// Files live as long as the process. Their names are compared byte for byte
// and are the names as the driver hands them on: "mem://" and the rest, the
// slashes after the colon written as slashes (a name given to the driver as
// "mem:\\photo.png" is the file "mem://photo.png"). The calls may come from
// any thread.
#pragma once

#include <cstdint>

#include "support/io_fns.h"
#include "support/qel_api.h"

extern "C" {

// The RAM disk's record of stream functions, version 3. Its open takes the
// access and sharing of the default functions' mode bits, and write access
// only at the first write, as the default functions open plain files; its
// create honours the read-only (bit 0) and create-new (bit 15) flags.
QEL_EXPORT const IOFns* QEL_API RIOGetIOFuncs(void);

// Puts size bytes into memory as the file name, replacing a file of that name
// under the rules of a create: 0, or a negative code (-4513 for a read-only
// file, -4508 while any stream has it open, whatever its sharing).
QEL_EXPORT int32_t QEL_API RamDiskPutFile(const char* name, const void* bytes, uint32_t size);
// The size of the file name, with as much of it as size bytes hold copied into
// buffer (which may be null when size is 0); -4514 when there is no such file.
// Streams open on the file do not stop the copy.
QEL_EXPORT int32_t QEL_API RamDiskGetFile(const char* name, void* buffer, uint32_t size);
// Removes the file name, also a read-only one: 0; -4514 when there is none,
// -4524 while a stream has it open. (The record's delete, like the file
// functions', refuses a read-only file with -4513.)
QEL_EXPORT int32_t QEL_API RamDiskRemoveFile(const char* name);

}  // extern "C"
