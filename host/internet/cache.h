// The layer's cache: one folder of the user's own (0700, its files 0600),
// one file per URL, named by the SHA-256 of the URL so that no URL chooses a
// path. An entry holds its URL (a lookup serves it only for exactly that URL,
// so a collision of names never serves another URL's bytes) and its body's
// length (a damaged entry is not served). It is written to a temporary file
// beside it and renamed into place only when whole: readers see an entry
// whole or not at all, and of two processes filling one entry the last
// rename wins with an entry as whole as the first.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace qelinet {

// An open entry: its file and where its body lies in it.
class CacheEntry {
 public:
  CacheEntry(int file, uint64_t bodyOffset, uint64_t bodySize)
      : file_(file), bodyOffset_(bodyOffset), bodySize_(bodySize) {}
  CacheEntry(CacheEntry&& other) noexcept;
  CacheEntry& operator=(CacheEntry&&) = delete;
  ~CacheEntry();

  uint64_t Size() const { return bodySize_; }
  // Up to count bytes of the body from offset; fewer only at its end. False
  // when the file cannot be read.
  bool Read(uint64_t offset, uint8_t* buffer, size_t count, size_t& done) const;

 private:
  int file_;
  uint64_t bodyOffset_;
  uint64_t bodySize_;
};

// An entry being filled: a temporary file that Commit renames into place and
// that is removed when the writer goes without a commit. It owns both
// descriptors it is given: the file and its own one of the cache folder.
class CacheEntryWriter {
 public:
  CacheEntryWriter(int folder, int file, std::string temporaryName, std::string entryName, uint64_t bodyOffset);
  CacheEntryWriter(const CacheEntryWriter&) = delete;
  CacheEntryWriter& operator=(const CacheEntryWriter&) = delete;
  ~CacheEntryWriter();

  // False once a write has failed: the entry is then dropped, and Commit fails.
  bool Append(std::span<const uint8_t> bytes);
  bool Commit();

 private:
  void Discard();

  int folder_;
  int file_;
  std::string temporaryName_;
  std::string entryName_;
  uint64_t bodyOffset_;
  uint64_t bodySize_ = 0;
};

class Cache {
 public:
  // The cache in this folder, made (with any missing parents, 0700) when it
  // is not there. Null when it cannot be used: it cannot be made, is not a
  // folder, or belongs to another user. A folder of ours that others may
  // read is made private first.
  static std::shared_ptr<Cache> Open(const std::string& folder);
  explicit Cache(int folder) : folder_(folder) {}
  Cache(const Cache&) = delete;
  Cache& operator=(const Cache&) = delete;
  ~Cache();

  // The whole entry of exactly this URL, or nothing.
  std::optional<CacheEntry> Find(const std::string& url) const;
  // A new entry for this URL, or null when its file cannot be made.
  std::unique_ptr<CacheEntryWriter> StartEntry(const std::string& url) const;

 private:
  int folder_;
};

}  // namespace qelinet
