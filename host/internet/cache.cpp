#include "host/internet/cache.h"

#include <dirent.h>
#include <fcntl.h>
#include <openssl/evp.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <random>
#include <vector>

#include "host/internet/notices.h"

namespace qelinet {

namespace {

// An entry: the magic; the body's length (8 bytes) and SHA-256 (32), written
// last; when the response came, its age then and its lifetime (8 each,
// signed; the lifetime -1 when it states none); the lengths of the URL, the
// ETag and the Last-Modified (4 each); those three texts; the body. Numbers
// are little-endian.
constexpr char kMagic[8] = {'Q', 'E', 'L', 'I', 'N', 'E', 'T', '2'};
constexpr size_t kBodyLengthAt = sizeof kMagic;
constexpr size_t kDigestAt = kBodyLengthAt + 8;
constexpr size_t kDigestSize = 32;
constexpr size_t kReceivedAt = kDigestAt + kDigestSize;
constexpr size_t kAgeAt = kReceivedAt + 8;
constexpr size_t kLifetimeAt = kAgeAt + 8;
constexpr size_t kTextLengthsAt = kLifetimeAt + 8;
constexpr size_t kTextsAt = kTextLengthsAt + 12;
constexpr uint32_t kLongestUrl = 1u << 20;
constexpr uint32_t kLongestValidator = 4096;
constexpr size_t kPiece = 1 << 16;

ssize_t SystemPwrite(int file, const void* bytes, size_t count, off_t offset) {
  return pwrite(file, bytes, count, offset);
}
int SystemFdatasync(int file) { return fdatasync(file); }
int SystemRenameat(int fromFolder, const char* from, int toFolder, const char* to) {
  return renameat(fromFolder, from, toFolder, to);
}
constexpr EntryFileCalls kSystemCalls = {SystemPwrite, SystemFdatasync, SystemRenameat};
std::atomic<const EntryFileCalls*> fileCalls{&kSystemCalls};

// Lowest byte first: 300 in 4 bytes becomes 2C 01 00 00. Bits beyond the given width are dropped.
void PutLittleEndian(uint8_t* at, uint64_t value, size_t bytes) {
  for (size_t i = 0; i < bytes; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

uint64_t GetLittleEndian(const uint8_t* at, size_t bytes) {
  uint64_t value = 0;
  // The cast comes before the shift: a byte promotes only to int, which cannot be shifted by 32 or
  // more.
  for (size_t i = 0; i < bytes; ++i) value |= static_cast<uint64_t>(at[i]) << (8 * i);
  return value;
}

// False with errno set when not every byte could be written.
bool WriteAll(int file, const uint8_t* bytes, size_t count, off_t offset,
              ssize_t (*write)(int, const void*, size_t, off_t) = SystemPwrite) {
  while (count > 0) {
    ssize_t written = write(file, bytes, count, offset);
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) return false;
    if (written == 0) {
      errno = ENOSPC;
      return false;
    }
    bytes += written;
    count -= static_cast<size_t>(written);
    offset += written;
  }
  return true;
}

// Up to count bytes from offset, fewer only at the end of the file.
bool ReadAll(int file, uint8_t* bytes, size_t count, off_t offset, size_t& done) {
  done = 0;
  while (done < count) {
    ssize_t got = pread(file, bytes + done, count - done, offset + static_cast<off_t>(done));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    // The end of the file is no failure here: callers that need every byte compare done with what
    // they asked for.
    if (got == 0) break;
    done += static_cast<size_t>(got);
  }
  return true;
}

std::string Hex(const unsigned char* bytes, size_t count) {
  static const char kHex[] = "0123456789abcdef";
  std::string text;
  for (size_t i = 0; i < count; ++i) {
    text += kHex[bytes[i] >> 4];
    text += kHex[bytes[i] & 15];
  }
  return text;
}

std::string EntryName(const std::string& url) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (!EVP_Digest(url.data(), url.size(), digest, &length, EVP_sha256(), nullptr)) return {};
  return Hex(digest, length);
}

constexpr const char kPartMark[] = ".part-";

// A name no other writer of this entry uses at the same time, in this
// process or another: "<name>.part-<pid>-<number>".
std::string TemporaryName(const std::string& entryName) {
  static std::atomic<uint64_t> serial{0};
  static const uint64_t salt = std::random_device{}();
  return entryName + kPartMark + std::to_string(getpid()) + "-" + std::to_string(salt ^ serial++);
}

// A temporary file of this entry whose process is gone: a fill that was
// killed, whose file nothing will ever rename or remove.
bool LeftByDeadProcess(const char* name, const std::string& entryName) {
  const std::string prefix = entryName + kPartMark;
  if (std::strncmp(name, prefix.c_str(), prefix.size()) != 0) return false;
  const char* digits = name + prefix.size();
  char* end = nullptr;
  errno = 0;
  const long pid = std::strtol(digits, &end, 10);
  if (errno != 0 || end == digits || *end != '-' || pid <= 0 || pid == getpid()) return false;
  return kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

void RemoveDeadTemporaryFiles(int folder, const std::string& entryName) {
  int listing = openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listing < 0) return;
  DIR* names = fdopendir(listing);
  if (!names) {
    close(listing);
    return;
  }
  std::vector<std::string> dead;
  while (const dirent* found = readdir(names))
    if (LeftByDeadProcess(found->d_name, entryName)) dead.emplace_back(found->d_name);
  closedir(names);
  for (const std::string& name : dead) unlinkat(folder, name.c_str(), 0);
}

// mkdir -p with 0700 for every folder it makes; existing ones are left as
// they are.
bool MakeFolders(const std::string& path) {
  // The search starts at 1 to pass over a leading slash: "/a/b" makes "/a", then "/a/b". The last
  // round has no slash left, and substr then takes the whole path.
  for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
    std::string prefix = path.substr(0, slash);
    if (!prefix.empty() && mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST) return false;
    if (slash == std::string::npos) return true;
  }
}

std::vector<uint8_t> EncodeHead(const EntryHead& head) {
  std::vector<uint8_t> bytes(kTextsAt + head.url.size() + head.etag.size() + head.lastModified.size());
  std::memcpy(bytes.data(), kMagic, sizeof kMagic);
  PutLittleEndian(&bytes[kReceivedAt], static_cast<uint64_t>(head.freshness.receivedAt), 8);
  PutLittleEndian(&bytes[kAgeAt], static_cast<uint64_t>(head.freshness.initialAge), 8);
  PutLittleEndian(&bytes[kLifetimeAt], static_cast<uint64_t>(head.freshness.lifetime), 8);
  PutLittleEndian(&bytes[kTextLengthsAt], head.url.size(), 4);
  PutLittleEndian(&bytes[kTextLengthsAt + 4], head.etag.size(), 4);
  PutLittleEndian(&bytes[kTextLengthsAt + 8], head.lastModified.size(), 4);
  uint8_t* text = &bytes[kTextsAt];
  for (const std::string* part : {&head.url, &head.etag, &head.lastModified}) {
    std::memcpy(text, part->data(), part->size());
    text += part->size();
  }
  return bytes;
}

bool Sha256(int file, uint64_t offset, uint64_t size, unsigned char (&digest)[kDigestSize]) {
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  if (!context || !EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr)) return false;
  std::vector<uint8_t> piece(kPiece);
  while (size > 0) {
    size_t got = 0;
    const size_t step = size < kPiece ? static_cast<size_t>(size) : kPiece;
    if (!ReadAll(file, piece.data(), step, static_cast<off_t>(offset), got) || got != step ||
        !EVP_DigestUpdate(context.get(), piece.data(), got))
      return false;
    offset += got;
    size -= got;
  }
  unsigned int length = 0;
  return EVP_DigestFinal_ex(context.get(), digest, &length) && length == kDigestSize;
}

