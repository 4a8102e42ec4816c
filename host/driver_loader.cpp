// The loader through which hosts take a driver library into use.

#include <cstring>

#include "host/dodevovn.h"
#include "platform/modules.h"

extern "C" {

int32_t QEL_API HostDriverLoad(const char* path, HostDriver* driver) {
  if (!path || !driver) return kTagInvalidArgument;
  // Cleared before anything can fail, so after a failed load the record holds a null module and
  // null operations.
  std::memset(driver, 0, sizeof *driver);
  platform::Module* module = platform::ModuleLoad(path);
  if (!module) return kHostDriverNotFound;
  auto setup = reinterpret_cast<QelIFSetupFn>(platform::ModuleSymbol(module, "QelIFSetup"));
  if (!setup) {
    platform::ModuleFree(module);
    return kHostDriverNoEntry;
  }
  int32_t version = 0;
  // Setup fills locals, and the caller's record receives them only after every check has passed.
  QelDriverOps ops = {};
  if (setup(&version, &ops) != 0) {
    platform::ModuleFree(module);
    return kHostDriverSetupFailed;
  }
  // Only equality counts: 98 and 100 are both refused.
  if (version != kQelInterfaceVersion) {
    platform::ModuleFree(module);
    return kHostDriverWrongVersion;
  }
  driver->module = module;
  driver->interfaceVersion = version;
  driver->ops = ops;
  return 0;
}

int32_t QEL_API HostDriverUnload(HostDriver* driver) {
  if (!driver) return kTagInvalidArgument;
  // The operations point into this module, so no call through the table may follow; the record is
  // wiped for that reason.
  platform::ModuleFree(static_cast<platform::Module*>(driver->module));
  std::memset(driver, 0, sizeof *driver);
  return 0;
}

}  // extern "C"
