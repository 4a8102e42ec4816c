// dazevud's exports: the record of stream functions over the RAM disk, and the
// hosts' calls.

#include "host/dazevud.h"

#include "host/ram_disk.h"

using ram_disk::RamDisk;

namespace {

// The record's functions. The arguments a, b and c (or base) mean nothing to
// the RAM disk.
int32_t QEL_API DiskCreate(const char* name, int32_t, int32_t, int32_t, int32_t flags) {
  return RamDisk::Get().Create(name, flags);
}
int32_t QEL_API DiskDelete(const char* name, int32_t) { return RamDisk::Get().Remove(name); }
int32_t QEL_API DiskOpen(const char* name, int32_t, int32_t, int32_t, int32_t mode) {
  return RamDisk::Get().Open(name, mode);
}
int32_t QEL_API DiskClose(int32_t handle) { return RamDisk::Get().Close(handle); }
int32_t QEL_API DiskWrite(int32_t handle, const void* bytes, int32_t count) {
  return RamDisk::Get().Write(handle, bytes, count);
}
int32_t QEL_API DiskRead(int32_t handle, void* buffer, int32_t count) {
  return RamDisk::Get().Read(handle, buffer, count);
}
int32_t QEL_API DiskSeek(int32_t handle, int32_t offset, int32_t origin) {
  return RamDisk::Get().Seek(handle, offset, origin);
}

}  // namespace

extern "C" {

const IOFns* QEL_API RIOGetIOFuncs(void) {
  static const IOFns fns = MakeIOFns(DiskCreate, DiskDelete, DiskOpen, DiskClose, DiskWrite, DiskRead, DiskSeek);
  return &fns;
}

int32_t QEL_API RamDiskPutFile(const char* name, const void* bytes, uint32_t size) {
  return RamDisk::Get().Put(name, bytes, size);
}

int32_t QEL_API RamDiskGetFile(const char* name, void* buffer, uint32_t size) {
  return RamDisk::Get().Copy(name, buffer, size);
}

int32_t QEL_API RamDiskRemoveFile(const char* name) { return RamDisk::Get().Take(name); }

}  // extern "C"
