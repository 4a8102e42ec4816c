// A warning for the user: a message box with an OK button and the exclamation
// icon, owned by no window (win32); on Linux one line on standard error.
// Returns when the user has closed the box.
#pragma once

namespace platform {

void ShowWarningBox(const char* caption, const char* message);

}  // namespace platform
