// The host's code for the operating system's last error of this thread, or
// the caller's default code for errors the map does not name. It must run
// right after the failing call.
#pragma once

#include <cstdint>

int32_t MapLastError(int32_t defaultCode);
