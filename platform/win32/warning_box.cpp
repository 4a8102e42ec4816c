/*
 * Blocks until the user dismisses a warning box without an owner window.
 */
#include "platform/warning_box.h"

#include <windows.h>

namespace platform {

void ShowWarningBox(const char* caption, const char* message) {
  ::MessageBoxA(nullptr, message, caption, MB_OK | MB_ICONEXCLAMATION);
}

}  // namespace platform
