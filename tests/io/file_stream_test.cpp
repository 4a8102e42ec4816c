// The default stream functions on plain files: access and sharing, the reopen
// for write, the error map, handles, and names too long for their buffers.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "io/stream_functions.h"
#include "platform/files.h"
#include "support/error_codes.h"
#include "tests/common/test_support.h"

#if !defined(_WIN32)
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

using testing_support::ReadFileBytes;
using testing_support::ScratchFile;
using testing_support::WriteFileBytes;

// Access and sharing are or-ed into one mode argument: kModeRead | kShareNone gives 0x10. Mode 1,
// write only, is passed as a bare number by the one test that needs it.
constexpr int32_t kModeRead = 0;
constexpr int32_t kModeReadWrite = 2;
constexpr int32_t kShareNone = 0x10;
constexpr int32_t kShareReadOnly = 0x20;

// The bytes go in without a terminator, so the file is exactly as long as contents: "data" makes 4
// bytes.
std::string FileWith(const std::string& name, const std::string& contents) {
  std::string path = ScratchFile(name);
  WriteFileBytes(path, std::vector<uint8_t>(contents.begin(), contents.end()));
  return path;
}

void MakeReadOnly(const std::string& path) {
  namespace fs = std::filesystem;
  // The write bits of owner, group and others go together, because the file counts as read-only
  // just when none of them is left; the read bits stay as they are.
  fs::permissions(path, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
}

void MakeWritable(const std::string& path) {
  std::filesystem::permissions(path, std::filesystem::perms::owner_write, std::filesystem::perm_options::add);
}

// Wine keeps the read-only attribute in the Unix permission bits, which do
// not stop root: there the attribute cannot be shown to refuse a write.
bool ReadOnlyAttributeHolds() {
  std::string probe = ScratchFile("probe-readonly.bin");
  WriteFileBytes(probe, {1});
  MakeReadOnly(probe);
  // Only an existing file is opened, and only for writing, so a null answer means the attribute
  // refused the write.
  platform::File* file = platform::FileOpen(probe.c_str(), platform::kGenericWrite, 0, platform::kOpenExisting,
                                            platform::kAttributeNormal);
  if (file) platform::FileClose(file);
  // Made writable again whatever the answer was, since a second test runs the same probe and has
  // to write this file anew.
  MakeWritable(probe);
  return file == nullptr;
}

// Walks one handle through a whole life. The seek origins are 0 for the start, 1 for the current
// position and 2 for the end, and a seek answers the new position.
TEST(FileStream, CreateWriteSeekReadRoundTrip) {
  std::string path = ScratchFile("round.bin");
  int32_t h = StreamCreate(path.c_str(), 0, 0, 0, 0);
  ASSERT_GT(h, 0);
  EXPECT_EQ(StreamWrite(h, "hello, world", 12), 0);
  EXPECT_EQ(StreamSeek(h, 0, 1), 12);
  // Five back from the end of 12 bytes is 7, where "world" begins.
  EXPECT_EQ(StreamSeek(h, -5, 2), 7);
  char buffer[16] = {};
  // Asking for 16 bytes with 5 left is no error: the count says what came. The buffer was zeroed,
  // so the text ends with a NUL for the comparison below.
  EXPECT_EQ(StreamRead(h, buffer, 16), 5);
  EXPECT_STREQ(buffer, "world");
  EXPECT_EQ(StreamRead(h, buffer, 16), 0) << "0 at the end of the file";
  EXPECT_EQ(StreamSeek(h, 0, 0), 0);
  EXPECT_EQ(StreamRead(h, buffer, 5), 5);
  EXPECT_EQ(std::string(buffer, 5), "hello");
  EXPECT_EQ(StreamClose(h), 0);
  EXPECT_EQ(ReadFileBytes(path).size(), 12u);
}

TEST(FileStream, CreateReplacesAnExistingFile) {
  std::string path = FileWith("old.bin", "old contents");
  int32_t h = StreamCreate(path.c_str(), 0, 0, 0, 0);
  ASSERT_GT(h, 0);
  // A seek of 0 from the end answers the file's length, which shows the truncation without closing
  // the handle.
  EXPECT_EQ(StreamSeek(h, 0, 2), 0) << "the old contents are gone";
  EXPECT_EQ(StreamClose(h), 0);
}

TEST(FileStream, CreateNewOnlyRefusesAnExistingFile) {
  std::string path = FileWith("exists.bin", "x");
  EXPECT_EQ(StreamCreate(path.c_str(), 0, 0, 0, kCreateNewOnly), kStreamCreateFailed);
  EXPECT_EQ(ReadFileBytes(path).size(), 1u) << "the file is untouched";
  // The flag must refuse existing names and nothing else, so the same call has to succeed on a
  // name not yet taken.
  std::string fresh = ScratchFile("fresh.bin");
  int32_t h = StreamCreate(fresh.c_str(), 0, 0, 0, kCreateNewOnly);
  EXPECT_GT(h, 0);
  EXPECT_EQ(StreamClose(h), 0);
}

// Tells two refusals apart. The handle from the create has no write access, so a write on it is
// denied outright. The later open asks for read and write and succeeds, and its first write fails
// when the file's attribute refuses the reopen.
TEST(FileStream, CreateWithReadOnlyFlagGivesAReadOnlyHandleAndFile) {
  if (!ReadOnlyAttributeHolds())
    GTEST_SKIP() << "the read-only attribute does not refuse writes here (Wine as root); the restricted run shows it";
  std::string path = ScratchFile("ro-created.bin");
  int32_t h = StreamCreate(path.c_str(), 0, 0, 0, kCreateReadOnly);
  ASSERT_GT(h, 0);
  EXPECT_EQ(StreamWrite(h, "x", 1), kStreamAccessDenied);
  EXPECT_EQ(StreamClose(h), 0);
  h = StreamOpen(path.c_str(), 0, 0, 0, kModeReadWrite);
  ASSERT_GT(h, 0);
  EXPECT_EQ(StreamWrite(h, "x", 1), kStreamWriteFailed) << "the file carries the read-only attribute";
  EXPECT_EQ(StreamClose(h), 0);
  // A file left read-only would stand in the way of the next run, which creates it under the same
  // name.
  MakeWritable(path);
}

// A missing file, a missing folder, an empty name and a null name share one code here, whereas
// deleting a missing file answers kStreamNotFound.
TEST(FileStream, OpeningAMissingFileAnswersOpenFailed) {
  EXPECT_EQ(StreamOpen(ScratchFile("missing.png").c_str(), 0, 0, 0, kModeRead), kStreamOpenFailed);
  EXPECT_EQ(StreamOpen(ScratchFile("no-dir/missing.png").c_str(), 0, 0, 0, kModeRead), kStreamOpenFailed);
  EXPECT_EQ(StreamOpen("", 0, 0, 0, kModeRead), kStreamOpenFailed);
  EXPECT_EQ(StreamOpen(nullptr, 0, 0, 0, kModeRead), kStreamOpenFailed);
}

// POSIX lets a folder be opened for reading, so on such systems the refusal has to come from a
// check of its own and not from the system's open.
TEST(FileStream, OpeningAFolderFails) {
  std::string dir = testing_support::ScratchDir();
  EXPECT_EQ(StreamOpen(dir.c_str(), 0, 0, 0, kModeRead), kStreamOpenFailed);
}

TEST(FileStream, FileSchemeIsStrippedInAnyCase) {
  std::string path = FileWith("scheme.bin", "abc");
  for (const char* scheme : {"file://", "FILE://", "File://"}) {
    // The path follows the two slashes directly, so cutting the scheme off must leave exactly the
    // path that was written.
    std::string name = scheme + path;
    int32_t h = StreamOpen(name.c_str(), 0, 0, 0, kModeRead);
    ASSERT_GT(h, 0) << name;
    char c = 0;
    EXPECT_EQ(StreamRead(h, &c, 1), 1);
    EXPECT_EQ(c, 'a');
    EXPECT_EQ(StreamClose(h), 0);
  }
}

// An exclusive handle keeps out readers as well as writers, and a create too, even within the same
// process.
TEST(FileStream, ExclusiveOpenRefusesASecondOpen) {
  std::string path = FileWith("exclusive.bin", "data");
  int32_t first = StreamOpen(path.c_str(), 0, 0, 0, kModeRead | kShareNone);
  ASSERT_GT(first, 0);
  EXPECT_EQ(StreamOpen(path.c_str(), 0, 0, 0, kModeRead), kStreamOpenFailed);
  EXPECT_EQ(StreamOpen(path.c_str(), 0, 0, 0, kModeReadWrite), kStreamOpenFailed);
  EXPECT_EQ(StreamCreate(path.c_str(), 0, 0, 0, 0), kStreamCreateFailed) << "a sharing violation is no known error";
  if (!testing_support::RunningUnderWine()) {  // Wine 8 truncates before it finds the sharing violation
    // A create normally empties the file, so the sharing check has to come before the truncation;
    // the 4 bytes of "data" show that it did.
    EXPECT_EQ(ReadFileBytes(path).size(), 4u) << "the refused create truncated nothing";
  }
  EXPECT_EQ(StreamClose(first), 0);
  int32_t again = StreamOpen(path.c_str(), 0, 0, 0, kModeRead);
  EXPECT_GT(again, 0) << "the file is free once the exclusive handle is closed";
  EXPECT_EQ(StreamClose(again), 0);
}

// The first reader shares reading only. Others may therefore read beside it, while a write has to
// fail for as long as it is open.
TEST(FileStream, SharedReadersCoexistAndAWriterWaitsForItsFirstWrite) {
  std::string path = FileWith("shared.bin", "data");
  int32_t reader = StreamOpen(path.c_str(), 0, 0, 0, kModeRead | kShareReadOnly);
  ASSERT_GT(reader, 0);
  int32_t second = StreamOpen(path.c_str(), 0, 0, 0, kModeRead);
  ASSERT_GT(second, 0) << "another reader may join";
  // Write access asked for is taken only at the first write, where the first
  // handle's sharing refuses it; the file stays open for reading.
  int32_t writer = StreamOpen(path.c_str(), 0, 0, 0, kModeReadWrite);
  ASSERT_GT(writer, 0);
  EXPECT_EQ(StreamWrite(writer, "x", 1), kStreamWriteFailed);
  char c = 0;
  // After the refused write the stream must still hold a readable file at position 0, hence the
  // 'd'.
  EXPECT_EQ(StreamRead(writer, &c, 1), 1);
  EXPECT_EQ(c, 'd');
  EXPECT_EQ(StreamClose(writer), 0);
  EXPECT_EQ(StreamClose(second), 0);
  EXPECT_EQ(StreamClose(reader), 0);
  EXPECT_EQ(ReadFileBytes(path), std::vector<uint8_t>({'d', 'a', 't', 'a'}));
}

// Follows a stream whose wish to write cannot be met. Opening succeeds, the first write tries the
// reopen and falls back to reading, and from then on the stream behaves as one opened for reading.
TEST(FileStream, ReadOnlyFileOpensForReadingAndRefusesWrites) {
  if (!ReadOnlyAttributeHolds())
    GTEST_SKIP() << "the read-only attribute does not refuse writes here (Wine as root); the restricted run shows it";
  std::string path = FileWith("readonly.bin", "read me");
  MakeReadOnly(path);
  int32_t h = StreamOpen(path.c_str(), 0, 0, 0, kModeReadWrite);
  ASSERT_GT(h, 0) << "write access is not taken at open";
  char buffer[8] = {};
  EXPECT_EQ(StreamRead(h, buffer, 4), 4);
  // The position is 4 here, after "read". The fallback opens the file afresh, which would start at
  // 0, so the position has to be put back for the read below to give " me".
  EXPECT_EQ(StreamWrite(h, "x", 1), kStreamWriteFailed) << "first write: reopened for reading only";
  EXPECT_EQ(StreamWrite(h, "x", 1), kStreamAccessDenied) << "later writes: the read-only handle refuses";
  EXPECT_EQ(StreamWrite(h, "x", 1), kStreamAccessDenied);
  EXPECT_EQ(StreamRead(h, buffer, 3), 3) << "the position survived the reopens";
  EXPECT_EQ(std::string(buffer, 3), " me");
  EXPECT_EQ(StreamClose(h), 0);
  MakeWritable(path);
  auto bytes = ReadFileBytes(path);
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "read me");
}

