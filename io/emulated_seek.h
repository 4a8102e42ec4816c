// Positioning of ftp: streams, which are read from their start and cannot be
// positioned: moves forward read and discard, moves back reopen the URL and
// read from the start again.
#pragma once

#include <cstdint>

#include "io/stream_record.h"

// The position after the move. A move to before the start, or beyond what a
// position can answer, is refused with -4517; a reading to the end that
// outgrows its bound (io/read_bounds.h) answers -4515, the code of the open
// that asks for the size. Either leaves the position where it was.
int32_t EmulatedSeek(StreamRecord* record, int32_t offset, int32_t origin);

// Opens the record's URL again from its start, position 0. Nothing happens
// when the library lacks the calls or the URL is already lost; a failed
// reopen loses it, and later reads fail.
void ReopenUrl(StreamRecord* record);
