/*
 * Carries out stream operations on system files, with all state kept in the caller's record.
 * Create and open store the name, access, sharing and handle there, and the later calls work from
 * these. An open that asks for write access gets a reading handle and sets reopenForWrite; the
 * first write then swaps the handle through ReopenForWrite, which needs the stored name and
 * access.
 */
#include "io/file_stream.h"

#include <cstring>

#include "io/error_map.h"
#include "io/stream_functions.h"
#include "platform/files.h"
#include "platform/last_error.h"
#include "support/error_codes.h"
#include "support/stream_modes.h"

using namespace platform;

namespace {

// Copies the path into the record's name; false when it does not fit.
bool KeepName(StreamRecord* record, const char* path) {
  size_t length = std::strlen(path);
  // The terminating NUL needs a place too, so a path exactly as long as the array is refused.
  if (length >= sizeof record->name) return false;
  std::memcpy(record->name, path, length + 1);
  return true;
}

// Gives a file opened for reading the write access asked for at open, keeping
// its position. Answers 0 when the write may go ahead.
int32_t ReopenForWrite(StreamRecord* record) {
  // A move by 0 only reports the position, which must be taken before the close because the new
  // handle starts at 0.
  uint32_t position = FileSeek(record->file, 0, kSeekFromCurrent);
  if (position == kSeekFailed) return MapLastError(kStreamSeekFailed);
  if (!FileClose(record->file)) return MapLastError(kStreamCloseFailed);
  // The handle is gone from here on: the record must never name it again.
  record->file = FileOpen(record->name, record->access, record->share, kOpenExisting, kAttributeNormal);
  bool readOnly = false;
  if (!record->file) {
    // Write access was refused, so the stream falls back to reading at its old position while this
    // write still fails. The lowered access stays in the record, so later reopenings ask for
    // reading only.
    record->access = kGenericRead;
    record->file = FileOpen(record->name, kGenericRead, record->share, kOpenExisting, kAttributeNormal);
    if (!record->file) return MapLastError(kStreamOpenFailed);
    readOnly = true;
  }
  if (FileSeek(record->file, static_cast<int32_t>(position), kSeekFromStart) == kSeekFailed)
    return MapLastError(kStreamSeekFailed);
  return readOnly ? kStreamWriteFailed : 0;
}

}  // namespace

int32_t FileStreamCreate(StreamRecord* record, const char* path, int32_t flags) {
  if (!KeepName(record, path)) return kStreamCreateFailed;
  uint32_t access = (flags & kCreateReadOnly) ? kGenericRead : kGenericRead | kGenericWrite;
  uint32_t disposition = (flags & kCreateNewOnly) ? kCreateNew : kCreateAlways;
  uint32_t attributes = kAttributeNormal;
  if (flags & kCreateReadOnly) attributes |= kAttributeReadOnly;
  if (flags & kCreateHidden) attributes |= kAttributeHidden;
  if (flags & kCreateSystem) attributes |= kAttributeSystem;
  record->access = access;
  record->share = kShareRead | kShareWrite;
  record->file = FileOpen(path, access, record->share, disposition, attributes);
  return record->file ? 0 : MapLastError(kStreamCreateFailed);
}

int32_t FileStreamOpen(StreamRecord* record, const char* path, int32_t mode) {
  record->access = AccessOfMode(mode);
  record->share = ShareOfMode(mode);
  record->reopenForWrite = (record->access & kGenericWrite) ? 1 : 0;
  if (!KeepName(record, path)) return kStreamOpenFailed;
  // The record keeps the full access asked for; only this first handle is limited to reading.
  uint32_t access = record->reopenForWrite ? kGenericRead : record->access;
  record->file = FileOpen(path, access, record->share, kOpenExisting, kAttributeNormal);
  // Whatever the system reported, a file that cannot be opened is -4515.
  return record->file ? 0 : kStreamOpenFailed;
}

int32_t FileStreamClose(StreamRecord* record) {
  // A null handle, as a failed reopening leaves it, counts as closed.
  if (record->file && !FileClose(record->file)) return MapLastError(kStreamCloseFailed);
  record->file = nullptr;
  return 0;
}

int32_t FileStreamWrite(StreamRecord* record, const void* bytes, int32_t count) {
  if (record->reopenForWrite) {
    int32_t status = ReopenForWrite(record);
    if (status != 0) return status;
  }
  uint32_t written = 0;
  if (!FileWrite(record->file, bytes, static_cast<uint32_t>(count), &written)) {
    // Disk full is tested first because MapLastError does not name it and would answer the
    // default.
    return LastError() == kErrorDiskFull ? kStreamDiskFull : MapLastError(kStreamWriteFailed);
  }
  // A write can succeed yet be short: 100 of 512 bytes answers disk full.
  if (written < static_cast<uint32_t>(count)) return kStreamDiskFull;
  // Cleared only after a complete write, so a failed or short one makes the next write reopen the
  // file again.
  record->reopenForWrite = 0;
  return 0;
}

int32_t FileStreamRead(StreamRecord* record, void* buffer, int32_t count) {
  uint32_t done = 0;
  if (!FileRead(record->file, buffer, static_cast<uint32_t>(count), &done)) return MapLastError(kStreamReadFailed);
  // Fewer bytes than asked for, or 0 at the end of the file, is no failure.
  return static_cast<int32_t>(done);
}

int32_t FileStreamSeek(StreamRecord* record, int32_t offset, int32_t origin) {
  uint32_t position = FileSeek(record->file, offset, static_cast<uint32_t>(origin));
  return position == kSeekFailed ? MapLastError(kStreamSeekFailed) : static_cast<int32_t>(position);
}

int32_t FileStreamDelete(const char* path) { return FileDelete(path) ? 0 : MapLastError(kStreamDeleteFailed); }