// The first write swaps the reading handle for a writing one, and the caller must not notice the
// change.
TEST(FileStream, ReopenForWriteKeepsThePosition) {
  std::string path = FileWith("reopen.bin", "abcdef");
  int32_t h = StreamOpen(path.c_str(), 0, 0, 0, kModeReadWrite);
  ASSERT_GT(h, 0);
  char buffer[3];
  ASSERT_EQ(StreamRead(h, buffer, 3), 3);
  // Three bytes were read, so XY belongs at offsets 3 and 4; a reopen that lost the position would
  // write over "ab" instead.
  EXPECT_EQ(StreamWrite(h, "XY", 2), 0);
  // This write needs no reopen and goes on at offset 5, which completes "abcXYZ".
  EXPECT_EQ(StreamWrite(h, "Z", 1), 0);
  EXPECT_EQ(StreamClose(h), 0);
  auto bytes = ReadFileBytes(path);
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "abcXYZ");
}

// Mode 1 asks for write access alone, and the reopen at the first write takes just that, so a read
// afterwards is denied.
TEST(FileStream, WriteOnlyModeTakesWriteAccessAtTheFirstWrite) {
  std::string path = FileWith("writeonly.bin", "....");
  int32_t h = StreamOpen(path.c_str(), 0, 0, 0, 1);
  ASSERT_GT(h, 0);
  EXPECT_EQ(StreamWrite(h, "ab", 2), 0);
  char c;
  EXPECT_EQ(StreamRead(h, &c, 1), kStreamAccessDenied) << "the handle now holds write access only";
  EXPECT_EQ(StreamClose(h), 0);
  auto bytes = ReadFileBytes(path);
  // The last two dots are still there: the reopen must open the existing file and not truncate it.
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "ab..");
}

