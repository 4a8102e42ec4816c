// dazevud, the RAM disk, on its own: its record of stream functions with the
// access and sharing rules of the file functions, and the hosts' calls that
// put files into memory and take them out. The disk lives as long as the
// process, so every case names its files after itself and removes them.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "host/dazevud.h"
#include "platform/last_error.h"
#include "support/error_codes.h"
#include "support/stream_modes.h"

namespace {

using Bytes = std::vector<uint8_t>;

// An access value and a sharing value are OR-ed into the one mode argument of open: kModeRead |
// kShareReadOnly is 0x20, a reader that keeps writers out. A mode with no sharing value shares
// reading and writing.
constexpr int32_t kModeRead = 0;
constexpr int32_t kModeWrite = 1;
constexpr int32_t kModeReadWrite = 2;
constexpr int32_t kShareNone = 0x10;
constexpr int32_t kShareReadOnly = 0x20;
constexpr int32_t kShareWriteOnly = 0x30;

// Names and handles are noted as a case makes them, so TearDown can clear the process-wide disk
// even when an ASSERT leaves the case early.
class RamDisk : public ::testing::Test {
 protected:
  void TearDown() override {
    // Handles go before names: removing a file that still has a stream is refused with
    // kStreamDeleteFailed, and the file would then outlive its case.
    for (int32_t handle : handles_) fns_->close(handle);
    for (const std::string& name : names_) RamDiskRemoveFile(name.c_str());
  }

  // A name of this case's own, removed after it.
  std::string Name(const std::string& leaf) {
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string("mem://") + test->test_suite_name() + "." + test->name() + "/" + leaf;
    // The name is noted before any file exists; TearDown ignores the answer of a removal that
    // finds nothing.
    names_.push_back(name);
    return name;
  }
  std::string Put(const std::string& leaf, const std::string& contents) {
    std::string name = Name(leaf);
    // EXPECT rather than ASSERT, because a fatal assertion can't be used in a function that
    // returns a value.
    EXPECT_EQ(RamDiskPutFile(name.c_str(), contents.data(), static_cast<uint32_t>(contents.size())), 0);
    return name;
  }
  // Handles still open at the end are closed after the case.
  int32_t Kept(int32_t handle) {
    // Real handles are above zero. Other answers pass through unrecorded, so a case can compare
    // them with the failure code it expects.
    if (handle > 0) handles_.push_back(handle);
    return handle;
  }
  int32_t Open(const std::string& name, int32_t mode) { return Kept(fns_->open(name.c_str(), 0, 0, 0, mode)); }
  int32_t Create(const std::string& name, int32_t flags = 0) {
    return Kept(fns_->create(name.c_str(), 0, 0, 0, flags));
  }
  int32_t Close(int32_t handle) {
    int32_t answer = fns_->close(handle);
    // The handle is forgotten only once the close has succeeded; otherwise TearDown tries it
    // again.
    if (answer == 0) std::erase(handles_, handle);
    return answer;
  }
  std::string Contents(const std::string& name) {
    // A null buffer of size 0 asks for the size alone; the second call below copies the bytes and
    // must answer the same size.
    int32_t size = RamDiskGetFile(name.c_str(), nullptr, 0);
    if (size < 0) {
      ADD_FAILURE() << name << " cannot be taken out: " << size;
      return {};
    }
    std::string contents(static_cast<size_t>(size), '\0');
    EXPECT_EQ(RamDiskGetFile(name.c_str(), contents.data(), static_cast<uint32_t>(size)), size);
    return contents;
  }
  std::string ReadAll(int32_t handle) {
    std::string all;
    // Deliberately smaller than the longer texts: the 12 bytes of "hello, world" take reads of 7
    // and 5 and then one answering 0, which exercises the position kept between calls.
    char buffer[7];
    for (int32_t n; (n = fns_->read(handle, buffer, sizeof buffer)) > 0;) all.append(buffer, static_cast<size_t>(n));
    return all;
  }

