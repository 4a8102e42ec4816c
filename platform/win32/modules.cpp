#include "platform/modules.h"

#include <windows.h>

#include <cstring>
#include <string>

namespace platform {

namespace {

// Loads a library by its full path with the error boxes off; a library it
// needs is looked for in its own folder first.
Module* LoadByPath(const std::string& path) {
  // The error mode belongs to the whole process, so the previous one is put back right after the
  // load.
  UINT previous = ::SetErrorMode(SEM_NOOPENFILEERRORBOX);
  // The altered search order is defined only for an absolute path, which both callers build.
  HMODULE module = ::LoadLibraryExA(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  ::SetErrorMode(previous);
  return reinterpret_cast<Module*>(module);
}

// The folder of the module that holds this code, with its final separator.
std::string OwnFolder() {
  HMODULE self = nullptr;
  // The flags make the second argument an address inside the module instead of a name, and take no
  // reference, so there is nothing to free.
  if (!::GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCSTR>(&OwnFolder), &self))
    return {};
  char path[MAX_PATH];
  DWORD n = ::GetModuleFileNameA(self, path, sizeof path);
  // A path that does not fit is cut and answered with the buffer's size, so n equal to that size
  // counts as a failure.
  if (n == 0 || n >= sizeof path) return {};
  std::string folder(path, n);
  size_t separator = folder.find_last_of("\\/");
  return separator == std::string::npos ? std::string() : folder.substr(0, separator + 1);
}

}  // namespace

Module* ModuleLoad(const char* name) {
  UINT previous = ::SetErrorMode(SEM_NOOPENFILEERRORBOX);
  HMODULE module = ::LoadLibraryA(name);
  ::SetErrorMode(previous);
  return reinterpret_cast<Module*>(module);
}

Module* ModuleLoadBesideSelf(const char* baseName) {
  // Separators and the drive colon are refused, so that the name stays a plain file name within
  // the folder.
  if (!baseName || !*baseName || std::strpbrk(baseName, "\\/:")) return nullptr;
  std::string folder = OwnFolder();
  if (folder.empty()) return nullptr;
  return LoadByPath(folder + baseName + ".dll");
}

Module* InternetLibraryLoad() {
  char folder[MAX_PATH];
  UINT n = ::GetSystemDirectoryA(folder, sizeof folder);
  if (n == 0 || n >= sizeof folder) return nullptr;
  return LoadByPath(std::string(folder, n) + "\\wininet.dll");
}

Module* InternetLibraryFind() { return ModuleFind("wininet.dll"); }

void ModuleFree(Module* module) {
  if (module) ::FreeLibrary(reinterpret_cast<HMODULE>(module));
}

void* ModuleSymbol(Module* module, const char* symbol) {
  if (!module) return nullptr;
  return reinterpret_cast<void*>(::GetProcAddress(reinterpret_cast<HMODULE>(module), symbol));
}

// A null name gives the program's own module here, whereas the POSIX version answers null.
Module* ModuleFind(const char* name) { return reinterpret_cast<Module*>(::GetModuleHandleA(name)); }

bool ModuleFileName(Module* module, char* buffer, size_t size) {
  if (!module || size == 0) return false;
  DWORD n = ::GetModuleFileNameA(reinterpret_cast<HMODULE>(module), buffer, static_cast<DWORD>(size));
  // As in OwnFolder, n equal to size means a path cut short.
  return n > 0 && n < size;
}

}  // namespace platform