// The entry that the file holds, when it is a whole, undamaged entry of
// exactly this URL in a regular file of this user's alone.
std::optional<CacheEntry> ReadEntry(int file, const std::string& url) {
  struct stat status;
  if (fstat(file, &status) != 0 || !S_ISREG(status.st_mode) || status.st_uid != geteuid() ||
      (status.st_mode & 07777) != 0600)
    return std::nullopt;
  uint8_t fixed[kTextsAt];
  size_t got = 0;
  if (!ReadAll(file, fixed, sizeof fixed, 0, got) || got != sizeof fixed ||
      std::memcmp(fixed, kMagic, sizeof kMagic) != 0)
    return std::nullopt;
  const uint64_t bodySize = GetLittleEndian(fixed + kBodyLengthAt, 8);
  const uint64_t urlLength = GetLittleEndian(fixed + kTextLengthsAt, 4);
  const uint64_t etagLength = GetLittleEndian(fixed + kTextLengthsAt + 4, 4);
  const uint64_t modifiedLength = GetLittleEndian(fixed + kTextLengthsAt + 8, 4);
  if (urlLength != url.size() || etagLength > kLongestValidator || modifiedLength > kLongestValidator)
    return std::nullopt;
  const uint64_t bodyOffset = kTextsAt + urlLength + etagLength + modifiedLength;
  const uint64_t fileSize = static_cast<uint64_t>(status.st_size);
  if (fileSize < bodyOffset || fileSize - bodyOffset != bodySize) return std::nullopt;
  std::vector<char> texts(urlLength + etagLength + modifiedLength);
  if (!ReadAll(file, reinterpret_cast<uint8_t*>(texts.data()), texts.size(), kTextsAt, got) || got != texts.size() ||
      std::memcmp(texts.data(), url.data(), url.size()) != 0)
    return std::nullopt;
  unsigned char digest[kDigestSize];
  if (!Sha256(file, bodyOffset, bodySize, digest) || std::memcmp(digest, fixed + kDigestAt, kDigestSize) != 0)
    return std::nullopt;
  EntryHead head;
  head.url = url;
  head.etag.assign(texts.data() + urlLength, etagLength);
  head.lastModified.assign(texts.data() + urlLength + etagLength, modifiedLength);
  head.freshness.receivedAt = static_cast<int64_t>(GetLittleEndian(fixed + kReceivedAt, 8));
  head.freshness.initialAge = static_cast<int64_t>(GetLittleEndian(fixed + kAgeAt, 8));
  head.freshness.lifetime = static_cast<int64_t>(GetLittleEndian(fixed + kLifetimeAt, 8));
  const int copy = fcntl(file, F_DUPFD_CLOEXEC, 0);
  if (copy < 0) return std::nullopt;
  return CacheEntry(copy, bodyOffset, bodySize, std::move(head));
}