  // Set up afresh for each case, because the framework builds a new fixture object per test.
  const IOFns* fns_ = RIOGetIOFuncs();
  std::vector<std::string> names_;
  std::vector<int32_t> handles_;
};

TEST_F(RamDisk, TheRecordIsVersionThreeWithSevenFunctionsAndFiveEmptyEntries) {
  ASSERT_NE(fns_, nullptr);
  EXPECT_EQ(fns_->version, 3);
  EXPECT_EQ(fns_->zero, 0);
  EXPECT_TRUE(fns_->create && fns_->remove && fns_->open && fns_->close && fns_->write && fns_->read && fns_->seek);
  for (IOReservedFn reserved : fns_->reserved) EXPECT_EQ(reserved, nullptr);
  EXPECT_EQ(RIOGetIOFuncs(), fns_) << "the same record every time";
}

TEST_F(RamDisk, AFilePutInIsReadThroughAStreamAndTakenOutAgain) {
  std::string name = Put("in.bin", "hello, world");
  int32_t h = Open(name, kModeRead);
  ASSERT_GT(h, 0);
  EXPECT_EQ(ReadAll(h), "hello, world");
  // A null buffer is accepted when no bytes are asked for; with a count of 1 the same call is
  // refused as an invalid parameter.
  EXPECT_EQ(fns_->read(h, nullptr, 0), 0);
  EXPECT_EQ(Close(h), 0);

  // Five bytes hold "hello" without a terminator, so the string below is built with an explicit
  // length.
  char small[5] = {};
  EXPECT_EQ(RamDiskGetFile(name.c_str(), small, sizeof small), 12) << "the whole size, with what fits copied";
  EXPECT_EQ(std::string(small, 5), "hello");
  EXPECT_EQ(Contents(name), "hello, world");
}

TEST_F(RamDisk, AFileWrittenThroughAStreamIsTakenOutByTheHost) {
  std::string name = Name("out.bin");
  int32_t h = Create(name);
  ASSERT_GT(h, 0);
  EXPECT_EQ(fns_->write(h, "abcdef", 6), 0);
  // The write at position 2 replaces "cd" and inserts nothing, so the file stays 6 bytes long.
  EXPECT_EQ(fns_->seek(h, 2, 0), 2);
  EXPECT_EQ(fns_->write(h, "XY", 2), 0);
  EXPECT_EQ(Contents(name), "abXYef") << "visible while the stream is open";
  // The last write left the position at 4; without this seek ReadAll would give only "ef".
  EXPECT_EQ(fns_->seek(h, 0, 0), 0);
  EXPECT_EQ(ReadAll(h), "abXYef") << "the create's stream reads as well";
  EXPECT_EQ(Close(h), 0);
  EXPECT_EQ(Contents(name), "abXYef");
}

TEST_F(RamDisk, CreateReplacesAFileAndCreateNewRefusesAnExistingOne) {
  std::string name = Put("file.bin", "old contents");
  int32_t h = Create(name);
  ASSERT_GT(h, 0);
  // The old contents are gone as soon as create answers, before anything is written.
  EXPECT_EQ(Contents(name), "");
  EXPECT_EQ(Close(h), 0);

  // The file is empty but still exists, and existence is what create-new checks.
  EXPECT_EQ(Create(name, kCreateNewOnly), kStreamCreateFailed);
#if defined(_WIN32)
  // Read straight after the refused create, before another call can replace the thread's last
  // error.
  EXPECT_EQ(platform::LastError(), platform::kErrorFileExists) << "the error a host reads after the call";
#endif
  int32_t fresh = Create(Name("fresh.bin"), kCreateNewOnly);
  EXPECT_GT(fresh, 0) << "create-new of a name that is free";
}

TEST_F(RamDisk, MissingFilesAreNotFound) {
  std::string name = Name("missing.bin");
  // A missing file has two codes: open answers kStreamOpenFailed, while removing or taking it out
  // answers kStreamNotFound.
  EXPECT_EQ(Open(name, kModeRead), kStreamOpenFailed);
  EXPECT_EQ(fns_->remove(name.c_str(), 0), kStreamNotFound);
  EXPECT_EQ(RamDiskRemoveFile(name.c_str()), kStreamNotFound);
  EXPECT_EQ(RamDiskGetFile(name.c_str(), nullptr, 0), kStreamNotFound);
}

TEST_F(RamDisk, NamesAreComparedByteForByte) {
  std::string name = Put("Case.bin", "x");
  std::string other = name;
  // "Case.bin" has 8 characters, so size() - 8 is the position of its capital C.
  other.replace(other.size() - 8, 1, "c");
  EXPECT_EQ(Open(other, kModeRead), kStreamOpenFailed);
  std::string backslashed = name;
  // Positions 4 and 5 are the two slashes after "mem:"; they become two backslashes.
  backslashed.replace(4, 2, "\\\\");
  EXPECT_EQ(Open(backslashed, kModeRead), kStreamOpenFailed) << "the driver, not the disk, rewrites the slashes";
}

// Both modes are opened on one file in this order, the first still held when the second is tried.
struct SharingCase {
  int32_t firstMode, secondMode;
  bool secondOpens;
};

// WithParamInterface is used because TestWithParam derives from Test itself, which would give the
// class a second Test base beside RamDisk's.
class RamDiskSharing : public RamDisk, public ::testing::WithParamInterface<SharingCase> {};

TEST_P(RamDiskSharing, ASecondOpenIsRefusedWhereWindowsRefusesIt) {
  std::string name = Put("shared.bin", "data");
  ASSERT_GT(Open(name, GetParam().firstMode), 0);
  int32_t second = Open(name, GetParam().secondMode);
  if (GetParam().secondOpens)
    EXPECT_GT(second, 0);
  else
    EXPECT_EQ(second, kStreamOpenFailed);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, RamDiskSharing,
    ::testing::Values(SharingCase{kModeReadWrite, kModeReadWrite, true},   // both share everything
                      SharingCase{kModeRead | kShareNone, kModeRead, false},  // the first denies reading
                      SharingCase{kModeRead, kModeRead | kShareNone, false},  // the second denies what the first holds
                      SharingCase{kModeRead | kShareReadOnly, kModeRead, true},
                      // Write access waits for the first write: until then a
                      // stream asked for with it holds reading only.
                      SharingCase{kModeRead | kShareReadOnly, kModeReadWrite, true},
                      SharingCase{kModeRead | kShareReadOnly, kModeRead | kShareReadOnly, true},
                      SharingCase{kModeWrite, kModeRead | kShareReadOnly, true},
                      SharingCase{kModeRead | kShareWriteOnly, kModeWrite, false},  // the writer reads, denied
                      SharingCase{kModeRead | kShareWriteOnly, kModeRead, false},  // reading is denied
                      SharingCase{kModeRead | 0x40, kModeReadWrite, true}));    // other share values share all

// A host's put never replaces a file that a stream has open, whatever its
// sharing: the stream would go on over the new contents.
TEST_F(RamDisk, ACreateReplacesAFileOnlyWhereItsStreamsShareReadingAndWritingAndAPutNeverWhileOpen) {
  std::string name = Put("busy.bin", "contents");
  int32_t reader = Open(name, kModeRead | kShareReadOnly);
  ASSERT_GT(reader, 0);
  EXPECT_EQ(Create(name), kStreamCreateFailed);
  EXPECT_EQ(RamDiskPutFile(name.c_str(), "new", 3), kStreamCreateFailed);
  EXPECT_EQ(Contents(name), "contents");
  EXPECT_EQ(Close(reader), 0);

  int32_t sharing = Open(name, kModeRead);
  ASSERT_GT(sharing, 0);
  EXPECT_EQ(RamDiskPutFile(name.c_str(), "new", 3), kStreamCreateFailed);
#if defined(_WIN32)
  EXPECT_EQ(platform::LastError(), platform::kErrorSharingViolation);
#endif
  EXPECT_EQ(Contents(name), "contents");
  int32_t created = Create(name);
  EXPECT_GT(created, 0);
  char buffer[4];
  EXPECT_EQ(fns_->read(sharing, buffer, 4), 0) << "the file was emptied under the open stream";
  EXPECT_EQ(RamDiskPutFile(name.c_str(), "new", 3), kStreamCreateFailed) << "the create's stream has it open";
  EXPECT_EQ(Close(created), 0);
  EXPECT_EQ(Close(sharing), 0);
  EXPECT_EQ(RamDiskPutFile(name.c_str(), "new", 3), 0);
  EXPECT_EQ(Contents(name), "new");
}

// As the file functions open a file asked for with write access for reading
// and reopen it at the first write with the access asked for.
TEST_F(RamDisk, StreamsTakeTheAccessTheyAskedForAtTheFirstWrite) {
  std::string name = Put("access.bin", "abc");
  int32_t reader = Open(name, kModeRead);
  int32_t writer = Open(name, kModeWrite);
  ASSERT_GT(reader, 0);
  ASSERT_GT(writer, 0);
  EXPECT_EQ(fns_->write(reader, "z", 1), kStreamAccessDenied);
  char byte = 0;
  EXPECT_EQ(fns_->read(writer, &byte, 1), 1) << "reading until the first write";
  EXPECT_EQ(byte, 'a');
  EXPECT_EQ(fns_->write(writer, "Z", 1), 0);
  EXPECT_EQ(fns_->read(writer, &byte, 1), kStreamAccessDenied) << "writing only from then on";
  EXPECT_EQ(fns_->read(reader, &byte, 1), 1);
  EXPECT_EQ(byte, 'a');
  EXPECT_EQ(fns_->read(reader, &byte, 1), 1);
  EXPECT_EQ(byte, 'Z');

  // A first write that other streams' sharing refuses leaves its stream reading.
  int32_t denying = Open(name, kModeRead | kShareReadOnly);
  ASSERT_EQ(denying, kStreamOpenFailed) << "the writer writes now";
  int32_t other = Open(Put("denied.bin", "abc"), kModeReadWrite);
  ASSERT_GT(other, 0);
  ASSERT_GT(Open(names_.back(), kModeRead | kShareReadOnly), 0);
  EXPECT_EQ(fns_->write(other, "x", 1), kStreamWriteFailed);
#if defined(_WIN32)
  EXPECT_EQ(platform::LastError(), platform::kErrorSharingViolation);
#endif
  EXPECT_EQ(fns_->write(other, "x", 1), kStreamAccessDenied);
  EXPECT_EQ(fns_->read(other, &byte, 1), 1);
}

TEST_F(RamDisk, AReadOnlyFileIsNeverWrittenReplacedOrRemovedThroughStreamsButTheHostTakesItOut) {
  std::string name = Name("readonly.bin");
  int32_t created = Create(name, kCreateReadOnly);
  ASSERT_GT(created, 0);
  EXPECT_EQ(fns_->write(created, "x", 1), kStreamAccessDenied) << "a read-only create holds reading only";
  EXPECT_EQ(Close(created), 0);

  int32_t h = Open(name, kModeReadWrite);
  ASSERT_GT(h, 0) << "opened for reading, as the file functions open it";
  EXPECT_EQ(fns_->write(h, "x", 1), kStreamWriteFailed) << "the first write cannot take write access";
  EXPECT_EQ(fns_->write(h, "x", 1), kStreamAccessDenied);
  char byte;
  EXPECT_EQ(fns_->read(h, &byte, 1), 0);

  EXPECT_EQ(Create(name), kStreamAccessDenied);
  EXPECT_EQ(RamDiskPutFile(name.c_str(), "x", 1), kStreamCreateFailed) << "it is open";
  EXPECT_EQ(RamDiskRemoveFile(name.c_str()), kStreamDeleteFailed) << "it is open";
  EXPECT_EQ(Close(h), 0);
  EXPECT_EQ(RamDiskPutFile(name.c_str(), "x", 1), kStreamAccessDenied);
  EXPECT_EQ(fns_->remove(name.c_str(), 0), kStreamAccessDenied);
  EXPECT_EQ(Contents(name), "");

  // The host, who owns the disk, can take it out and put another in its place.
  EXPECT_EQ(RamDiskRemoveFile(name.c_str()), 0);
  EXPECT_EQ(RamDiskGetFile(name.c_str(), nullptr, 0), kStreamNotFound);
  EXPECT_EQ(RamDiskPutFile(name.c_str(), "new", 3), 0);
  EXPECT_EQ(Contents(name), "new");
  int32_t writer = Open(name, kModeReadWrite);
  EXPECT_EQ(fns_->write(writer, "N", 1), 0) << "the new file is not read-only";
}

TEST_F(RamDisk, AnOpenFileIsNotRemoved) {
  std::string name = Put("open.bin", "x");
  int32_t h = Open(name, kModeRead);
  ASSERT_GT(h, 0);
  // The reader shares reading and writing, yet its open stream is enough to block removal by
  // either route.
  EXPECT_EQ(fns_->remove(name.c_str(), 0), kStreamDeleteFailed);
  EXPECT_EQ(RamDiskRemoveFile(name.c_str()), kStreamDeleteFailed);
  EXPECT_EQ(Close(h), 0);
  EXPECT_EQ(fns_->remove(name.c_str(), 0), 0);
  EXPECT_EQ(Open(name, kModeRead), kStreamOpenFailed);
}

TEST_F(RamDisk, SeeksMoveFromEachOriginAndAWriteBeyondTheEndFillsTheGapWithZeros) {
  std::string name = Put("seek.bin", "0123456789");
  int32_t h = Open(name, kModeReadWrite);
  ASSERT_GT(h, 0);
  // Origin 0 counts from the start, 1 from the position and 2 from the end: 4, then 4 + 2 = 6,
  // then 10 - 3 = 7.
  EXPECT_EQ(fns_->seek(h, 4, 0), 4);
  EXPECT_EQ(fns_->seek(h, 2, 1), 6);
  EXPECT_EQ(fns_->seek(h, -3, 2), 7);
  char three[3];
  EXPECT_EQ(fns_->read(h, three, 3), 3);
  EXPECT_EQ(std::string(three, 3), "789");
  EXPECT_EQ(fns_->read(h, three, 3), 0) << "0 at the end";

  EXPECT_EQ(fns_->seek(h, -1, 0), kStreamSeekFailed);
  // Moving by 0 from the current position reports it: 10, where the last read ended.
  EXPECT_EQ(fns_->seek(h, 0, 1), 10) << "a refused seek leaves the position";
  EXPECT_EQ(fns_->seek(h, 0, 3), kStreamInvalidParameter) << "no such origin";
  EXPECT_EQ(fns_->seek(h, INT32_MAX, 1), kStreamSeekFailed) << "positions stay below 2 GiB";

  // Going past the end is allowed: 10 + 2 = 12. The write then puts "!" at 12, making 13 bytes
  // with zeros at 10 and 11.
  EXPECT_EQ(fns_->seek(h, 2, 2), 12);
  EXPECT_EQ(fns_->write(h, "!", 1), 0);
  EXPECT_EQ(Contents(name), std::string("0123456789\0\0!", 13));
}

TEST_F(RamDisk, HandlesAndArgumentsThatNameNothingAreRefused) {
  EXPECT_EQ(fns_->close(0), 0);
  EXPECT_EQ(fns_->close(12345678), kStreamInvalidHandle);
  std::string name = Put("h.bin", "abc");
  int32_t h = Open(name, kModeReadWrite);
  ASSERT_GT(h, 0);
  char byte;
  EXPECT_EQ(fns_->read(h, nullptr, 1), kStreamInvalidParameter);
  EXPECT_EQ(fns_->read(h, &byte, -1), kStreamInvalidParameter);
  EXPECT_EQ(fns_->write(h, nullptr, 1), kStreamInvalidParameter);
  // From here on h is stale. The later close goes through fns_ directly, since the fixture has
  // already forgotten the handle.
  EXPECT_EQ(Close(h), 0);
  EXPECT_EQ(fns_->read(h, &byte, 1), kStreamInvalidHandle) << "a closed handle stays stale";
  EXPECT_EQ(fns_->write(h, "x", 1), kStreamInvalidHandle);
  EXPECT_EQ(fns_->seek(h, 0, 0), kStreamInvalidHandle);
  EXPECT_EQ(fns_->close(h), kStreamInvalidHandle);

  // Open reports a null or empty name as a failed open, whereas create and the host's put call a
  // null name an invalid parameter.
  EXPECT_EQ(fns_->open(nullptr, 0, 0, 0, 0), kStreamOpenFailed);
  EXPECT_EQ(fns_->open("", 0, 0, 0, 0), kStreamOpenFailed);
  EXPECT_EQ(fns_->create(nullptr, 0, 0, 0, 0), kStreamInvalidParameter);
  EXPECT_EQ(RamDiskPutFile(nullptr, "x", 1), kStreamInvalidParameter);
  EXPECT_EQ(RamDiskPutFile(Name("p.bin").c_str(), nullptr, 1), kStreamInvalidParameter);
  // A null buffer is only good with size 0, as a question for the size.
  EXPECT_EQ(RamDiskGetFile(name.c_str(), nullptr, 1), kStreamInvalidParameter);
  // At 1106 characters the name is refused. It is not registered for removal because no file comes
  // of it.
  std::string tooLong = "mem://" + std::string(1100, 'n');
  EXPECT_EQ(RamDiskPutFile(tooLong.c_str(), "x", 1), kStreamInvalidParameter);
}

TEST_F(RamDisk, AnEmptyFileCanBePutAndTakenOut) {
  std::string name = Name("empty.bin");
  EXPECT_EQ(RamDiskPutFile(name.c_str(), nullptr, 0), 0);
  EXPECT_EQ(RamDiskGetFile(name.c_str(), nullptr, 0), 0);
  int32_t h = Open(name, kModeRead);
  ASSERT_GT(h, 0);
  EXPECT_EQ(ReadAll(h), "");
}

// Streams of several threads on files of their own and on one shared file,
// and a host taking the shared file out meanwhile: every byte lands where its
// stream put it.
TEST_F(RamDisk, StreamsOfSeveralThreadsAndTheHostsCallsMeetSafely) {
  constexpr int kThreads = 8;
  constexpr int kRounds = 400;
  std::string shared = Name("shared.bin");
  // Eight slots of 4 bytes, one per thread; thread 2 writes only bytes 8 to 11.
  ASSERT_EQ(RamDiskPutFile(shared.c_str(), std::string(kThreads * 4, '.').data(), kThreads * 4), 0);
  std::vector<std::string> own;
  // All names are made before the threads start, because Name appends to a vector that has no
  // lock. The threads call fns_ directly for the same reason: Open and Create would append to
  // handles_.
  for (int t = 0; t < kThreads; ++t) own.push_back(Name("own" + std::to_string(t) + ".bin"));

  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // t is copied because the loop goes on changing it; the captured references stay good because
    // the threads are joined before the case ends.
    threads.emplace_back([&, t] {
      int32_t mine = fns_->create(own[static_cast<size_t>(t)].c_str(), 0, 0, 0, 0);
      int32_t common = fns_->open(shared.c_str(), 0, 0, 0, kModeReadWrite);
      for (int round = 0; round < kRounds; ++round) {
        // In round 13 thread 2 writes "c3-|", so a stray word shows which thread and round it came
        // from.
        const char word[4] = {static_cast<char>('a' + t), static_cast<char>('0' + round % 10), '-', '|'};
        fns_->write(mine, word, 4);
        // Each write moves the position on by 4, so the stream must return to its slot every
        // round.
        fns_->seek(common, t * 4, 0);
        fns_->write(common, word, 4);
      }
      fns_->close(common);
      fns_->close(mine);
    });
  }
  threads.emplace_back([&] {
    // Every shared write stays inside the 32 bytes, so the size must never be seen to change.
    for (int round = 0; round < kRounds; ++round) EXPECT_EQ(RamDiskGetFile(shared.c_str(), nullptr, 0), kThreads * 4);
  });
  for (std::thread& thread : threads) thread.join();

  std::string last = Contents(shared);
  for (int t = 0; t < kThreads; ++t) {
    std::string expected;
    for (int round = 0; round < kRounds; ++round)
      expected += std::string{static_cast<char>('a' + t), static_cast<char>('0' + round % 10), '-', '|'};
    EXPECT_EQ(Contents(own[static_cast<size_t>(t)]), expected);
    // The last round is 399, so thread 2's slot must end as "c9-|".
    EXPECT_EQ(last.substr(static_cast<size_t>(t) * 4, 4), expected.substr(expected.size() - 4));
  }
}

}  // namespace
