#include "platform/console.h"

#include <unistd.h>

namespace platform {

bool StandardErrorIsTerminal() { return isatty(STDERR_FILENO) == 1; }

// POSIX streams carry bytes as they are.
void UseBinaryStandardStreams() {}

}  // namespace platform
