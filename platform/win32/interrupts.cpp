#include "platform/interrupts.h"

#include <windows.h>

#include <atomic>

namespace platform {

namespace {

std::atomic<DWORD> noted{0};
std::atomic<bool> any{false};

BOOL WINAPI Note(DWORD event) {
  // The second interruption takes the system's way: the process ends.
  if (any.exchange(true)) return FALSE;
  noted.store(event);
  return TRUE;
}

}  // namespace

void WatchInterruptions() { SetConsoleCtrlHandler(Note, TRUE); }

bool InterruptionNoted() { return any.load(); }

const char* InterruptionName() {
  if (!any.load()) return "";
  switch (noted.load()) {
    case CTRL_C_EVENT: return "Ctrl-C";
    case CTRL_BREAK_EVENT: return "Ctrl-Break";
    case CTRL_CLOSE_EVENT: return "the console's closing";
    default: return "the system's request to end";
  }
}

// As a process ended by Ctrl-C ends.
void EndAsInterrupted() { ExitProcess(STATUS_CONTROL_C_EXIT); }

}  // namespace platform
