// Windows file semantics on top of POSIX descriptors.
//
// Sharing modes are kept with open-file-description locks, which hold between
// processes and belong to one open, like a Windows handle. Every open takes
// shared locks on marker bytes far beyond any file's data: one for each access
// it holds, one for each access it denies to others, and one that says the
// file is open at all. A new open is refused with a sharing violation when an
// existing one denies what it asks for, or holds what it wants to deny; a
// delete is refused while any open exists, since no open here shares delete.
//
// A file whose permission bits grant no write access to anyone stands for a
// file with the read-only attribute: write access to it is refused even to
// root, whose permission checks would otherwise let every write through.

#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <new>

#include "platform/last_error.h"
#include "platform/posix/errno_map.h"

namespace platform {

struct File {
  int fd;
  bool readable;  // the access asked for, which the calls below enforce
  bool writable;
};

namespace {

constexpr off_t kMarkerBase = INT64_MAX - 64;
enum Marker : off_t { kHoldsRead = 0, kHoldsWrite, kDeniesRead, kDeniesWrite, kIsOpen };

struct flock MarkerLock(short type, Marker marker) {
  struct flock lock = {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = kMarkerBase + marker;
  lock.l_len = 1;
  return lock;
}

bool MarkerTaken(int fd, Marker marker) {
  struct flock probe = MarkerLock(F_WRLCK, marker);
  if (fcntl(fd, F_OFD_GETLK, &probe) != 0) return false;  // no locks here: nothing to share
  return probe.l_type != F_UNLCK;
}

void TakeMarker(int fd, Marker marker) {
  struct flock lock = MarkerLock(F_RDLCK, marker);
  (void)fcntl(fd, F_OFD_SETLK, &lock);
}

bool SharingAllows(int fd, uint32_t access, uint32_t share) {
  if ((access & kGenericRead) && MarkerTaken(fd, kDeniesRead)) return false;
  if ((access & kGenericWrite) && MarkerTaken(fd, kDeniesWrite)) return false;
  if (!(share & kShareRead) && MarkerTaken(fd, kHoldsRead)) return false;
  if (!(share & kShareWrite) && MarkerTaken(fd, kHoldsWrite)) return false;
  return true;
}

void TakeMarkers(int fd, uint32_t access, uint32_t share) {
  TakeMarker(fd, kIsOpen);
  if (access & kGenericRead) TakeMarker(fd, kHoldsRead);
  if (access & kGenericWrite) TakeMarker(fd, kHoldsWrite);
  if (!(share & kShareRead)) TakeMarker(fd, kDeniesRead);
  if (!(share & kShareWrite)) TakeMarker(fd, kDeniesWrite);
}

bool ReadOnlyMode(const struct stat& st) { return (st.st_mode & 0222) == 0; }

File* Fail(int fd, uint32_t error) {
  if (fd >= 0) close(fd);
  SetLastError(error);
  return nullptr;
}

// Opens an existing file, or creates it where the disposition allows; tells
// whether it was created by this call.
int OpenOrCreate(const char* path, int accessFlags, uint32_t disposition, mode_t mode, bool* created) {
  *created = false;
  const int common = O_CLOEXEC | O_NOCTTY;
  if (disposition == kOpenExisting) return open(path, accessFlags | common);
  int fd = open(path, accessFlags | common | O_CREAT | O_EXCL, mode);
  if (fd >= 0) {
    *created = true;
    return fd;
  }
  if (errno != EEXIST || disposition == kCreateNew) return -1;
  return open(path, accessFlags | common);
}

}  // namespace

File* FileOpen(const char* path, uint32_t access, uint32_t share, uint32_t disposition,
               uint32_t attributes) {
  if (!path || !*path) return Fail(-1, kErrorPathNotFound);
  if (disposition != kCreateNew && disposition != kCreateAlways && disposition != kOpenExisting)
    return Fail(-1, kErrorInvalidParameter);

  const bool wantsWrite = (access & kGenericWrite) != 0;
  // Creating dispositions truncate or make the file, which needs a writable
  // descriptor even when the handle itself only reads.
  const bool needsWrite = wantsWrite || disposition != kOpenExisting;
  const mode_t mode = (attributes & kAttributeReadOnly) ? 0444 : 0666;

  bool created = false;
  int fd = OpenOrCreate(path, needsWrite ? O_RDWR : O_RDONLY, disposition, mode, &created);
  bool lockable = true;
  if (fd < 0 && errno == EACCES && wantsWrite && !(access & kGenericRead) && disposition == kOpenExisting) {
    fd = open(path, O_WRONLY | O_CLOEXEC | O_NOCTTY);  // write-only permission: no locks
    lockable = false;
  }
  if (fd < 0) return Fail(-1, WindowsErrorFromErrno(errno));

  struct stat st;
  if (fstat(fd, &st) != 0) return Fail(fd, WindowsErrorFromErrno(errno));
  if (S_ISDIR(st.st_mode)) return Fail(fd, kErrorAccessDenied);
  if (!created && needsWrite && ReadOnlyMode(st) && S_ISREG(st.st_mode)) return Fail(fd, kErrorAccessDenied);

  if (lockable) {
    if (!SharingAllows(fd, access, share)) return Fail(fd, kErrorSharingViolation);
    TakeMarkers(fd, access, share);
  }

  if (!created && disposition == kCreateAlways && S_ISREG(st.st_mode)) {
    if (ftruncate(fd, 0) != 0) return Fail(fd, WindowsErrorFromErrno(errno));
    if (attributes & kAttributeReadOnly) (void)fchmod(fd, st.st_mode & ~mode_t{0222});
  }

  File* file = new (std::nothrow) File{fd, (access & kGenericRead) != 0, wantsWrite};
  if (!file) return Fail(fd, kErrorNotEnoughMemory);
  return file;
}

bool FileClose(File* file) {
  if (!file) {
    SetLastError(kErrorInvalidHandle);
    return false;
  }
  // A failed close() has released the descriptor all the same; the File stays
  // so that the caller's next close, as on Windows, can succeed.
  if (file->fd >= 0) {
    int fd = file->fd;
    file->fd = -1;
    if (close(fd) != 0 && errno != EINTR) {
      SetLastErrorFromErrno();
      return false;
    }
  }
  delete file;
  return true;
}

bool FileRead(File* file, void* buffer, uint32_t count, uint32_t* done) {
  *done = 0;
  if (!file || file->fd < 0) return SetLastError(kErrorInvalidHandle), false;
  if (!file->readable) return SetLastError(kErrorAccessDenied), false;
  auto* bytes = static_cast<unsigned char*>(buffer);
  while (*done < count) {
    ssize_t n = read(file->fd, bytes + *done, count - *done);
    if (n < 0) {
      if (errno == EINTR) continue;
      SetLastErrorFromErrno();
      return false;
    }
    if (n == 0) break;
    *done += static_cast<uint32_t>(n);
  }
  return true;
}

bool FileWrite(File* file, const void* bytes, uint32_t count, uint32_t* done) {
  *done = 0;
  if (!file || file->fd < 0) return SetLastError(kErrorInvalidHandle), false;
  if (!file->writable) return SetLastError(kErrorAccessDenied), false;
  const auto* data = static_cast<const unsigned char*>(bytes);
  while (*done < count) {
    ssize_t n = write(file->fd, data + *done, count - *done);
    if (n < 0) {
      if (errno == EINTR) continue;
      SetLastErrorFromErrno();
      return false;
    }
    *done += static_cast<uint32_t>(n);
  }
  return true;
}

uint32_t FileSeek(File* file, int32_t offset, uint32_t origin) {
  if (!file || file->fd < 0) return SetLastError(kErrorInvalidHandle), kSeekFailed;
  off_t base = 0;
  if (origin == kSeekFromCurrent) {
    base = lseek(file->fd, 0, SEEK_CUR);
  } else if (origin == kSeekFromEnd) {
    struct stat st;
    base = fstat(file->fd, &st) == 0 ? st.st_size : -1;
  } else if (origin != kSeekFromStart) {
    return SetLastError(kErrorInvalidParameter), kSeekFailed;
  }
  if (base < 0) return SetLastErrorFromErrno(), kSeekFailed;
  const off_t target = base + offset;
  if (target < 0) return SetLastError(kErrorNegativeSeek), kSeekFailed;
  if (target >= off_t{kSeekFailed}) return SetLastError(kErrorInvalidParameter), kSeekFailed;
  if (lseek(file->fd, target, SEEK_SET) < 0) return SetLastErrorFromErrno(), kSeekFailed;
  return static_cast<uint32_t>(target);
}

bool FileDelete(const char* path) {
  if (!path || !*path) return SetLastError(kErrorPathNotFound), false;
  struct stat st;
  if (lstat(path, &st) != 0) return SetLastErrorFromErrno(), false;
  if (S_ISDIR(st.st_mode) || (S_ISREG(st.st_mode) && ReadOnlyMode(st)))
    return SetLastError(kErrorAccessDenied), false;
  int fd = open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd >= 0) {
    bool inUse = MarkerTaken(fd, kIsOpen);
    close(fd);
    if (inUse) return SetLastError(kErrorSharingViolation), false;
  }
  if (unlink(path) != 0) return SetLastErrorFromErrno(), false;
  return true;
}

}  // namespace platform
