// The default stream functions: the common frame of every call (the name
// copied into a working buffer, the record behind each handle) and the
// dispatch to the kind of stream that the name or record is.

#include "io/stream_functions.h"

#include <cstring>

#include "io/driver_stream.h"
#include "io/error_map.h"
#include "io/file_stream.h"
#include "io/stream_drivers.h"
#include "io/stream_handles.h"
#include "io/stream_record.h"
#include "io/url_stream.h"
#include "platform/last_error.h"
#include "support/error_codes.h"
#include "support/memory_blocks.h"

namespace {

// Copies a name into the working buffer; false when it is missing or longer
// than the buffer holds.
bool CopyName(const char* name, char (&working)[kWorkingNameSize]) {
  if (!name) return false;
  size_t length = strnlen(name, kWorkingNameSize);
  if (length >= kWorkingNameSize) return false;
  std::memcpy(working, name, length + 1);
  return true;
}

// A leading "file://" (any case) names a plain path.
const char* WithoutFileScheme(const char* name) {
  static const char kScheme[] = "file://";
  for (size_t i = 0; i < sizeof kScheme - 1; ++i) {
    char c = name[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != kScheme[i]) return name;
  }
  return name + sizeof kScheme - 1;
}

StreamRecord* NewRecord() {
  auto* record = static_cast<StreamRecord*>(RecordAlloc(sizeof(StreamRecord)));
  if (!record) platform::SetLastError(platform::kErrorNotEnoughMemory);
  return record;
}

void ReleaseStreamRecord(StreamRecord* record) {
  ReleaseUrlPart(record);
  RecordFree(record);
}

// Registers a record that has just been opened; on failure closes it again.
int32_t HandOut(StreamRecord* record) {
  int32_t handle = RegisterStreamRecord(record);
  if (handle < 0) {
    if (record->driver)
      DriverStreamClose(record);
    else
      FileStreamClose(record);
    ReleaseStreamRecord(record);
  }
  return handle;
}

int32_t Refuse(int32_t code) {
  platform::SetLastError(platform::kErrorInvalidParameter);
  return code;
}

}  // namespace

extern "C" {

// Files are created, opened and deleted under the name as the caller gave it:
// the slashes that classification rewrites mean the same to Windows, but
// not to Linux, where a backslash is a character of a file name.
int32_t QEL_API StreamCreate(const char* name, int32_t reserved, int32_t hostValue, int32_t baseUrl, int32_t flags) {
  char working[kWorkingNameSize];
  if (!CopyName(name, working)) return kStreamCreateFailed;
  StreamRecord* record = NewRecord();
  if (!record) return MapLastError(kQelNoMemory);
  int32_t status = ClassifyName(record, working)
                       ? DriverStreamCreate(record, working, reserved, hostValue, baseUrl, flags)
                       : FileStreamCreate(record, name, flags);
  if (status != 0) {
    ReleaseStreamRecord(record);
    return status;
  }
  return HandOut(record);
}

int32_t QEL_API StreamDelete(const char* name, int32_t reserved) {
  char working[kWorkingNameSize];
  if (!CopyName(name, working)) return kStreamDeleteFailed;
  if (StreamDriver* driver = ClassifyName(nullptr, working)) return DriverStreamDelete(driver, working, reserved);
  return FileStreamDelete(name);
}

int32_t QEL_API StreamOpen(const char* name, int32_t reserved, int32_t hostValue, int32_t baseUrl, int32_t mode) {
  char working[kWorkingNameSize];
  if (!CopyName(name, working)) return kStreamOpenFailed;
  StreamRecord* record = NewRecord();
  if (!record) return MapLastError(kQelNoMemory);
  int32_t status;
  if (ClassifyName(record, working)) {
    status = DriverStreamOpen(record, working, name, reserved, hostValue, baseUrl, mode);
  } else {
    char fileName[kWorkingNameSize];
    switch (UrlStreamOpen(record, name, working, BaseUrlText(baseUrl), fileName)) {
      case UrlOpen::kOpened: return HandOut(record);
      case UrlOpen::kRefused: ReleaseStreamRecord(record); return kStreamOpenFailed;
      case UrlOpen::kNotOpened: break;
    }
    status = FileStreamOpen(record, WithoutFileScheme(fileName), mode);
  }
  if (status != 0) {
    ReleaseStreamRecord(record);
    return status;
  }
  return HandOut(record);
}

int32_t QEL_API StreamClose(int32_t handle) {
  if (handle == 0) return 0;
  StreamRecord* record = FindStreamRecord(handle);
  if (!record) return kStreamInvalidHandle;
  if (record->driver) {
    int32_t answer = DriverStreamClose(record);
    ForgetStreamRecord(handle);
    ReleaseStreamRecord(record);
    return answer;
  }
  int32_t status = IsUrlStream(record) ? 0 : FileStreamClose(record);
  if (status != 0) return status;  // the record and its file stay
  ForgetStreamRecord(handle);
  ReleaseStreamRecord(record);
  return 0;
}

int32_t QEL_API StreamWrite(int32_t handle, const void* bytes, int32_t count) {
  StreamRecord* record = FindStreamRecord(handle);
  if (!record) return kStreamInvalidHandle;
  if (IsUrlStream(record)) return kStreamAccessDenied;
  if (count < 0 || (count > 0 && !bytes)) return Refuse(kStreamInvalidParameter);
  if (record->driver) return DriverStreamWrite(record, bytes, count);
  return FileStreamWrite(record, bytes, count);
}

int32_t QEL_API StreamRead(int32_t handle, void* buffer, int32_t count) {
  StreamRecord* record = FindStreamRecord(handle);
  if (!record) return kStreamInvalidHandle;
  if (count < 0 || (count > 0 && !buffer)) return Refuse(kStreamInvalidParameter);
  if (record->driver) return DriverStreamRead(record, buffer, count);
  if (IsUrlStream(record)) return UrlStreamRead(record, buffer, count);
  return FileStreamRead(record, buffer, count);
}

int32_t QEL_API StreamSeek(int32_t handle, int32_t offset, int32_t origin) {
  StreamRecord* record = FindStreamRecord(handle);
  if (!record) return kStreamInvalidHandle;
  if (record->driver) return DriverStreamSeek(record, offset, origin);
  if (IsUrlStream(record)) return UrlStreamSeek(record, offset, origin);
  return FileStreamSeek(record, offset, origin);
}

}  // extern "C"

void DefaultIOFns(IOFns* fns) {
  *fns = MakeIOFns(StreamCreate, StreamDelete, StreamOpen, StreamClose,
                   StreamWrite, StreamRead, StreamSeek);
}
