// The handler through which a host takes over the warnings of its drivers.

#include <mutex>

#include "support/host_warning.h"

namespace {

std::mutex handlerMutex;
HostWarningHandler installedHandler = nullptr;
void* installedContext = nullptr;

}  // namespace

extern "C" {

int32_t QEL_API HostSetWarningHandler(HostWarningHandler handler, void* context) {
  std::lock_guard<std::mutex> lock(handlerMutex);
  installedHandler = handler;
  installedContext = handler ? context : nullptr;
  return 0;
}

HostWarningHandler QEL_API HostGetWarningHandler(void** context) {
  std::lock_guard<std::mutex> lock(handlerMutex);
  if (context) *context = installedContext;
  return installedHandler;
}

}  // extern "C"
