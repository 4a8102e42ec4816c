#include "support/show_host_warning.h"

#include "platform/modules.h"
#include "platform/warning_box.h"
#include "support/host_library.h"

// The handler is looked up by name at run time rather than imported, so that
// a driver also runs beside a host library that has no handlers to offer.
void ShowHostWarning(const char* caption, const char* message) {
  auto getHandler = reinterpret_cast<HostGetWarningHandlerFn>(
      platform::ModuleSymbol(platform::ModuleFind(kHostLibraryName), "HostGetWarningHandler"));
  void* context = nullptr;
  HostWarningHandler handler = getHandler ? getHandler(&context) : nullptr;
  if (handler)
    handler(context, caption, message);
  else
    platform::ShowWarningBox(caption, message);
}
