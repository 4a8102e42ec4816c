// Streams of a stream driver library: the default functions hand them to the
// library's own record, with the handle that the library answered. Each
// answers the host's code as the default functions do.
#pragma once

#include <cstdint>

#include "io/stream_record.h"

struct StreamDriver;

// 0 once the library has answered a handle, kept in the record with the name
// (the classified one for a create, the caller's for an open); otherwise the
// failure code, and the record is the caller's to release.
int32_t DriverStreamCreate(StreamRecord* record, const char* name, int32_t reserved, int32_t hostValue,
                           int32_t baseUrl, int32_t flags);
int32_t DriverStreamOpen(StreamRecord* record, const char* classifiedName, const char* callerName,
                         int32_t reserved, int32_t hostValue, int32_t baseUrl, int32_t mode);
// What the library answers; StreamClose releases the record whatever it is.
int32_t DriverStreamClose(StreamRecord* record);
int32_t DriverStreamWrite(StreamRecord* record, const void* bytes, int32_t count);
int32_t DriverStreamRead(StreamRecord* record, void* buffer, int32_t count);
int32_t DriverStreamSeek(StreamRecord* record, int32_t offset, int32_t origin);
int32_t DriverStreamDelete(StreamDriver* driver, const char* name, int32_t reserved);
