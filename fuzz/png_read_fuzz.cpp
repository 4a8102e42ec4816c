// libFuzzer target of the PNG reader: each input is two bytes of choices and a
// file that a host opens and reads to its end through the driver's operations
// (png_read_through.h).

#include "fuzz/png_read_through.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzing::ReadPngThrough(data, size, tool::MemoryStreamFunctions());
  return 0;
}
