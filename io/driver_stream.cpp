#include "io/driver_stream.h"

#include <cstring>

#include "io/error_map.h"
#include "io/stream_drivers.h"
#include "platform/last_error.h"
#include "support/error_codes.h"

using namespace platform;

namespace {

const IOFns* RecordOf(const StreamDriver* driver) { return driver->fns.load(); }

// A missing library or function answers the function's default code with a
// last error of its own, so that the answer never depends on what an earlier
// call left behind: MapLastError of such a code is the default itself.
int32_t Missing(uint32_t error, int32_t code) {
  SetLastError(error);
  return MapLastError(code);
}

int32_t NoFunction() { return Missing(kErrorProcNotFound, kStreamNoFunction); }

// Names the record's name cannot hold are refused before the library sees them.
bool NameFits(const char* name) { return std::strlen(name) < kStreamNameSize; }

void KeepStream(StreamRecord* record, int32_t driverHandle, const char* name) {
  record->driverHandle = driverHandle;
  std::memcpy(record->name, name, std::strlen(name) + 1);
}

}  // namespace

int32_t DriverStreamCreate(StreamRecord* record, const char* name, int32_t reserved, int32_t hostValue,
                           int32_t baseUrl, int32_t flags) {
  if (!NameFits(name)) return kStreamCreateFailed;
  const IOFns* fns = RecordOf(record->driver);
  if (!fns) return Missing(kErrorModNotFound, kStreamCreateFailed);
  if (!fns->create) return Missing(kErrorProcNotFound, kStreamCreateFailed);
  // A library that fails without saying why answers the default code.
  SetLastError(kErrorSuccess);
  int32_t handle = fns->create(name, reserved, hostValue, baseUrl, flags);
  if (handle <= 0) return MapLastError(kStreamCreateFailed);
  KeepStream(record, handle, name);
  return 0;
}

int32_t DriverStreamOpen(StreamRecord* record, const char* classifiedName, const char* callerName,
                         int32_t reserved, int32_t hostValue, int32_t baseUrl, int32_t mode) {
  if (!NameFits(callerName)) return kStreamOpenFailed;
  const IOFns* fns = RecordOf(record->driver);
  if (!fns || !fns->open) return kStreamOpenFailed;
  int32_t handle = fns->open(classifiedName, reserved, hostValue, baseUrl, mode);
  if (handle <= 0) return kStreamOpenFailed;
  KeepStream(record, handle, callerName);
  return 0;
}

int32_t DriverStreamClose(StreamRecord* record) {
  const IOFns* fns = RecordOf(record->driver);
  if (!fns || !fns->close) return NoFunction();
  return fns->close(record->driverHandle);
}

int32_t DriverStreamWrite(StreamRecord* record, const void* bytes, int32_t count) {
  const IOFns* fns = RecordOf(record->driver);
  if (!fns || !fns->write) return NoFunction();
  return fns->write(record->driverHandle, bytes, count);
}

int32_t DriverStreamRead(StreamRecord* record, void* buffer, int32_t count) {
  const IOFns* fns = RecordOf(record->driver);
  if (!fns || !fns->read) return NoFunction();
  return fns->read(record->driverHandle, buffer, count);
}

int32_t DriverStreamSeek(StreamRecord* record, int32_t offset, int32_t origin) {
  const IOFns* fns = RecordOf(record->driver);
  if (!fns || !fns->seek) return NoFunction();
  return fns->seek(record->driverHandle, offset, origin);
}

int32_t DriverStreamDelete(StreamDriver* driver, const char* name, int32_t reserved) {
  const IOFns* fns = RecordOf(driver);
  if (!fns) return Missing(kErrorModNotFound, kStreamNoFunction);
  if (!fns->remove) return NoFunction();
  return fns->remove(name, reserved);
}
