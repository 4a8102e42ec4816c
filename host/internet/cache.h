// The layer's cache: one folder that is this user's alone (its owner, no
// access for anyone else), one file per URL, named by the SHA-256 of the URL
// so that no URL chooses a path. An entry holds its URL (a lookup serves it
// only for exactly that URL, so a collision of names never serves another
// URL's bytes), what the response said of its freshness and its validators,
// and its body's length and SHA-256, checked before the entry is served: a
// damaged entry is removed, never served. Only regular files of this user
// with mode 0600 are read, opened without following a link and without
// waiting (a FIFO planted at an entry's name is not a file to wait on).
//
// An entry is written to a temporary file beside it ("<name>.part-<pid>-…")
// and renamed into place only when whole and on the disk: readers see an
// entry whole or not at all, and of two processes filling one entry the last
// rename wins with an entry as whole as the first. The temporary files of
// processes that died are removed by the next fill of their entry. An entry
// that the folder cannot take (a full disk) is kept in memory instead, for
// this process only.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "host/internet/freshness.h"

namespace qelinet {

// What an entry keeps beside its body.
struct EntryHead {
  std::string url;
  std::string etag;          // the validators, empty when the response had none
  std::string lastModified;
  Freshness freshness;
};

// An open entry: its file, where its body lies in it, and its head.
class CacheEntry {
 public:
  CacheEntry(int file, uint64_t bodyOffset, uint64_t bodySize, EntryHead head);
  CacheEntry(CacheEntry&& other) noexcept;
  CacheEntry& operator=(CacheEntry&&) = delete;
  ~CacheEntry();

  uint64_t Size() const { return bodySize_; }
  const EntryHead& Head() const { return head_; }
  // Up to count bytes of the body from offset; fewer only at its end. False
  // when the file cannot be read.
  bool Read(uint64_t offset, uint8_t* buffer, size_t count, size_t& done) const;
  // The same entry on a descriptor of its own, or nothing.
  std::optional<CacheEntry> Duplicate() const;

 private:
  int file_;
  uint64_t bodyOffset_;
  uint64_t bodySize_;
  EntryHead head_;
};

// An entry being filled: in a temporary file of the folder, which Commit
// renames into place, or in memory. A writer that goes without a commit
// leaves nothing behind.
class CacheEntryWriter {
 public:
  // folder: a descriptor of the cache folder that the writer owns, or -1 for
  // an entry in memory (file is then the memory's, temporaryName empty).
  CacheEntryWriter(int folder, int file, std::string temporaryName, std::string entryName, EntryHead head,
                   uint64_t bodyOffset);
  CacheEntryWriter(const CacheEntryWriter&) = delete;
  CacheEntryWriter& operator=(const CacheEntryWriter&) = delete;
  ~CacheEntryWriter();

  // False once the body can be kept nowhere. A folder that cannot take it
  // hands it to memory first.
  bool Append(std::span<const uint8_t> bytes);
  // The whole entry, open: renamed into the folder (InFolder()), or kept in
  // memory when the folder cannot take it. Nothing once the body is lost.
  std::optional<CacheEntry> Commit();
  bool InFolder() const { return folder_ >= 0; }

 private:
  bool MoveToMemory(int error);
  void Discard();

  int folder_;
  int file_;
  std::string temporaryName_;
  std::string entryName_;
  EntryHead head_;
  uint64_t bodyOffset_;
  uint64_t bodySize_ = 0;
  struct Digest;
  std::unique_ptr<Digest> digest_;
};

// An entry that lives in memory only, for this process: for a response that
// must not be stored, or when there is no cache folder.
std::unique_ptr<CacheEntryWriter> StartMemoryEntry(EntryHead head);

class Cache {
 public:
  // The cache in this folder, made (with any missing parents, 0700) when it
  // is not there; an existing folder is never changed. Null when it cannot be
  // used: it cannot be made, is not a folder, or is not this user's alone.
  // The reason is said once a process on standard error.
  static std::shared_ptr<Cache> Open(const std::string& folder);
  Cache(int folder, std::string path) : folder_(folder), path_(std::move(path)) {}
  Cache(const Cache&) = delete;
  Cache& operator=(const Cache&) = delete;
  ~Cache();

  // The whole, undamaged entry of exactly this URL, or nothing. A file at
  // its name that is no such entry is removed.
  std::optional<CacheEntry> Find(const std::string& url) const;
  // A new entry; in memory when the folder cannot take its file (said once
  // on standard error), null when memory cannot either. The temporary files
  // that dead processes left for the same entry are removed first.
  std::unique_ptr<CacheEntryWriter> StartEntry(EntryHead head) const;
  // Removes the URL's entry, as when its server says it must not be stored.
  void Remove(const std::string& url) const;

 private:
  int folder_;
  std::string path_;
};

// The calls through which an entry is written into the folder (its head,
// body, length and digest), synced and renamed into place. For the layer's
// own tests, which link the cache directly: the shipped library never
// replaces them. Null restores the system's.
struct EntryFileCalls {
  ssize_t (*pwrite)(int file, const void* bytes, size_t count, off_t offset);
  int (*fdatasync)(int file);
  int (*renameat)(int fromFolder, const char* from, int toFolder, const char* to);
};
void UseEntryFileCalls(const EntryFileCalls* calls);

}  // namespace qelinet
