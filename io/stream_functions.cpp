// The default stream functions: the common frame of every call (the name
// copied into a working buffer, the record behind each handle) and the
// dispatch to the kind of stream that the name or record is.

#include "io/stream_functions.h"

#include <cstring>

#include "io/error_map.h"
#include "io/file_stream.h"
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

int32_t QEL_API StreamCreate(const char* name, int32_t, int32_t, int32_t, int32_t flags) {
  char working[kWorkingNameSize];
  if (!CopyName(name, working)) return kStreamCreateFailed;
  StreamRecord* record = NewRecord();
  if (!record) return MapLastError(kQelNoMemory);
  int32_t status = FileStreamCreate(record, working, flags);
  if (status != 0) {
    ReleaseStreamRecord(record);
    return status;
  }
  return HandOut(record);
}

int32_t QEL_API StreamDelete(const char* name, int32_t) {
  char working[kWorkingNameSize];
  if (!CopyName(name, working)) return kStreamDeleteFailed;
  return FileStreamDelete(working);
}

int32_t QEL_API StreamOpen(const char* name, int32_t, int32_t, int32_t base, int32_t mode) {
  char working[kWorkingNameSize];
  if (!CopyName(name, working)) return kStreamOpenFailed;
  StreamRecord* record = NewRecord();
  if (!record) return MapLastError(kQelNoMemory);
  char fileName[kWorkingNameSize];
  switch (UrlStreamOpen(record, name, working, BaseUrlText(base), fileName)) {
    case UrlOpen::kOpened: return HandOut(record);
    case UrlOpen::kRefused: ReleaseStreamRecord(record); return kStreamOpenFailed;
    case UrlOpen::kNotOpened: break;
  }
  int32_t status = FileStreamOpen(record, WithoutFileScheme(fileName), mode);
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
  return FileStreamWrite(record, bytes, count);
}

int32_t QEL_API StreamRead(int32_t handle, void* buffer, int32_t count) {
  StreamRecord* record = FindStreamRecord(handle);
  if (!record) return kStreamInvalidHandle;
  if (count < 0 || (count > 0 && !buffer)) return Refuse(kStreamInvalidParameter);
  if (IsUrlStream(record)) return UrlStreamRead(record, buffer, count);
  return FileStreamRead(record, buffer, count);
}

int32_t QEL_API StreamSeek(int32_t handle, int32_t offset, int32_t origin) {
  StreamRecord* record = FindStreamRecord(handle);
  if (!record) return kStreamInvalidHandle;
  if (IsUrlStream(record)) return UrlStreamSeek(record, offset, origin);
  return FileStreamSeek(record, offset, origin);
}

}  // extern "C"

void DefaultIOFns(IOFns* fns) {
  *fns = MakeIOFns(StreamCreate, StreamDelete, StreamOpen, StreamClose,
                   StreamWrite, StreamRead, StreamSeek);
}
