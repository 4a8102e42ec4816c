/*
 * Acts as a small file system in memory behind the driver's stream functions. One table maps names
 * to bytes, another maps handles to a name and a position; each read, write or seek goes from
 * handle to stream to file. An input is put into the table before the driver opens it, and an
 * output is taken out after the driver has written it. Both tables belong to the whole process and
 * have no lock.
 */
#include "tools/memory_streams.h"

#include <cstring>
#include <map>
#include <new>

#include "support/error_codes.h"

namespace tool {

namespace {

// Holds the file's name and not a pointer to its bytes, so deleting a file that is still open
// leaves no dangling pointer: FileOf then finds nothing.
struct OpenStream {
  std::string name;  // empty while the slot is free
  uint32_t position = 0;
};

// Map entries do not move when others are added, so a pointer from FileOf holds until that file is
// erased.
std::map<std::string, std::vector<uint8_t>>& Files() {
  static std::map<std::string, std::vector<uint8_t>> files;
  return files;
}

// Adding a stream can move the others, so a pointer from Lookup must not be kept across NewHandle.
std::vector<OpenStream>& Streams() {
  static std::vector<OpenStream> streams;
  return streams;
}

// Handles are slot numbers from 1, so they stay positive and close(0) is no stream.
int32_t NewHandle(const std::string& name) {
  std::vector<OpenStream>& streams = Streams();
  // The lowest free slot is used again: with 1, 2 and 3 open, closing 2 makes the next handle 2.
  for (size_t i = 0; i < streams.size(); ++i)
    if (streams[i].name.empty()) {
      streams[i] = OpenStream{name, 0};
      return static_cast<int32_t>(i + 1);
    }
  streams.push_back(OpenStream{name, 0});
  return static_cast<int32_t>(streams.size());
}

OpenStream* Lookup(int32_t handle) {
  std::vector<OpenStream>& streams = Streams();
  if (handle <= 0 || static_cast<size_t>(handle) > streams.size()) return nullptr;
  OpenStream& stream = streams[static_cast<size_t>(handle) - 1];
  return stream.name.empty() ? nullptr : &stream;
}

std::vector<uint8_t>* FileOf(const OpenStream& stream) {
  auto found = Files().find(stream.name);
  return found == Files().end() ? nullptr : &found->second;
}

// The driver calls these functions from its own module: no exception may leave
// them, so running out of memory is answered as the stream functions answer it.
template <typename Work>
int32_t WithoutExceptions(Work work) {
  try {
    return work();
  } catch (const std::bad_alloc&) {
    return kStreamNoResources;
  }
}

int32_t QEL_API MemoryCreate(const char* name, int32_t, int32_t, int32_t, int32_t) {
  if (!name) return kStreamCreateFailed;
  return WithoutExceptions([&] {
    // Makes the entry if there is none and empties it if there is, so creating over an existing
    // file truncates it.
    Files()[name].clear();
    return NewHandle(name);
  });
}

int32_t QEL_API MemoryDelete(const char* name, int32_t) {
  return WithoutExceptions([&] { return !name || Files().erase(name) == 0 ? kStreamNotFound : 0; });
}

int32_t QEL_API MemoryOpen(const char* name, int32_t, int32_t, int32_t, int32_t) {
  return WithoutExceptions([&] {
    // The null test comes first because a std::string cannot be made from a null name.
    if (!name || Files().count(name) == 0) return kStreamOpenFailed;
    return NewHandle(name);
  });
}

int32_t QEL_API MemoryClose(int32_t handle) {
  if (handle == 0) return 0;
  OpenStream* stream = Lookup(handle);
  if (!stream) return kStreamInvalidHandle;
  // Frees the slot only. The bytes stay in the table until MemoryDelete or TakeMemoryFile removes
  // them.
  stream->name.clear();
  return 0;
}

int32_t QEL_API MemoryWrite(int32_t handle, const void* bytes, int32_t count) {
  OpenStream* stream = Lookup(handle);
  std::vector<uint8_t>* file = stream ? FileOf(*stream) : nullptr;
  if (!file) return kStreamInvalidHandle;
  if (count < 0 || (count > 0 && !bytes)) return kStreamInvalidParameter;
  // Positions are 32-bit, as the driver's are.
  const uint64_t end = uint64_t{stream->position} + static_cast<uint32_t>(count);
  if (end > 0x7FFFFFFF) return kStreamDiskFull;
  // Writing past the end fills the gap with zeros: in a 10-byte file at position 20, 4 bytes give
  // a size of 24 with bytes 10 to 19 zero. If growing fails, the file and position stay as they
  // were.
  if (end > file->size() && WithoutExceptions([&] {
        file->resize(end);
        return 0;
      }) != 0)
    return kStreamNoResources;
  if (count) std::memcpy(file->data() + stream->position, bytes, static_cast<size_t>(count));
  stream->position = static_cast<uint32_t>(end);
  return 0;
}

int32_t QEL_API MemoryRead(int32_t handle, void* buffer, int32_t count) {
  OpenStream* stream = Lookup(handle);
  std::vector<uint8_t>* file = stream ? FileOf(*stream) : nullptr;
  if (!file) return kStreamInvalidHandle;
  if (count < 0 || (count > 0 && !buffer)) return kStreamInvalidParameter;
  // A seek may have gone past the end; without this test the subtraction below would wrap around.
  if (stream->position >= file->size()) return 0;
  const size_t available = file->size() - stream->position;
  // A read near the end is short: 16 bytes asked for at position 90 of 100 give 10.
  const size_t done = available < static_cast<size_t>(count) ? available : static_cast<size_t>(count);
  std::memcpy(buffer, file->data() + stream->position, done);
  stream->position += static_cast<uint32_t>(done);
  return static_cast<int32_t>(done);
}

int32_t QEL_API MemorySeek(int32_t handle, int32_t offset, int32_t origin) {
  OpenStream* stream = Lookup(handle);
  std::vector<uint8_t>* file = stream ? FileOf(*stream) : nullptr;
  if (!file) return kStreamInvalidHandle;
  int64_t base = 0;
  switch (origin) {
    case 0: base = 0; break;
    case 1: base = stream->position; break;
    case 2: base = static_cast<int64_t>(file->size()); break;
    default: return kStreamSeekFailed;
  }
  // Worked out in 64 bits so the sum cannot overflow. Offset -4 from the end of a 100-byte file
  // gives 96; a target past the end is allowed and changes no size.
  const int64_t target = base + offset;
  if (target < 0 || target > 0x7FFFFFFF) return kStreamSeekFailed;
  stream->position = static_cast<uint32_t>(target);
  return static_cast<int32_t>(target);
}

}  // namespace

IOFns MemoryStreamFunctions() {
  return MakeIOFns(MemoryCreate, MemoryDelete, MemoryOpen, MemoryClose,
                   MemoryWrite, MemoryRead, MemorySeek);
}

void PutMemoryFile(const std::string& name, std::vector<uint8_t> bytes) { Files()[name] = std::move(bytes); }

std::vector<uint8_t> TakeMemoryFile(const std::string& name) {
  auto found = Files().find(name);
  if (found == Files().end()) return {};
  // Moved out before the entry is erased, which spares a copy of the image.
  std::vector<uint8_t> bytes = std::move(found->second);
  Files().erase(found);
  return bytes;
}

}  // namespace tool
