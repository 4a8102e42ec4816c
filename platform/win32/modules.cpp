#include "platform/modules.h"

#include <windows.h>

namespace platform {

Module* ModuleLoad(const char* name) {
  UINT previous = ::SetErrorMode(SEM_NOOPENFILEERRORBOX);
  HMODULE module = ::LoadLibraryA(name);
  ::SetErrorMode(previous);
  return reinterpret_cast<Module*>(module);
}

void ModuleFree(Module* module) {
  if (module) ::FreeLibrary(reinterpret_cast<HMODULE>(module));
}

void* ModuleSymbol(Module* module, const char* symbol) {
  if (!module) return nullptr;
  return reinterpret_cast<void*>(::GetProcAddress(reinterpret_cast<HMODULE>(module), symbol));
}

Module* ModuleFind(const char* name) { return reinterpret_cast<Module*>(::GetModuleHandleA(name)); }

bool ModuleFileName(Module* module, char* buffer, size_t size) {
  if (!module || size == 0) return false;
  DWORD n = ::GetModuleFileNameA(reinterpret_cast<HMODULE>(module), buffer, static_cast<DWORD>(size));
  return n > 0 && n < size;
}

}  // namespace platform