// The file has 10 bytes. Five past the end is 15, a valid position; -3 from the start and 15 - 20
// = -5 lie before the start and fail without moving anything. An unknown origin has a code of its
// own, apart from that of a bad target.
TEST(FileStream, SeekErrorsAndPositions) {
  std::string path = FileWith("seek.bin", "0123456789");
  int32_t h = StreamOpen(path.c_str(), 0, 0, 0, kModeRead);
  ASSERT_GT(h, 0);
  EXPECT_EQ(StreamSeek(h, 0, 2), 10);
  EXPECT_EQ(StreamSeek(h, 5, 2), 15) << "seeking past the end is allowed";
  EXPECT_EQ(StreamSeek(h, -3, 0), kStreamSeekFailed);
  EXPECT_EQ(StreamSeek(h, -20, 1), kStreamSeekFailed);
  EXPECT_EQ(StreamSeek(h, 0, 1), 15) << "a failed seek leaves the position";
  EXPECT_EQ(StreamSeek(h, 0, 7), kStreamInvalidParameter);
  EXPECT_EQ(StreamClose(h), 0);
}

// A device or a small file system that is full. Under Wine /dev/full gives
// no disk-full error, so the win32 run writes into a small file system that
// its restricted run mounts and names in QEL_TEST_FULL_DIR.
TEST(FileStream, FullDiskAnswersDiskFull) {
  int32_t h = 0;
  if (const char* fullDir = std::getenv("QEL_TEST_FULL_DIR")) {
    std::string path = std::string(fullDir) + "/filler.bin";
    h = StreamCreate(path.c_str(), 0, 0, 0, 0);
  } else if (!testing_support::RunningOnWindows()) {
    // On Linux this device opens normally and fails each write for lack of space, so the error
    // arrives with the first block.
    h = StreamOpen("/dev/full", 0, 0, 0, kModeReadWrite);
  } else {
    GTEST_SKIP() << "no full file system is named here (QEL_TEST_FULL_DIR); the restricted run provides one";
  }
  ASSERT_GT(h, 0);
  // The loop writes at most 1024 blocks of 8192 bytes, 8 MiB, so a file system named for this test
  // must have less room than that; otherwise status stays 0 and the check fails.
  std::vector<uint8_t> block(8192, 7);
  int32_t status = 0;
  for (int i = 0; i < 1024 && status == 0; ++i)
    status = StreamWrite(h, block.data(), static_cast<int32_t>(block.size()));
  EXPECT_EQ(status, kStreamDiskFull);
  EXPECT_EQ(StreamClose(h), 0);
}

