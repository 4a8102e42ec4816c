// Handles of stream records. On 32-bit targets a handle is the record's
// address shifted right by one bit; on 64-bit ones it is a small positive
// number. Either way only records handed out and not yet released turn back
// into records: an unknown, stale or negative handle finds nothing.
#pragma once

#include <cstdint>

struct StreamRecord;

// A positive handle for the record, or kQelNoMemory.
int32_t RegisterStreamRecord(StreamRecord* record);
// The live record of a handle, or null.
StreamRecord* FindStreamRecord(int32_t handle);
void ForgetStreamRecord(int32_t handle);