// Removes the name when it is still the file that was looked at: another
// process may have renamed a new entry into place meanwhile.
void RemoveIfSame(int folder, const char* name, int file) {
  struct stat looked, now;
  if (fstat(file, &looked) == 0 && fstatat(folder, name, &now, AT_SYMLINK_NOFOLLOW) == 0 &&
      looked.st_dev == now.st_dev && looked.st_ino == now.st_ino && !S_ISDIR(now.st_mode))
    unlinkat(folder, name, 0);
}

std::string FolderProblem(const struct stat& status) {
  if (!S_ISDIR(status.st_mode)) return "it is not a folder";
  if (status.st_uid != geteuid())
    return "it belongs to user " + std::to_string(status.st_uid) + ", not to this user";
  char mode[8];
  std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(status.st_mode & 07777));
  return std::string("others may use it (mode ") + mode + ")";
}

void NoteEntryNotStored(int error) {
  NoteCacheProblem(CacheProblem::kEntryNotStored, std::string("the cache folder cannot store an entry (") +
                                                      std::strerror(error) + "); URLs are kept in memory instead");
}

void NoteFolderNotUsed(const std::string& folder, const std::string& why) {
  NoteCacheProblem(CacheProblem::kFolderNotUsed,
                   "the cache folder " + folder + " is not used: " + why + "; URLs are fetched without the cache");
}

}  // namespace

struct CacheEntryWriter::Digest {
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context{EVP_MD_CTX_new(), EVP_MD_CTX_free};
};

// The entry.

CacheEntry::CacheEntry(int file, uint64_t bodyOffset, uint64_t bodySize, EntryHead head)
    : file_(file), bodyOffset_(bodyOffset), bodySize_(bodySize), head_(std::move(head)) {}

CacheEntry::CacheEntry(CacheEntry&& other) noexcept
    : file_(other.file_), bodyOffset_(other.bodyOffset_), bodySize_(other.bodySize_), head_(std::move(other.head_)) {
  other.file_ = -1;
}

CacheEntry::~CacheEntry() {
  if (file_ >= 0) close(file_);
}