// Zero is never a handle, yet closing it counts as success, unlike the bad handles of the next
// test.
TEST(FileStream, CloseOfZeroDoesNothing) { EXPECT_EQ(StreamClose(0), 0); }

TEST(FileStream, HandlesNotHandedOutAreRefused) {
  std::string path = FileWith("handles.bin", "abc");
  int32_t h = StreamOpen(path.c_str(), 0, 0, 0, kModeRead);
  ASSERT_GT(h, 0);
  int32_t other = StreamOpen(path.c_str(), 0, 0, 0, kModeRead);
  ASSERT_GT(other, 0);
  EXPECT_NE(h, other);
  EXPECT_EQ(StreamClose(h), 0);
  char c;
  // Tries a handle already closed, negative numbers, a very large one and the neighbours of a live
  // one. Each function must refuse them by itself, the close above all, as it could otherwise
  // release the stream that is still open.
  for (int32_t bad : {h, -1, -4515, 0x7FFFFFF0, other + 1, other - 1}) {
    if (bad == other) continue;
    EXPECT_EQ(StreamRead(bad, &c, 1), kStreamInvalidHandle) << bad;
    EXPECT_EQ(StreamWrite(bad, &c, 1), kStreamInvalidHandle) << bad;
    EXPECT_EQ(StreamSeek(bad, 0, 0), kStreamInvalidHandle) << bad;
    EXPECT_EQ(StreamClose(bad), kStreamInvalidHandle) << bad;
  }
  EXPECT_EQ(StreamRead(other, &c, 1), 1) << "the live handle is untouched";
  EXPECT_EQ(StreamClose(other), 0);
}

