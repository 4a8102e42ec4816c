#include "platform/module_strings.h"

#include <windows.h>

namespace platform {

int ModuleString(Module* module, uint32_t id, char* buffer, int size) {
  // LoadStringA with a size of 0 answers a pointer instead of a copy.
  if (!module || !buffer || size <= 0) return 0;
  return ::LoadStringA(reinterpret_cast<HMODULE>(module), id, buffer, size);
}

}  // namespace platform
