/*
 * Keeps each URL's body as a file behind a small header, and reaches entries through the folder's
 * descriptor, so renaming the folder later does not redirect an open cache. StartEntry writes the
 * header with a body length of zero, Append adds bytes behind it, and Commit fills in the length,
 * syncs and renames the file to its final name. Find opens that name, and BodyOffset checks the
 * header, the file size and the stored URL before a CacheEntry is handed out. A CacheEntry or
 * writer owns its descriptors and closes them when it goes.
 */
#include "host/internet/cache.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <random>
#include <vector>

namespace qelinet {

namespace {

// An entry: the magic, the body's length (8 bytes, little-endian), the URL's
// length (4 bytes), the URL, the body.
constexpr char kMagic[8] = {'Q', 'E', 'L', 'I', 'N', 'E', 'T', '1'};
// The fields lie at 8 and 16 and the URL at 20, so a URL of 30 bytes puts the body at 50.
constexpr size_t kBodyLengthAt = sizeof kMagic;
constexpr size_t kUrlLengthAt = kBodyLengthAt + 8;
constexpr size_t kUrlAt = kUrlLengthAt + 4;
// Keeps the header that StartEntry builds in memory small, and the length well within its 4 bytes.
constexpr uint32_t kLongestUrl = 1u << 20;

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

// A single pwrite may take only part of the bytes, so this goes on from where it stopped. A result
// of 0 counts as failure, or the loop could spin forever; a count of 0 succeeds without a write.
bool WriteAll(int file, const uint8_t* bytes, size_t count, off_t offset) {
  while (count > 0) {
    ssize_t written = pwrite(file, bytes, count, offset);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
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

std::string EntryName(const std::string& url) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  // An empty name stands for failure, and Find and StartEntry both stop on it.
  if (!EVP_Digest(url.data(), url.size(), digest, &length, EVP_sha256(), nullptr)) return {};
  static const char kHex[] = "0123456789abcdef";
  std::string name;
  for (unsigned int i = 0; i < length; ++i) {
    // High half first: the byte A7 gives "a7", and the 32 bytes of the digest give 64 characters.
    name += kHex[digest[i] >> 4];
    name += kHex[digest[i] & 15];
  }
  return name;
}

// A name no other writer of this entry uses at the same time, in this
// process or another.
std::string TemporaryName(const std::string& entryName) {
  static std::atomic<uint64_t> serial{0};
  static const uint64_t salt = std::random_device{}();
  // XOR with one fixed salt keeps different serials different, so calls in this process get
  // different names; the process id separates running processes.
  return entryName + ".part-" + std::to_string(getpid()) + "-" + std::to_string(salt ^ serial++);
}

// mkdir -p with 0700 for every folder it makes.
bool MakeFolders(const std::string& path) {
  // The search starts at 1 to pass over a leading slash: "/a/b" makes "/a", then "/a/b". The last
  // round has no slash left, and substr then takes the whole path.
  for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
    std::string prefix = path.substr(0, slash);
    if (!prefix.empty() && mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST) return false;
    if (slash == std::string::npos) return true;
  }
}

// Where the body of this URL's entry begins in the file, or nothing when the
// file is not a whole entry of exactly this URL.
std::optional<uint64_t> BodyOffset(int file, const std::string& url) {
  uint8_t header[kUrlAt];
  size_t got = 0;
  struct stat status;
  if (!ReadAll(file, header, sizeof header, 0, got) || got != sizeof header ||
      std::memcmp(header, kMagic, sizeof kMagic) != 0 || fstat(file, &status) != 0 || !S_ISREG(status.st_mode))
    return std::nullopt;
  const uint64_t bodySize = GetLittleEndian(header + kBodyLengthAt, 8);
  const uint64_t urlLength = GetLittleEndian(header + kUrlLengthAt, 4);
  const uint64_t bodyOffset = kUrlAt + urlLength;
  const uint64_t fileSize = static_cast<uint64_t>(status.st_size);
  // The order matters: bodySize is checked first so that the subtraction cannot wrap. A file of
  // 1050 bytes with a 1000-byte body and a 30-byte URL passes, as 1050 - 1000 = 20 + 30; a file
  // cut short or with bytes added does not.
  if (urlLength != url.size() || bodySize > fileSize || fileSize - bodySize != bodyOffset) return std::nullopt;
  std::vector<uint8_t> stored(url.size());
  if (!ReadAll(file, stored.data(), stored.size(), kUrlAt, got) || got != stored.size() ||
      std::memcmp(stored.data(), url.data(), url.size()) != 0)
    return std::nullopt;
  return bodyOffset;
}

}  // namespace

// The entry.

CacheEntry::CacheEntry(CacheEntry&& other) noexcept
    : file_(other.file_), bodyOffset_(other.bodyOffset_), bodySize_(other.bodySize_) {
  // Without this both objects would close the same descriptor.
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

// The writer.

CacheEntryWriter::CacheEntryWriter(int folder, int file, std::string temporaryName, std::string entryName,
                                   uint64_t bodyOffset)
    : folder_(folder),
      file_(file),
      temporaryName_(std::move(temporaryName)),
      entryName_(std::move(entryName)),
      bodyOffset_(bodyOffset) {}

// Discard comes first because it removes the temporary file through folder_. After a successful
// Commit it does nothing.
CacheEntryWriter::~CacheEntryWriter() {
  Discard();
  close(folder_);
}

// A negative file_ marks a writer that is finished, by commit or by failure, so this can be called
// again without harm.
void CacheEntryWriter::Discard() {
  if (file_ < 0) return;
  close(file_);
  file_ = -1;
  unlinkat(folder_, temporaryName_.c_str(), 0);
}

bool CacheEntryWriter::Append(std::span<const uint8_t> bytes) {
  if (file_ < 0) return false;
  if (!WriteAll(file_, bytes.data(), bytes.size(), static_cast<off_t>(bodyOffset_ + bodySize_))) {
    Discard();
    return false;
  }
  // Counted only after the whole piece is written, since bodySize_ gives both the next write
  // position and the length that Commit stores.
  bodySize_ += bytes.size();
  return true;
}

bool CacheEntryWriter::Commit() {
  if (file_ < 0) return false;
  uint8_t length[8];
  PutLittleEndian(length, bodySize_, sizeof length);
  // The data reach the disk before the name does, so that a crash leaves
  // the old entry or the new one, never a name over missing bytes.
  if (!WriteAll(file_, length, sizeof length, kBodyLengthAt) || fdatasync(file_) != 0 ||
      renameat(folder_, temporaryName_.c_str(), folder_, entryName_.c_str()) != 0) {
    Discard();
    return false;
  }
  close(file_);
  // Ends the writer: further calls of Append and Commit answer false, and the destructor has no
  // file to remove.
  file_ = -1;
  return true;
}

// The cache.

std::shared_ptr<Cache> Cache::Open(const std::string& folder) {
  if (folder.empty() || !MakeFolders(folder)) return nullptr;
  int handle = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (handle < 0) return nullptr;
  struct stat status;
  // Checked on the open descriptor, not the path, so the folder examined is the one used. A mode
  // of 0755 leaves 055 under the mask and is changed to 0700; failing that, the folder is refused.
  bool usable = fstat(handle, &status) == 0 && S_ISDIR(status.st_mode) && status.st_uid == geteuid() &&
                ((status.st_mode & 077) == 0 || fchmod(handle, 0700) == 0);
  if (!usable) {
    close(handle);
    return nullptr;
  }
  return std::make_shared<Cache>(handle);
}

Cache::~Cache() { close(folder_); }

std::optional<CacheEntry> Cache::Find(const std::string& url) const {
  const std::string name = EntryName(url);
  if (name.empty()) return std::nullopt;
  // O_NOFOLLOW makes the open fail when the name is a symbolic link.
  int file = openat(folder_, name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (file < 0) return std::nullopt;
  std::optional<uint64_t> bodyOffset = BodyOffset(file, url);
  if (!bodyOffset) {
    close(file);
    return std::nullopt;
  }
  struct stat status;
  fstat(file, &status);
  return CacheEntry(file, *bodyOffset, static_cast<uint64_t>(status.st_size) - *bodyOffset);
}

std::unique_ptr<CacheEntryWriter> Cache::StartEntry(const std::string& url) const {
  const std::string name = EntryName(url);
  if (name.empty() || url.size() > kLongestUrl) return nullptr;
  std::string temporary;
  int file = -1;
  // Only a name already taken leads to another try; O_EXCL makes sure that an existing file is
  // never opened for writing.
  for (int attempt = 0; attempt < 8 && file < 0; ++attempt) {
    temporary = TemporaryName(name);
    file = openat(folder_, temporary.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (file < 0 && errno != EEXIST) return nullptr;
  }
  if (file < 0) return nullptr;
  // The writer keeps the folder open for itself: it may outlive the cache.
  int folder = fcntl(folder_, F_DUPFD_CLOEXEC, 0);
  // No writer owns the file yet, so it is closed and removed by hand.
  if (folder < 0) {
    close(file);
    unlinkat(folder_, temporary.c_str(), 0);
    return nullptr;
  }
  // The vector starts as zeros, and the body's length stays zero until Commit knows it.
  std::vector<uint8_t> header(kUrlAt + url.size());
  std::memcpy(header.data(), kMagic, sizeof kMagic);
  PutLittleEndian(header.data() + kUrlLengthAt, url.size(), 4);
  std::memcpy(header.data() + kUrlAt, url.data(), url.size());
  auto writer = std::make_unique<CacheEntryWriter>(folder, file, temporary, name, header.size());
  if (!WriteAll(file, header.data(), header.size(), 0)) return nullptr;  // the writer removes the file
  return writer;
}

}  // namespace qelinet