// Minus one turned into an unsigned size would be a huge length, so the sign has to be checked
// first. A count of zero is valid and answers 0, the same as at the end of the file.
TEST(FileStream, NegativeCountsAreRefused) {
  std::string path = FileWith("counts.bin", "abc");
  int32_t h = StreamOpen(path.c_str(), 0, 0, 0, kModeReadWrite);
  ASSERT_GT(h, 0);
  char buffer[4];
  EXPECT_EQ(StreamRead(h, buffer, -1), kStreamInvalidParameter);
  EXPECT_EQ(StreamWrite(h, buffer, -1), kStreamInvalidParameter);
  EXPECT_EQ(StreamRead(h, buffer, 0), 0);
  EXPECT_EQ(StreamClose(h), 0);
}

TEST(FileStream, NamesLongerThanTheBuffersAreRefused) {
  std::string dir = testing_support::ScratchDir();
  // Too long for the 264-byte name of the record, and for the 1024-byte
  // working buffer.
  for (size_t length : {300u, 1100u}) {
    std::string name = dir + "/" + std::string(length, 'n');
    EXPECT_EQ(StreamCreate(name.c_str(), 0, 0, 0, 0), kStreamCreateFailed) << length;
    EXPECT_EQ(StreamOpen(name.c_str(), 0, 0, 0, kModeRead), kStreamOpenFailed) << length;
  }
  // A delete hands out no handle, so it is tried only with the name that is too long for the
  // working buffer.
  EXPECT_EQ(StreamDelete(std::string(1100, 'n').c_str(), 0), kStreamDeleteFailed);
}

