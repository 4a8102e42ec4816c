// Plain files behind stream records: the file branch of the default stream
// functions. Each answers the host's code as the default functions do.
#pragma once

#include <cstdint>

#include "io/stream_record.h"

int32_t FileStreamCreate(StreamRecord* record, const char* path, int32_t flags);
// Opens for reading only when write access is asked for; write access is
// taken with the first write.
int32_t FileStreamOpen(StreamRecord* record, const char* path, int32_t mode);
int32_t FileStreamClose(StreamRecord* record);
int32_t FileStreamWrite(StreamRecord* record, const void* bytes, int32_t count);
int32_t FileStreamRead(StreamRecord* record, void* buffer, int32_t count);
int32_t FileStreamSeek(StreamRecord* record, int32_t offset, int32_t origin);
int32_t FileStreamDelete(const char* path);
