// The host library as the driver finds it among the modules of the process.
#pragma once

constexpr const char* kHostLibraryName = "DODEVOVN.DLL";
