// Loading libraries at run time and finding modules of the process.
#pragma once

#include <cstddef>

namespace platform {

struct Module;

// Loads a library by path or name, with the system's error boxes turned off
// for the call. A bare name ("dazevud") is looked for beside the calling
// module first; on Linux it becomes "lib<name>.so". Null on failure.
Module* ModuleLoad(const char* name);
void ModuleFree(Module* module);
void* ModuleSymbol(Module* module, const char* symbol);

// A module already loaded in the process (no reference is taken), or null.
Module* ModuleFind(const char* name);
// The module's file name, NUL-terminated; false when it cannot be had or does
// not fit.
bool ModuleFileName(Module* module, char* buffer, size_t size);

}  // namespace platform
