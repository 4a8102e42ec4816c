#include "io/stream_drivers.h"

#include <cstring>
#include <mutex>

#include "io/stream_record.h"
#include "platform/modules.h"

namespace {

StreamDriver drivers[] = {
    {"mem://", "dazevud", {}, {}, {}},
    {nullptr, nullptr, {}, {}, {}},
};

// The library is loaded once; its record is asked for at every
// classification, so a record that has dropped below version 3 is refused
// even after earlier ones were accepted. One lock for the table keeps two
// threads that meet a prefix first at once from loading the library twice.
void Prepare(StreamDriver& driver) {
  static std::mutex lock;
  std::lock_guard<std::mutex> guard(lock);
  platform::Module* module = driver.module.load();
  if (!module && !driver.loadFailed.load()) {
    module = platform::ModuleLoadBesideSelf(driver.library);
    if (module)
      driver.module.store(module);
    else
      driver.loadFailed.store(1);
  }
  if (!module) return;
  auto entry = reinterpret_cast<RIOGetIOFuncsFn>(platform::ModuleSymbol(module, kStreamDriverEntry));
  if (!entry) return;
  const IOFns* fns = entry();
  if (fns && fns->version < kIOFnsVersion) {
    driver.fns.store(nullptr);
    driver.module.store(nullptr);
    driver.loadFailed.store(1);
    platform::ModuleFree(module);
    return;
  }
  driver.fns.store(fns);
}

void RewriteSlashesAfterColon(char* name) {
  char* colon = std::strchr(name, ':');
  if (!colon) return;
  for (char* c = colon + 1; *c == '/' || *c == '\\'; ++c) *c = '/';
}

}  // namespace

StreamDriver* StreamDrivers() { return drivers; }

StreamDriver* ClassifyName(StreamRecord* record, char* name) {
  RewriteSlashesAfterColon(name);
  for (StreamDriver* driver = drivers; driver->prefix; ++driver) {
    if (std::strncmp(name, driver->prefix, std::strlen(driver->prefix)) != 0) continue;
    Prepare(*driver);
    if (record) record->driver = driver;
    return driver;
  }
  return nullptr;
}