TEST(FileStream, DeleteRemovesAFileAndMapsErrors) {
  std::string path = FileWith("delete.bin", "x");
  EXPECT_EQ(StreamDelete(path.c_str(), 0), 0);
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_EQ(StreamDelete(path.c_str(), 0), kStreamNotFound);
}

// POSIX would let an open file be unlinked, so there the refusal rests on the library's own
// sharing rules. The same delete succeeds after the close, which shows that the open handle was
// the reason.
TEST(FileStream, DeleteIsRefusedWhileTheFileIsOpen) {
  std::string path = FileWith("busy.bin", "x");
  int32_t h = StreamOpen(path.c_str(), 0, 0, 0, kModeRead);
  ASSERT_GT(h, 0);
  EXPECT_EQ(StreamDelete(path.c_str(), 0), kStreamDeleteFailed);
  EXPECT_EQ(StreamClose(h), 0);
  EXPECT_EQ(StreamDelete(path.c_str(), 0), 0);
}

TEST(FileStream, FailedReopenLeavesNoStaleHandleBehind) {
#if defined(_WIN32)
  GTEST_SKIP() << "an open file cannot be removed on Windows, so its reopen cannot be made to fail";
#else
  std::string path = FileWith("vanishing.bin", "abc");
  int32_t h = StreamOpen(path.c_str(), 0, 0, 0, kModeReadWrite);
  ASSERT_GT(h, 0);
  // The name goes while the open file lives on, so the stream notices nothing until its first
  // write has to open the name again.
  std::filesystem::remove(path);
  EXPECT_EQ(StreamWrite(h, "x", 1), kStreamNotFound) << "neither reopen finds the file";
  char c;
  EXPECT_EQ(StreamRead(h, &c, 1), kStreamInvalidHandle) << "the record holds no file any more";
  // The record outlives its lost file so that the caller's close still succeeds once; the second
  // close then finds no record.
  EXPECT_EQ(StreamClose(h), 0) << "the record is released";
  EXPECT_EQ(StreamClose(h), kStreamInvalidHandle);
#endif
}

#if !defined(_WIN32)
// The child holds the file exclusively while the parent tries to open it. Two pipes keep the
// order: ready tells the parent that the child has the file, done tells the child that it may let
// go.
TEST(FileStream, SharingHoldsBetweenProcesses) {
  std::string path = FileWith("processes.bin", "data");
  int ready[2], done[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(done), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    int32_t h = StreamOpen(path.c_str(), 0, 0, 0, kModeRead | kShareNone);
    // A failed check in the child would not reach the parent's test result, so the child reports
    // its open as a byte and its close as the exit status.
    char signal = h > 0 ? 'y' : 'n';
    (void)!write(ready[1], &signal, 1);
    (void)!read(done[0], &signal, 1);
    // Leaves with _exit, so that the forked copy does not run the test program's exit handlers or
    // flush output buffered before the fork.
    _exit(h > 0 && StreamClose(h) == 0 ? 0 : 1);
  }
  char signal = 0;
  ASSERT_EQ(read(ready[0], &signal, 1), 1);
  ASSERT_EQ(signal, 'y');
  EXPECT_EQ(StreamOpen(path.c_str(), 0, 0, 0, kModeRead), kStreamOpenFailed);
  ASSERT_EQ(write(done[1], "x", 1), 1);
  int status = 0;
  // The child closes its handle only after the byte arrives, so the parent must wait for its end
  // before it expects the file to be free.
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  int32_t h = StreamOpen(path.c_str(), 0, 0, 0, kModeRead);
  EXPECT_GT(h, 0);
  EXPECT_EQ(StreamClose(h), 0);
}
#endif

}  // namespace
