/*
 * Folds errno values into a smaller set of Windows error numbers, so several POSIX causes can
 * share one answer. SetLastErrorFromErrno puts the current errno through that switch and stores
 * the result as the thread's last error.
 */
#include "platform/posix/errno_map.h"

#include <cerrno>

#include "platform/last_error.h"

namespace platform {

uint32_t WindowsErrorFromErrno(int error) {
  switch (error) {
    case 0: return kErrorSuccess;
    case ENOENT: return kErrorFileNotFound;
    case ENOTDIR:
    case ELOOP: return kErrorPathNotFound;
    case EACCES:
    case EPERM:
    case EISDIR: return kErrorAccessDenied;
    case EBADF: return kErrorInvalidHandle;
    case EMFILE:
    case ENFILE: return kErrorTooManyOpenFiles;
    case ENOMEM: return kErrorNotEnoughMemory;
    case EEXIST: return kErrorFileExists;
    case EINVAL: return kErrorInvalidParameter;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return kErrorDiskFull;
    case ENAMETOOLONG: return kErrorFilenameExcedRange;
    case EROFS: return kErrorWriteProtect;
    case EPIPE: return kErrorBrokenPipe;
    case EBUSY:
    case ETXTBSY: return kErrorSharingViolation;
    case EAGAIN: return kErrorLockViolation;
    case ENOTEMPTY: return kErrorDirNotEmpty;
    // An errno not listed above becomes a device error, so an unknown failure is not mistaken for
    // kErrorSuccess.
    default: return kErrorIoDevice;
  }
}

// Call this straight after the failure, before another library call can overwrite errno.
void SetLastErrorFromErrno() { SetLastError(WindowsErrorFromErrno(errno)); }

}  // namespace platform