bool CacheEntry::Read(uint64_t offset, uint8_t* buffer, size_t count, size_t& done) const {
  done = 0;
  if (offset >= bodySize_) return true;
  // Compared with what is left, not as offset + count, which could overflow. With a body of 100
  // bytes, 50 asked for at 90 become 10.
  if (count > bodySize_ - offset) count = static_cast<size_t>(bodySize_ - offset);
  return ReadAll(file_, buffer, count, static_cast<off_t>(bodyOffset_ + offset), done);
}

std::optional<CacheEntry> CacheEntry::Duplicate() const {
  const int copy = fcntl(file_, F_DUPFD_CLOEXEC, 0);
  if (copy < 0) return std::nullopt;
  return CacheEntry(copy, bodyOffset_, bodySize_, head_);
}

// The writer.

CacheEntryWriter::CacheEntryWriter(int folder, int file, std::string temporaryName, std::string entryName,
                                   EntryHead head, uint64_t bodyOffset)
    : folder_(folder),
      file_(file),
      temporaryName_(std::move(temporaryName)),
      entryName_(std::move(entryName)),
      head_(std::move(head)),
      bodyOffset_(bodyOffset),
      digest_(std::make_unique<Digest>()) {
  if (!digest_->context || !EVP_DigestInit_ex(digest_->context.get(), EVP_sha256(), nullptr)) Discard();
}

CacheEntryWriter::~CacheEntryWriter() {
  Discard();
  if (folder_ >= 0) close(folder_);
}

void CacheEntryWriter::Discard() {
  if (file_ < 0) return;
  close(file_);
  file_ = -1;
  if (folder_ >= 0) unlinkat(folder_, temporaryName_.c_str(), 0);
}

// The body so far goes from the folder's temporary file to memory, which
// takes the rest; the temporary file is removed.
bool CacheEntryWriter::MoveToMemory(int error) {
  NoteEntryNotStored(error);
  const int memory = memfd_create("qelinet-entry", MFD_CLOEXEC);
  bool moved = memory >= 0;
  const std::vector<uint8_t> head = EncodeHead(head_);
  moved = moved && WriteAll(memory, head.data(), head.size(), 0);
  std::vector<uint8_t> piece(kPiece);
  for (uint64_t at = 0; moved && at < bodySize_;) {
    size_t got = 0;
    const size_t step = bodySize_ - at < kPiece ? static_cast<size_t>(bodySize_ - at) : kPiece;
    moved = ReadAll(file_, piece.data(), step, static_cast<off_t>(bodyOffset_ + at), got) && got == step &&
            WriteAll(memory, piece.data(), got, static_cast<off_t>(head.size() + at));
    at += got;
  }
  Discard();
  close(folder_);
  folder_ = -1;
  if (!moved) {
    if (memory >= 0) close(memory);
    return false;
  }
  file_ = memory;
  bodyOffset_ = head.size();
  return true;
}

bool CacheEntryWriter::Append(std::span<const uint8_t> bytes) {
  if (file_ < 0) return false;
  const off_t at = static_cast<off_t>(bodyOffset_ + bodySize_);
  if (!WriteAll(file_, bytes.data(), bytes.size(), at, folder_ >= 0 ? fileCalls.load()->pwrite : SystemPwrite)) {
    const int error = errno;
    if (folder_ < 0 || !MoveToMemory(error) || !WriteAll(file_, bytes.data(), bytes.size(),
                                                         static_cast<off_t>(bodyOffset_ + bodySize_))) {
      Discard();
      return false;
    }
  }
  if (!EVP_DigestUpdate(digest_->context.get(), bytes.data(), bytes.size())) {
    Discard();
    return false;
  }
  bodySize_ += bytes.size();
  return true;
}

std::optional<CacheEntry> CacheEntryWriter::Commit() {
  if (file_ < 0) return std::nullopt;
  uint8_t tail[8 + kDigestSize];
  unsigned int length = 0;
  PutLittleEndian(tail, bodySize_, 8);
  if (!EVP_DigestFinal_ex(digest_->context.get(), tail + 8, &length) || length != kDigestSize) {
    Discard();
    return std::nullopt;
  }
  if (folder_ >= 0) {
    // The length and the digest reach the disk before the name does, so
    // that a crash leaves the old entry or the new one, never a name over
    // missing bytes. An entry the folder cannot take stays in memory.
    const EntryFileCalls& calls = *fileCalls.load();
    if (!WriteAll(file_, tail, sizeof tail, kBodyLengthAt, calls.pwrite) || calls.fdatasync(file_) != 0 ||
        calls.renameat(folder_, temporaryName_.c_str(), folder_, entryName_.c_str()) != 0) {
      if (!MoveToMemory(errno)) return std::nullopt;
    }
  }
  if (folder_ < 0 && !WriteAll(file_, tail, sizeof tail, kBodyLengthAt)) {
    Discard();
    return std::nullopt;
  }
  CacheEntry entry(file_, bodyOffset_, bodySize_, head_);
  file_ = -1;
  return entry;
}

