// The default stream functions that every new instance starts with, in the
// order of the IOFns record: create, delete, open, close, write, read, seek.
#pragma once

#include "support/io_fns.h"
#include "support/qel_api.h"
#include "support/stream_modes.h"  // the flags of StreamCreate, the modes of StreamOpen

extern "C" {

int32_t QEL_API StreamCreate(const char* name, int32_t reserved, int32_t hostValue, int32_t baseUrl, int32_t flags);
int32_t QEL_API StreamDelete(const char* name, int32_t reserved);
int32_t QEL_API StreamOpen(const char* name, int32_t reserved, int32_t hostValue, int32_t baseUrl, int32_t mode);
int32_t QEL_API StreamClose(int32_t handle);
int32_t QEL_API StreamWrite(int32_t handle, const void* bytes, int32_t count);
int32_t QEL_API StreamRead(int32_t handle, void* buffer, int32_t count);
int32_t QEL_API StreamSeek(int32_t handle, int32_t offset, int32_t origin);

}  // extern "C"

// Version 3, the seven defaults, five empty entries.
void DefaultIOFns(IOFns* fns);
