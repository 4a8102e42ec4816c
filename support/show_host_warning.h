// The driver's side of the host's warnings: the warning goes to the handler
// that the host installed in the host library, or to the warning box.
#pragma once

#include "support/host_warning.h"

// Hands the warning to the host's handler, or shows the warning box and
// returns when it is closed.
void ShowHostWarning(const char* caption, const char* message);