std::unique_ptr<CacheEntryWriter> StartMemoryEntry(EntryHead head) {
  if (head.url.size() > kLongestUrl) return nullptr;
  const int memory = memfd_create("qelinet-entry", MFD_CLOEXEC);
  if (memory < 0) return nullptr;
  const std::vector<uint8_t> bytes = EncodeHead(head);
  if (!WriteAll(memory, bytes.data(), bytes.size(), 0)) {
    close(memory);
    return nullptr;
  }
  return std::make_unique<CacheEntryWriter>(-1, memory, std::string(), std::string(), std::move(head), bytes.size());
}

// The cache.

std::shared_ptr<Cache> Cache::Open(const std::string& folder) {
  if (folder.empty()) {
    NoteFolderNotUsed("(none)", "no home folder names it");
    return nullptr;
  }
  if (!MakeFolders(folder)) {
    NoteFolderNotUsed(folder, std::string("it cannot be made: ") + std::strerror(errno));
    return nullptr;
  }
  int handle = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (handle < 0) {
    NoteFolderNotUsed(folder, std::string("it cannot be opened: ") + std::strerror(errno));
    return nullptr;
  }
  struct stat status = {};
  if (fstat(handle, &status) != 0 || !S_ISDIR(status.st_mode) || status.st_uid != geteuid() ||
      (status.st_mode & 077) != 0) {
    NoteFolderNotUsed(folder, FolderProblem(status));
    close(handle);
    return nullptr;
  }
  return std::make_shared<Cache>(handle, folder);
}

Cache::~Cache() { close(folder_); }

std::optional<CacheEntry> Cache::Find(const std::string& url) const {
  const std::string name = EntryName(url);
  if (name.empty()) return std::nullopt;
  int file = openat(folder_, name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (file < 0) {
    if (errno == ELOOP) unlinkat(folder_, name.c_str(), 0);  // a link is never an entry
    return std::nullopt;
  }
  std::optional<CacheEntry> entry = ReadEntry(file, url);
  if (!entry) RemoveIfSame(folder_, name.c_str(), file);
  close(file);
  return entry;
}

std::unique_ptr<CacheEntryWriter> Cache::StartEntry(EntryHead head) const {
  const std::string name = EntryName(head.url);
  if (name.empty() || head.url.size() > kLongestUrl || head.etag.size() > kLongestValidator ||
      head.lastModified.size() > kLongestValidator)
    return nullptr;
  RemoveDeadTemporaryFiles(folder_, name);
  std::string temporary;
  int file = -1;
  for (int attempt = 0; attempt < 8 && file < 0; ++attempt) {
    temporary = TemporaryName(name);
    file = openat(folder_, temporary.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (file < 0 && errno != EEXIST) break;
  }
  // The writer keeps the folder open for itself: it may outlive the cache.
  const int folder = file < 0 ? -1 : fcntl(folder_, F_DUPFD_CLOEXEC, 0);
  const std::vector<uint8_t> bytes = EncodeHead(head);
  if (folder >= 0 && WriteAll(file, bytes.data(), bytes.size(), 0, fileCalls.load()->pwrite))
    return std::make_unique<CacheEntryWriter>(folder, file, temporary, name, std::move(head), bytes.size());
  const int error = errno;
  if (file >= 0) {
    close(file);
    unlinkat(folder_, temporary.c_str(), 0);
  }
  if (folder >= 0) close(folder);
  NoteEntryNotStored(error);
  return StartMemoryEntry(std::move(head));
}

void Cache::Remove(const std::string& url) const {
  const std::string name = EntryName(url);
  if (!name.empty()) unlinkat(folder_, name.c_str(), 0);
}

void UseEntryFileCalls(const EntryFileCalls* calls) { fileCalls.store(calls ? calls : &kSystemCalls); }

}  // namespace qelinet
