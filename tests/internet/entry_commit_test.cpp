// How an entry reaches its name: written whole (head, body, length and
// digest) to its temporary file, synced, and only then renamed into place;
// a write, sync or rename that fails leaves nothing under the entry's name
// and no temporary file, and the body is kept in memory instead. The calls
// of the cache go through a seam that logs them and looks at the temporary
// file at the moment of the rename.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "host/internet/cache.h"
#include "tests/common/test_support.h"

namespace qelinet {
namespace {

const std::string kUrl = "http://example.test/image.png";

struct Seam {
  std::vector<std::string> log;
  off_t failWriteAt = -1;  // a write at this offset fails with ENOSPC
  bool failSync = false;
  bool failRename = false;
  std::vector<uint8_t> atRename;  // the temporary file's bytes when the rename came
};
Seam* seam = nullptr;

std::vector<uint8_t> FileBytes(int file) {
  std::vector<uint8_t> bytes;
  uint8_t piece[4096];
  for (off_t at = 0;;) {
    ssize_t got = pread(file, piece, sizeof piece, at);
    if (got <= 0) return bytes;
    bytes.insert(bytes.end(), piece, piece + got);
    at += got;
  }
}

ssize_t LoggedWrite(int file, const void* bytes, size_t count, off_t offset) {
  seam->log.push_back("write " + std::to_string(offset) + " " + std::to_string(count));
  if (offset == seam->failWriteAt) {
    errno = ENOSPC;
    return -1;
  }
  return pwrite(file, bytes, count, offset);
}

int LoggedSync(int file) {
  seam->log.push_back("sync");
  if (seam->failSync) {
    errno = EIO;
    return -1;
  }
  return fdatasync(file);
}

int LoggedRename(int fromFolder, const char* from, int toFolder, const char* to) {
  seam->log.push_back("rename");
  int file = openat(fromFolder, from, O_RDONLY);
  if (file >= 0) {
    seam->atRename = FileBytes(file);
    close(file);
  }
  if (seam->failRename) {
    errno = EXDEV;
    return -1;
  }
  return renameat(fromFolder, from, toFolder, to);
}

constexpr EntryFileCalls kLogged = {LoggedWrite, LoggedSync, LoggedRename};

class EntryCommit : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = testing_support::ScratchDir() + "/cache";
    cache_ = Cache::Open(folder_);
    ASSERT_TRUE(cache_);
    seam = &seam_;
    UseEntryFileCalls(&kLogged);
    for (size_t i = 0; i < body_.size(); ++i) body_[i] = static_cast<uint8_t>(i * 31 + 7);
  }
  void TearDown() override {
    UseEntryFileCalls(nullptr);
    seam = nullptr;
  }

  // Writes the body in two appends and commits: the entry the writer answers.
  std::optional<CacheEntry> Fill(bool& inFolder) {
    EntryHead head;
    head.url = kUrl;
    head.etag = "\"v1\"";
    std::unique_ptr<CacheEntryWriter> writer = cache_->StartEntry(head);
    if (!writer) return std::nullopt;
    EXPECT_TRUE(writer->Append({body_.data(), 3000}));
    EXPECT_TRUE(writer->Append({body_.data() + 3000, body_.size() - 3000}));
    std::optional<CacheEntry> entry = writer->Commit();
    inFolder = writer->InFolder();
    return entry;
  }

  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder_)) names.push_back(entry.path().filename());
    return names;
  }

  static std::vector<uint8_t> Body(const CacheEntry& entry) {
    std::vector<uint8_t> bytes(entry.Size());
    size_t done = 0;
    EXPECT_TRUE(entry.Read(0, bytes.data(), bytes.size(), done));
    bytes.resize(done);
    return bytes;
  }

  std::string folder_;
  std::shared_ptr<Cache> cache_;
  Seam seam_;
  std::vector<uint8_t> body_ = std::vector<uint8_t>(10000);
};

