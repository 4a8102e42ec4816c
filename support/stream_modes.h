// What the arguments of the stream functions ask for: the flags of a create,
// and the access and sharing that an open's mode names. The default stream
// functions and the RAM disk read them alike.
#pragma once

#include <cstdint>

#include "platform/files.h"

// create flags.
constexpr int32_t kCreateReadOnly = 0x1;
constexpr int32_t kCreateHidden = 0x2;
constexpr int32_t kCreateSystem = 0x4;
constexpr int32_t kCreateNewOnly = 0x8000;  // fail when the file exists

// open mode bits 0 and 1: 0 read, 1 write, 2 and 3 both.
inline uint32_t AccessOfMode(int32_t mode) {
  switch (mode & 3) {
    case 0: return platform::kGenericRead;
    case 1: return platform::kGenericWrite;
    default: return platform::kGenericRead | platform::kGenericWrite;
  }
}

// open mode bits 4 to 7: 0x10 no sharing, 0x20 readers, 0x30 writers; any
// other value both.
inline uint32_t ShareOfMode(int32_t mode) {
  switch (mode & 0xF0) {
    case 0x10: return 0;
    case 0x20: return platform::kShareRead;
    case 0x30: return platform::kShareWrite;
    default: return platform::kShareRead | platform::kShareWrite;
  }
}
