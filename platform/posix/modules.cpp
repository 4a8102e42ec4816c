#include "platform/modules.h"

#include <dlfcn.h>
#include <link.h>
#include <strings.h>

#include <cstring>
#include <string>

namespace platform {

namespace {

// "DODEVOVN.DLL" or "dazevud" → "libDODEVOVN.so", "libdazevud.so".
std::string SharedObjectName(const char* name) {
  std::string base(name);
  // The suffix goes only when something stands before it: ".dll" alone has 4 characters and is
  // kept.
  if (base.size() > 4 && strcasecmp(base.c_str() + base.size() - 4, ".dll") == 0) base.resize(base.size() - 4);
  return "lib" + base + ".so";
}

std::string CallerDirectory() {
  Dl_info info;
  // dladdr finds the object that contains this function, so the folder is that of the module
  // holding this code, which need not be the program's.
  if (dladdr(reinterpret_cast<void*>(&CallerDirectory), &info) == 0 || !info.dli_fname) return {};
  std::string path(info.dli_fname);
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

}  // namespace

Module* ModuleLoad(const char* name) {
  if (!name || !*name) return nullptr;
  void* handle = nullptr;
  if (std::strchr(name, '/')) {
    handle = dlopen(name, RTLD_NOW | RTLD_LOCAL);
  } else {
    std::string file = SharedObjectName(name);
    std::string beside = CallerDirectory() + file;
    handle = dlopen(beside.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  }
  return static_cast<Module*>(handle);
}

Module* ModuleLoadBesideSelf(const char* baseName) {
  if (!baseName || !*baseName || std::strchr(baseName, '/')) return nullptr;
  std::string folder = CallerDirectory();
  // Without a folder the name would have no slash, and dlopen would go through its search path
  // instead.
  if (folder.empty()) return nullptr;
  return static_cast<Module*>(dlopen((folder + SharedObjectName(baseName)).c_str(), RTLD_NOW | RTLD_LOCAL));
}

Module* InternetLibraryLoad() { return ModuleLoadBesideSelf("qelinet"); }

Module* InternetLibraryFind() { return ModuleFind("qelinet"); }

void ModuleFree(Module* module) {
  if (module) dlclose(module);
}

void* ModuleSymbol(Module* module, const char* symbol) { return module ? dlsym(module, symbol) : nullptr; }

Module* ModuleFind(const char* name) {
  if (!name || !*name) return nullptr;
  std::string file = std::strchr(name, '/') ? std::string(name) : SharedObjectName(name);
  // RTLD_NOLOAD loads nothing, but it still adds a reference to a library it finds.
  void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (handle) dlclose(handle);  // it stays loaded by whoever loaded it; no reference is kept
  return static_cast<Module*>(handle);
}

bool ModuleFileName(Module* module, char* buffer, size_t size) {
  if (!module || size == 0) return false;
  struct link_map* map = nullptr;
  if (dlinfo(module, RTLD_DI_LINKMAP, &map) != 0 || !map || !map->l_name) return false;
  size_t length = std::strlen(map->l_name);
  // The main program has an empty l_name and so gets false. A length equal to size fails too, as
  // the terminator would not fit.
  if (length == 0 || length >= size) return false;
  std::memcpy(buffer, map->l_name, length + 1);
  return true;
}

}  // namespace platform
