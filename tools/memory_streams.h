// Stream functions over files held in memory, for images that come from
// standard input or go to standard output. The driver reads and writes
// through its stream functions only, so a document of such an image gets this
// record installed (QelPngSetIOFns) instead of the default file functions.
//
// The record's functions take no context, so the files live in one table of
// the process, by name. The tool is single-threaded.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "driver/qelpng.h"

namespace tool {

// Version 3; create, delete, open, close, write, read, seek over the table.
IOFns MemoryStreamFunctions();

// Puts a file into the table under name, replacing one of that name.
void PutMemoryFile(const std::string& name, std::vector<uint8_t> bytes);
// Takes a file out of the table; empty when there is none.
std::vector<uint8_t> TakeMemoryFile(const std::string& name);

}  // namespace tool
