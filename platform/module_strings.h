// The string table of a module: LoadStringA on win32; on Linux the module
// file's .qel_strings section (platform/posix/resource_section.h).
#pragma once

#include <cstdint>

#include "platform/modules.h"

namespace platform {

// Copies string id of the module into buffer, terminated and cut to size.
// Answers the number of characters copied, without the terminator; 0 when the
// module has no such string.
int ModuleString(Module* module, uint32_t id, char* buffer, int size);

}  // namespace platform
