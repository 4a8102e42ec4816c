// errno turned into the Windows error number that the same failure gives there.
#pragma once

#include <cstdint>

namespace platform {

uint32_t WindowsErrorFromErrno(int error);
// Sets LastError() from errno.
void SetLastErrorFromErrno();

}  // namespace platform
