// libFuzzer target of the PNG reader on a stream that comes up short: the
// first four bytes of an input choose which of the first 32 read calls
// deliver only half of what was asked (bit k, little-endian, for call k + 1);
// the rest is the choices and the file of png_read_through.h. It is read once on sound streams and once on the
// faulty ones: the bytes served from the faulty streams must be the first of
// those served from the sound ones, since a page that loses its place must
// fail rather than hand out bytes that do not follow.

#include <algorithm>
#include <cstring>

#include "fuzz/png_read_through.h"

namespace {

IOFns soundFns;
uint32_t shortCalls = 0;  // the fault mask of the current input
uint32_t readCalls = 0;

int32_t QEL_API ReadComingUpShort(int32_t handle, void* buffer, int32_t count) {
  const uint32_t call = readCalls++;
  if (call < 32 && (shortCalls >> call & 1u) != 0) count /= 2;
  return soundFns.read(handle, buffer, count);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  soundFns = tool::MemoryStreamFunctions();
  IOFns faultyFns = soundFns;
  faultyFns.read = ReadComingUpShort;
  std::memcpy(&shortCalls, data, 4);
  readCalls = 0;

  const fuzzing::ReadThrough sound = fuzzing::ReadPngThrough(data + 4, size - 4, soundFns);
  const fuzzing::ReadThrough faulty = fuzzing::ReadPngThrough(data + 4, size - 4, faultyFns);
  if (sound.capped || faulty.capped) return 0;
  if (faulty.served.size() > sound.served.size() ||
      !std::equal(faulty.served.begin(), faulty.served.end(), sound.served.begin()))
    __builtin_trap();
  return 0;
}
