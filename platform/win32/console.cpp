/*
 * Works on the C runtime's standard streams through their descriptors.
 */
#include "platform/console.h"

#include <fcntl.h>
#include <io.h>

#include <cstdio>

namespace platform {

bool StandardErrorIsTerminal() { return _isatty(_fileno(stderr)) != 0; }

// In text mode the runtime would change line endings on the way through.
void UseBinaryStandardStreams() {
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
}

}  // namespace platform
