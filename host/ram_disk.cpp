#include "host/ram_disk.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>

#include "platform/files.h"
#include "platform/last_error.h"
#include "support/error_codes.h"
#include "support/stream_modes.h"

namespace ram_disk {

using namespace platform;

namespace {

constexpr size_t kNameLimit = 1024;  // the driver hands on names of at most 1023 characters
// Sizes and positions are answered as positive 32-bit values.
constexpr uint32_t kSizeLimit = INT32_MAX;
// Renew also tests with these two, so replacing a file by Put is judged like a writer that shares
// everything.
constexpr uint32_t kCreateAccess = kGenericRead | kGenericWrite;
constexpr uint32_t kCreateShare = kShareRead | kShareWrite;

int32_t Fail(uint32_t error, int32_t code) {
  SetLastError(error);
  return code;
}

// strnlen looks at no more than 1024 bytes, so a name without a terminator is not read further.
// 1023 characters pass, 1024 do not.
bool ValidName(const char* name) { return name && *name && strnlen(name, kNameLimit) < kNameLimit; }

}  // namespace

RamDisk& RamDisk::Get() {
  static RamDisk disk;
  return disk;
}

// The pointer is kept in streams, so files_ must not move its elements, and a file may be erased
// only when its opens count is zero.
RamDisk::File* RamDisk::Find(const char* name) {
  auto found = files_.find(name);
  return found == files_.end() ? nullptr : &found->second;
}

// As Windows decides it: a new stream may neither ask for an access that an
// open one denies, nor deny one that an open one holds.
bool RamDisk::File::SharingAllows(uint32_t access, uint32_t share) const {
  if ((access & kGenericRead) && denyingRead) return false;
  if ((access & kGenericWrite) && denyingWrite) return false;
  if (!(share & kShareRead) && reading) return false;
  if (!(share & kShareWrite) && writing) return false;
  return true;
}

// Close must pass the same access and share as the open did, with -1, or the counts would drift
// and block or admit later opens wrongly. That is why Stream stores both.
void RamDisk::File::Track(uint32_t access, uint32_t share, int32_t change) {
  opens += change;
  if (access & kGenericRead) reading += change;
  if (access & kGenericWrite) writing += change;
  if (!(share & kShareRead)) denyingRead += change;
  if (!(share & kShareWrite)) denyingWrite += change;
}

// Gives an empty file under this name, new or cleared, or null with failure set; failure is
// untouched on success. All refusals come before the clearing, so a refused call leaves the old
// contents intact.
RamDisk::File* RamDisk::Renew(const char* name, bool newOnly, int32_t* failure) {
  File* file = Find(name);
  if (!file) {
    try {
      return &files_[name];
    } catch (const std::bad_alloc&) {
      *failure = Fail(kErrorNotEnoughMemory, kStreamNoResources);
      return nullptr;
    }
  }
  if (newOnly) {
    *failure = Fail(kErrorFileExists, kStreamCreateFailed);
    return nullptr;
  }
  if (file->readOnly) {
    *failure = Fail(kErrorAccessDenied, kStreamAccessDenied);
    return nullptr;
  }
  if (!file->SharingAllows(kCreateAccess, kCreateShare)) {
    *failure = Fail(kErrorSharingViolation, kStreamCreateFailed);
    return nullptr;
  }
  // Streams that share reading and writing may still be open here. They keep their positions,
  // which can now lie beyond the end.
  file->bytes.clear();
  file->bytes.shrink_to_fit();
  return file;
}

int32_t RamDisk::OpenStream(File* file, uint32_t access, uint32_t share, uint32_t wanted, int32_t refusal) {
  // Numbers are not reused until they wrap, so a stale handle stays stale.
  while (streams_.count(next_)) next_ = next_ == INT32_MAX ? 1 : next_ + 1;
  int32_t handle = next_;
  try {
    streams_.emplace(handle, Stream{file, access, share, wanted});
  } catch (const std::bad_alloc&) {
    return Fail(kErrorNotEnoughMemory, refusal);
  }
  next_ = next_ == INT32_MAX ? 1 : next_ + 1;
  file->Track(access, share, +1);
  return handle;
}

RamDisk::Stream* RamDisk::StreamOf(int32_t handle) {
  auto found = streams_.find(handle);
  return found == streams_.end() ? nullptr : &found->second;
}

int32_t RamDisk::Create(const char* name, int32_t flags) {
  if (!ValidName(name)) return Fail(kErrorInvalidParameter, kStreamInvalidParameter);
  std::lock_guard<std::mutex> guard(lock_);
  int32_t failure = 0;
  File* file = Renew(name, (flags & kCreateNewOnly) != 0, &failure);
  if (!file) return failure;
  file->readOnly = (flags & kCreateReadOnly) != 0;
  const uint32_t access = file->readOnly ? kGenericRead : kCreateAccess;
  return OpenStream(file, access, kCreateShare, access, kStreamNoResources);
}

int32_t RamDisk::Open(const char* name, int32_t mode) {
  if (!ValidName(name)) return Fail(kErrorInvalidParameter, kStreamOpenFailed);
  std::lock_guard<std::mutex> guard(lock_);
  File* file = Find(name);
  if (!file) return Fail(kErrorFileNotFound, kStreamOpenFailed);
  const uint32_t wanted = AccessOfMode(mode);
  const uint32_t share = ShareOfMode(mode);
  // Write access waits for the first write, as with the file functions.
  const uint32_t access = (wanted & kGenericWrite) ? kGenericRead : wanted;
  if (!file->SharingAllows(access, share)) return Fail(kErrorSharingViolation, kStreamOpenFailed);
  return OpenStream(file, access, share, wanted, kStreamOpenFailed);
}

int32_t RamDisk::Close(int32_t handle) {
  if (handle == 0) return 0;
  std::lock_guard<std::mutex> guard(lock_);
  Stream* stream = StreamOf(handle);
  if (!stream) return Fail(kErrorInvalidHandle, kStreamInvalidHandle);
  // Must come before the erase, which destroys the stream it reads from.
  stream->file->Track(stream->access, stream->share, -1);
  streams_.erase(handle);
  return 0;
}

// The stream is counted out and in again, as the file functions close the
// file and open it anew: its own holdings do not stand in its way.
int32_t RamDisk::TakeWriteAccess(Stream* stream) {
  File* file = stream->file;
  file->Track(stream->access, stream->share, -1);
  uint32_t refusal = kErrorSuccess;
  if (file->readOnly)
    refusal = kErrorAccessDenied;
  else if (!file->SharingAllows(stream->wanted, stream->share))
    refusal = kErrorSharingViolation;
  // Refused, the stream reads only from here on; every later write is denied.
  stream->access = refusal == kErrorSuccess ? stream->wanted : kGenericRead;
  stream->wanted = stream->access;
  file->Track(stream->access, stream->share, +1);
  return refusal == kErrorSuccess ? 0 : Fail(refusal, kStreamWriteFailed);
}

int32_t RamDisk::Write(int32_t handle, const void* bytes, int32_t count) {
  std::lock_guard<std::mutex> guard(lock_);
  Stream* stream = StreamOf(handle);
  if (!stream) return Fail(kErrorInvalidHandle, kStreamInvalidHandle);
  if (count < 0 || (count > 0 && !bytes)) return Fail(kErrorInvalidParameter, kStreamInvalidParameter);
  if (stream->wanted != stream->access) {
    int32_t status = TakeWriteAccess(stream);
    if (status != 0) return status;
  }
  if (!(stream->access & kGenericWrite)) return Fail(kErrorAccessDenied, kStreamAccessDenied);
  if (count == 0) return 0;
  uint64_t end = uint64_t{stream->position} + static_cast<uint32_t>(count);
  if (end > kSizeLimit) return Fail(kErrorDiskFull, kStreamDiskFull);
  std::vector<uint8_t>& contents = stream->file->bytes;
  // A write beyond the end fills the gap with zeros, as a file's does.
  try {
    if (end > contents.size()) contents.resize(end);
  } catch (const std::bad_alloc&) {
    return Fail(kErrorDiskFull, kStreamDiskFull);
  }
  std::memcpy(contents.data() + stream->position, bytes, static_cast<size_t>(count));
  stream->position = static_cast<uint32_t>(end);
  return 0;
}

int32_t RamDisk::Read(int32_t handle, void* buffer, int32_t count) {
  std::lock_guard<std::mutex> guard(lock_);
  Stream* stream = StreamOf(handle);
  if (!stream) return Fail(kErrorInvalidHandle, kStreamInvalidHandle);
  if (count < 0 || (count > 0 && !buffer)) return Fail(kErrorInvalidParameter, kStreamInvalidParameter);
  if (!(stream->access & kGenericRead)) return Fail(kErrorAccessDenied, kStreamAccessDenied);
  const std::vector<uint8_t>& contents = stream->file->bytes;
  // Seek or a renewal of the file can put the position past the end. Returning here also keeps the
  // subtraction below from wrapping round.
  if (stream->position >= contents.size()) return 0;
  size_t done = std::min<size_t>(static_cast<size_t>(count), contents.size() - stream->position);
  std::memcpy(buffer, contents.data() + stream->position, done);
  stream->position += static_cast<uint32_t>(done);
  return static_cast<int32_t>(done);
}

int32_t RamDisk::Seek(int32_t handle, int32_t offset, int32_t origin) {
  std::lock_guard<std::mutex> guard(lock_);
  Stream* stream = StreamOf(handle);
  if (!stream) return Fail(kErrorInvalidHandle, kStreamInvalidHandle);
  int64_t from = 0;
  switch (origin) {
    case kSeekFromStart: from = 0; break;
    case kSeekFromCurrent: from = stream->position; break;
    case kSeekFromEnd: from = static_cast<int64_t>(stream->file->bytes.size()); break;
    default: return Fail(kErrorInvalidParameter, kStreamInvalidParameter);
  }
  // Summed in 64 bits, since position 2147483647 plus 1 would overflow an int32_t. A target beyond
  // the end of the file is accepted; the file grows only when something is written there.
  int64_t target = from + offset;
  if (target < 0) return Fail(kErrorNegativeSeek, kStreamSeekFailed);
  if (target > kSizeLimit) return Fail(kErrorInvalidParameter, kStreamSeekFailed);
  stream->position = static_cast<uint32_t>(target);
  return static_cast<int32_t>(target);
}

int32_t RamDisk::Remove(const char* name) { return RemoveFile(name, false); }
int32_t RamDisk::Take(const char* name) { return RemoveFile(name, true); }

int32_t RamDisk::RemoveFile(const char* name, bool evenReadOnly) {
  if (!ValidName(name)) return Fail(kErrorInvalidParameter, kStreamInvalidParameter);
  std::lock_guard<std::mutex> guard(lock_);
  auto found = files_.find(name);
  if (found == files_.end()) return Fail(kErrorFileNotFound, kStreamNotFound);
  if (found->second.readOnly && !evenReadOnly) return Fail(kErrorAccessDenied, kStreamAccessDenied);
  if (found->second.opens) return Fail(kErrorSharingViolation, kStreamDeleteFailed);
  files_.erase(found);
  return 0;
}

int32_t RamDisk::Put(const char* name, const void* bytes, uint32_t size) {
  if (!ValidName(name) || (size > 0 && !bytes)) return Fail(kErrorInvalidParameter, kStreamInvalidParameter);
  if (size > kSizeLimit) return Fail(kErrorDiskFull, kStreamDiskFull);
  // The copy is made first, so that a failure leaves an old file as it was.
  std::vector<uint8_t> contents;
  try {
    contents.assign(static_cast<const uint8_t*>(bytes), static_cast<const uint8_t*>(bytes) + size);
  } catch (const std::bad_alloc&) {
    return Fail(kErrorNotEnoughMemory, kQelNoMemory);
  }
  std::lock_guard<std::mutex> guard(lock_);
  // A stream on the file would go on reading or writing at its old place in
  // the new contents: a writer's image would be damaged with success.
  File* existing = Find(name);
  if (existing && existing->opens) return Fail(kErrorSharingViolation, kStreamCreateFailed);
  int32_t failure = 0;
  File* file = Renew(name, false, &failure);
  if (!file) return failure;
  file->bytes = std::move(contents);
  return 0;
}

// Answers the file's full size, not the bytes copied: with 100 bytes held and room for 40, it
// copies 40 and returns 100. A null buffer with size 0 therefore just asks for the size. Sharing
// is not consulted, so a file open elsewhere can be copied too.
int32_t RamDisk::Copy(const char* name, void* buffer, uint32_t size) {
  if (!ValidName(name) || (size > 0 && !buffer)) return Fail(kErrorInvalidParameter, kStreamInvalidParameter);
  std::lock_guard<std::mutex> guard(lock_);
  File* file = Find(name);
  if (!file) return Fail(kErrorFileNotFound, kStreamNotFound);
  size_t done = std::min<size_t>(size, file->bytes.size());
  if (done > 0) std::memcpy(buffer, file->bytes.data(), done);
  return static_cast<int32_t>(file->bytes.size());
}

}  // namespace ram_disk
