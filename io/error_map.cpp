/*
 * Folds groups of system errors into one stream code each, so the answer no longer tells which
 * error of a group occurred.
 */
#include "io/error_map.h"

#include "platform/last_error.h"
#include "support/error_codes.h"

int32_t MapLastError(int32_t defaultCode) {
  using namespace platform;
  switch (LastError()) {
    case kErrorInvalidFunction:
    case kErrorInvalidParameter: return kStreamInvalidParameter;
    case kErrorFileNotFound:
    case kErrorPathNotFound:
    case kErrorNoMoreFiles: return kStreamNotFound;
    case kErrorAccessDenied:
    case kErrorInvalidAccess: return kStreamAccessDenied;
    case kErrorInvalidHandle: return kStreamInvalidHandle;
    case kErrorTooManyOpenFiles:
    case kErrorNotEnoughMemory:
    case kErrorCurrentDirectory:
    case kErrorNotDosDisk:
    case kErrorBrokenPipe:
    case kErrorFilenameExcedRange:
    case kErrorMoreData: return kStreamNoResources;
    case kErrorLockViolation: return kStreamLockViolation;
    case kErrorSharingBufferExceeded: return kStreamSharingBufferExceeded;
    // A last error of success lands here too, so a call that fails without giving a reason answers
    // the caller's default.
    default: return defaultCode;
  }
}