TEST_F(EntryCommit, TheEntryIsRenamedIntoPlaceOnlyWhenWholeAndSynced) {
  bool inFolder = false;
  std::optional<CacheEntry> kept = Fill(inFolder);
  ASSERT_TRUE(kept);
  EXPECT_TRUE(inFolder);
  ASSERT_GE(seam_.log.size(), 4u);
  // The head, the two pieces of the body, then the length and digest at
  // offset 8, the sync, the rename: nothing is written after the sync.
  EXPECT_EQ(seam_.log.front().rfind("write 0 ", 0), 0u);
  EXPECT_EQ(seam_.log[seam_.log.size() - 3], "write 8 40");
  EXPECT_EQ(seam_.log[seam_.log.size() - 2], "sync");
  EXPECT_EQ(seam_.log.back(), "rename");

  // What stood in the temporary file at the rename is the whole entry that
  // the cache then serves: a reader opening the name from the first moment
  // finds it whole.
  std::optional<CacheEntry> found = cache_->Find(kUrl);
  ASSERT_TRUE(found);
  EXPECT_EQ(Body(*found), body_);
  EXPECT_EQ(found->Head().etag, "\"v1\"");
  ASSERT_EQ(Files().size(), 1u);
  EXPECT_EQ(seam_.atRename, testing_support::ReadFileBytes(folder_ + "/" + Files()[0]));
  EXPECT_EQ(Body(*kept), body_);
}

TEST_F(EntryCommit, AFailingStepLeavesNothingUnderTheNameAndKeepsTheBodyInMemory) {
  struct Case {
    const char* what;
    off_t failWriteAt;
    bool failSync, failRename;
  };
  const Case cases[] = {
      {"the length and digest cannot be written", 8, false, false},
      {"the sync fails", -1, true, false},
      {"the rename fails", -1, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    seam_ = Seam();
    seam_.failWriteAt = c.failWriteAt;
    seam_.failSync = c.failSync;
    seam_.failRename = c.failRename;
    bool inFolder = true;
    std::optional<CacheEntry> kept = Fill(inFolder);
    ASSERT_TRUE(kept) << "kept in memory";
    EXPECT_FALSE(inFolder);
    EXPECT_EQ(Body(*kept), body_);
    EXPECT_TRUE(Files().empty()) << "nothing under the entry's name, no temporary file";
    EXPECT_FALSE(cache_->Find(kUrl));
  }
}

// A full disk halfway through the body: the body so far and the rest go to
// memory, and the folder is left without a trace of the entry.
TEST_F(EntryCommit, AFullDiskMovesTheEntryToMemory) {
  EntryHead head;
  head.url = kUrl;
  std::unique_ptr<CacheEntryWriter> writer = cache_->StartEntry(head);
  ASSERT_TRUE(writer);
  ASSERT_TRUE(writer->InFolder());
  ASSERT_TRUE(writer->Append({body_.data(), 3000}));
  const std::string& second = seam_.log.back();  // "write OFFSET 3000": the body's first piece
  seam_.failWriteAt = std::stoll(second.substr(6)) + 3000;
  EXPECT_TRUE(writer->Append({body_.data() + 3000, body_.size() - 3000})) << "moved to memory";
  EXPECT_FALSE(writer->InFolder());
  EXPECT_TRUE(Files().empty()) << "the temporary file is gone at once";
  std::optional<CacheEntry> kept = writer->Commit();
  ASSERT_TRUE(kept);
  EXPECT_EQ(Body(*kept), body_);
  EXPECT_FALSE(cache_->Find(kUrl));
}

TEST_F(EntryCommit, AWriterThatGoesWithoutACommitLeavesNothing) {
  EntryHead head;
  head.url = kUrl;
  {
    std::unique_ptr<CacheEntryWriter> writer = cache_->StartEntry(head);
    ASSERT_TRUE(writer);
    EXPECT_TRUE(writer->Append({body_.data(), 100}));
    EXPECT_EQ(Files().size(), 1u);
  }
  EXPECT_TRUE(Files().empty());
}

}  // namespace
}  // namespace qelinet
