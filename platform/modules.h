// Loading libraries at run time and finding modules of the process.
#pragma once

#include <cstddef>

namespace platform {

struct Module;

// Loads a library by path or name, with the system's error boxes turned off
// for the call. A bare name ("dazevud") is looked for beside the calling
// module first; on Linux it becomes "lib<name>.so". Null on failure.
Module* ModuleLoad(const char* name);
// A library of the project's own, by base name ("dazevud"), from the folder of
// the module that holds this code, and from nowhere else: never the current
// folder or the search path, where anyone could have put a library of that
// name. Null on failure.
Module* ModuleLoadBesideSelf(const char* baseName);
// The internet library that URL streams call: the system's WinINet, from the
// system folder, on win32; the project's internet layer (libqelinet.so), beside
// this module, on Linux. Null on failure.
Module* InternetLibraryLoad();
// That library when the process has it loaded already (no reference is
// taken), or null.
Module* InternetLibraryFind();
void ModuleFree(Module* module);
void* ModuleSymbol(Module* module, const char* symbol);

// A module already loaded in the process (no reference is taken), or null.
Module* ModuleFind(const char* name);
// The module's file name, NUL-terminated; false when it cannot be had or does
// not fit.
bool ModuleFileName(Module* module, char* buffer, size_t size);

}  // namespace platform
