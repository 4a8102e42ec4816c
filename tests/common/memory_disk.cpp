#include "tests/common/memory_disk.h"

#include <algorithm>
#include <cstring>

#include "support/error_codes.h"

namespace testing_support {

MemoryDisk& MemoryDisk::Get() {
  static MemoryDisk disk;
  return disk;
}

void MemoryDisk::Reset() { *this = MemoryDisk(); }

int32_t MemoryDisk::openStreams() const {
  return static_cast<int32_t>(std::count_if(streams_.begin(), streams_.end(), [](const Stream& s) { return s.open; }));
}

MemoryDisk::Stream* MemoryDisk::StreamOf(int32_t handle) {
  if (handle < 1 || handle > static_cast<int32_t>(streams_.size())) return nullptr;
  Stream* stream = &streams_[static_cast<size_t>(handle - 1)];
  return stream->open ? stream : nullptr;
}

bool MemoryDisk::Misbehaves(StreamCall call, int64_t calls, FaultEffect effect) const {
  const CallFault& fault = faults_.callFault;
  if (fault.call != call || fault.effect != effect || fault.at < 0) return false;
  return fault.everyCallFrom ? calls >= fault.at : calls == fault.at;
}

int32_t MemoryDisk::Create(const char* name) {
  files_[name].clear();
  streams_.push_back({name, 0, true});
  return static_cast<int32_t>(streams_.size());
}

int32_t MemoryDisk::Open(const char* name) {
  if (!files_.count(name)) return kStreamOpenFailed;
  streams_.push_back({name, 0, true});
  return static_cast<int32_t>(streams_.size());
}

int32_t MemoryDisk::Close(int32_t handle) {
  Stream* stream = StreamOf(handle);
  if (!stream) return kStreamInvalidHandle;
  stream->open = false;
  return 0;
}

void MemoryDisk::Store(Stream* stream, const void* bytes, int32_t count) {
  std::vector<uint8_t>& file = files_[stream->name];
  const size_t end = static_cast<size_t>(stream->position) + static_cast<size_t>(count);
  if (file.size() < end) file.resize(end);
  if (count > 0) std::memcpy(file.data() + stream->position, bytes, static_cast<size_t>(count));
  stream->position = static_cast<int64_t>(end);
  written_ += count;
}

int32_t MemoryDisk::Write(int32_t handle, const void* bytes, int32_t count) {
  Stream* stream = StreamOf(handle);
  if (!stream || count < 0) return kStreamInvalidHandle;
  ++writeCalls_;
  if (Misbehaves(StreamCall::kWrite, writeCalls_, FaultEffect::kFail)) return kStreamDiskFull;
  if (Misbehaves(StreamCall::kWrite, writeCalls_, FaultEffect::kShort)) {
    Store(stream, bytes, count / 2);
    return kStreamDiskFull;
  }
  if (faults_.writeBudget >= 0 && written_ + count > faults_.writeBudget) return kStreamDiskFull;
  if (faults_.refuseFromWriteCall >= 0 && writeCalls_ >= faults_.refuseFromWriteCall) return kStreamDiskFull;
  Store(stream, bytes, count);
  return 0;
}

int32_t MemoryDisk::Read(int32_t handle, void* buffer, int32_t count) {
  Stream* stream = StreamOf(handle);
  if (!stream || count < 0) return kStreamReadFailed;
  ++readCalls_;
  if (Misbehaves(StreamCall::kRead, readCalls_, FaultEffect::kFail)) return kStreamReadFailed;
  if (Misbehaves(StreamCall::kRead, readCalls_, FaultEffect::kZero)) return 0;
  if (Misbehaves(StreamCall::kRead, readCalls_, FaultEffect::kShort)) count /= 2;
  const std::vector<uint8_t>& file = files_[stream->name];
  int64_t size = static_cast<int64_t>(file.size());
  if (faults_.readLimit >= 0 && faults_.readLimit < size) size = faults_.readLimit;
  const int64_t available = std::max<int64_t>(0, size - stream->position);
  const int32_t n = static_cast<int32_t>(std::min<int64_t>(available, count));
  if (n > 0) std::memcpy(buffer, file.data() + stream->position, static_cast<size_t>(n));
  stream->position += n;
  return n;
}

int32_t MemoryDisk::Seek(int32_t handle, int32_t offset, int32_t origin) {
  Stream* stream = StreamOf(handle);
  if (!stream) return kStreamSeekFailed;
  ++seekCalls_;
  const int64_t base = origin == 0 ? 0 : origin == 1 ? stream->position : static_cast<int64_t>(files_[stream->name].size());
  int64_t target = base + offset;
  if (target < 0 || target > INT32_MAX) return kStreamSeekFailed;
  if (Misbehaves(StreamCall::kSeek, seekCalls_, FaultEffect::kFail)) return kStreamSeekFailed;
  if (Misbehaves(StreamCall::kSeek, seekCalls_, FaultEffect::kZero)) target = 0;
  if (Misbehaves(StreamCall::kSeek, seekCalls_, FaultEffect::kShort)) target = (stream->position + target) / 2;
  if (target != base + offset) {
    stream->position = target;
    return static_cast<int32_t>(target);
  }
  stream->position = target;
  if (origin == 0 && offset == 0 && faults_.seekToZeroAnswers1) return 1;
  if (origin == 0 && offset > 0) return static_cast<int32_t>(target) + faults_.seekSkew;
  return static_cast<int32_t>(target);
}

namespace {

int32_t QEL_API DiskCreate(const char* name, int32_t, int32_t, int32_t, int32_t) { return MemoryDisk::Get().Create(name); }
int32_t QEL_API DiskDelete(const char*, int32_t) { return 0; }
int32_t QEL_API DiskOpen(const char* name, int32_t, int32_t, int32_t, int32_t) { return MemoryDisk::Get().Open(name); }
int32_t QEL_API DiskClose(int32_t handle) { return MemoryDisk::Get().Close(handle); }
int32_t QEL_API DiskWrite(int32_t handle, const void* bytes, int32_t count) {
  return MemoryDisk::Get().Write(handle, bytes, count);
}
int32_t QEL_API DiskRead(int32_t handle, void* buffer, int32_t count) {
  return MemoryDisk::Get().Read(handle, buffer, count);
}
int32_t QEL_API DiskSeek(int32_t handle, int32_t offset, int32_t origin) {
  return MemoryDisk::Get().Seek(handle, offset, origin);
}

}  // namespace

IOFns MemoryDiskFns() {
  return MakeIOFns(DiskCreate, DiskDelete, DiskOpen, DiskClose,
                   DiskWrite, DiskRead, DiskSeek);
}

}  // namespace testing_support
