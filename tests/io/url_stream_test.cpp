// URL streams against the fake internet library, which logs every call: the
// offline-first open, the fetch into the cache through a session of its own
// and its closing on every way out, reads, positioning, the emulated seek of
// ftp: streams, the base URL, writes refused, and the bounds of reading to
// the end.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "io/internet_library.h"
#include "io/read_bounds.h"
#include "io/stream_functions.h"
#include "platform/low_memory.h"
#include "support/error_codes.h"
#include "tests/common/planted_file.h"
#include "tests/common/test_support.h"
#include "tests/io/fake_internet/fake_internet_session.h"

namespace {

using testing_support::FakeInternet;
using testing_support::NoInternetLibrary;
using testing_support::PlantedFile;
using testing_support::ScratchFile;
using testing_support::WriteFileBytes;
using Log = std::vector<std::string>;
// The base URL's text at an address that the 32-bit base argument carries.
using BaseUrl = platform::LowMemoryText;

// The last argument of StreamOpen. One test below passes 2 instead, to get a file that it can also
// write.
constexpr int32_t kModeRead = 0;
const std::string kUrl = "http://example.test/dir/x.png";
const std::string kFtpUrl = "ftp://example.test/dir/x.png";

// The pattern repeats after 251 bytes, a length that divides neither 8192 nor 32000. A piece read
// twice, left out or taken from the wrong offset therefore shows up in a comparison: byte 8192
// differs from byte 0, since 8192 leaves 160 when divided by 251.
std::vector<uint8_t> Bytes(size_t count) {
  std::vector<uint8_t> bytes(count);
  for (size_t i = 0; i < count; ++i) bytes[i] = static_cast<uint8_t>((i * 7 + 3) % 251);
  return bytes;
}

// S1, U2: handles as the fake names them.
std::string Handle(char kind, int number) {
  // Sessions and URLs share one count, and a failed open takes no number. A fetch thus runs S1,
  // S2, U3 and then U4 for the second offline open; numbers of closed handles are not used again.
  std::string name(1, kind);
  name += std::to_string(number);
  return name;
}

// The flags go in as the fake prints them, so OpenOffline(1) is the line "InternetOpenA(QelFile,
// 0, null, null, offline) = S1". Expected logs are compared as whole strings, so a changed
// argument fails a test just as a changed order does.
std::string OpenSession(const char* flags, int session) {
  return std::string("InternetOpenA(QelFile, 0, null, null, ") + flags + ") = " + Handle('S', session);
}
std::string OpenOffline(int session) { return OpenSession("offline", session); }
std::string OpenOnline(int session) { return OpenSession("0", session); }
// A handle of 0 stands for an open that failed, which the fake logs as null.
std::string OpenUrl(int session, const std::string& url, int handle) {
  return "InternetOpenUrlA(" + Handle('S', session) + ", " + url + ", null, 0, 0, 0) = " +
         (handle ? Handle('U', handle) : std::string("null"));
}
// Only for reads that succeed: got may be smaller than count, and 0 marks the end. A failed read
// ends in "failed" and is spelled out where it is expected.
std::string Read(int handle, uint32_t count, uint32_t got) {
  return "InternetReadFile(" + Handle('U', handle) + ", " + std::to_string(count) + ") = " + std::to_string(got);
}
// With no base, the name is combined with the empty text first.
std::string Combined(const std::string& url) { return "InternetCombineUrlA(, " + url + ", 1023, 0) = " + url; }
std::string CloseUrl(int handle) { return "InternetCloseHandle(" + Handle('U', handle) + ") = ok"; }
std::string CloseSession(int session) { return "InternetCloseHandle(" + Handle('S', session) + ") = ok"; }

// Sets an environment variable for the life of the object.
class ScopedSetting {
 public:
  ScopedSetting(const char* name, const char* value) : name_(name) { testing_support::SetEnvironment(name, value); }
  // The value found at construction is not put back, so two objects for the same name must not be
  // nested: the end of the inner one would also end the outer one's setting.
  ~ScopedSetting() { testing_support::SetEnvironment(name_, ""); }

 private:
  // Kept as a pointer, so the name must outlive the object.
  const char* name_;
};

// A failed read and the end of the stream both give an empty vector. Tests that must tell -1 from
// 0 call StreamRead themselves. A negative count must not be passed, as it would become a huge
// buffer size.
std::vector<uint8_t> ReadSome(int32_t handle, int32_t count) {
  std::vector<uint8_t> buffer(static_cast<size_t>(count));
  int32_t got = StreamRead(handle, buffer.data(), count);
  buffer.resize(got > 0 ? static_cast<size_t>(got) : 0);
  return buffer;
}

// Nothing is checked here: from + count must not exceed the size of bytes. Slice(bytes, 100, 50)
// gives bytes 100 to 149.
std::vector<uint8_t> Slice(const std::vector<uint8_t>& bytes, size_t from, size_t count) {
  return std::vector<uint8_t>(bytes.begin() + static_cast<ptrdiff_t>(from),
                              bytes.begin() + static_cast<ptrdiff_t>(from + count));
}

class UrlStream : public ::testing::Test {
 protected:
  // A fatal failure in SetUp keeps the test body from running, so no test goes on without the
  // fake.
  void SetUp() override { ASSERT_TRUE(internet.loaded()) << "the fake internet library is not beside the test"; }

  // Answers a handle above 0 or an error code. A base of 0 means that there is no base URL.
  int32_t Open(const std::string& name, int32_t base = 0) { return StreamOpen(name.c_str(), 0, 0, base, kModeRead); }

  // GoogleTest builds a new fixture for each test, and the expected logs rely on that: they start
  // from S1 with nothing served yet.
  FakeInternet internet;
};

TEST_F(UrlStream, CachedUrlOpensOfflineAndNothingElse) {
  const std::vector<uint8_t> bytes = Bytes(300);
  internet.serve(kUrl, bytes, kFakeCached);
  int32_t h = Open(kUrl);
  ASSERT_GT(h, 0);
  // takeLog also empties the log, so every later check sees only the calls made since this one.
  EXPECT_EQ(internet.takeLog(), (Log{Combined(kUrl), OpenOffline(1), OpenUrl(1, kUrl, 2)}));
  EXPECT_EQ(ReadSome(h, 1000), bytes);
  EXPECT_EQ(ReadSome(h, 1000).size(), 0u) << "0 at the end";
  // One StreamRead makes one library read with the caller's own count. A short answer, here 300 of
  // 1000, goes back as it is and is not topped up by another read.
  EXPECT_EQ(internet.takeLog(), (Log{Read(2, 1000, 300), Read(2, 1000, 0)}));
  EXPECT_EQ(StreamClose(h), 0);
  // The URL is closed before the session it was opened on.
  EXPECT_EQ(internet.takeLog(), (Log{CloseUrl(2), CloseSession(1)}));
  EXPECT_EQ(internet.openHandles(), 0);
  EXPECT_EQ(FakeInternet::loads(), 1);
}

TEST_F(UrlStream, UncachedUrlIsFetchedOnASecondSessionAndOpenedOfflineAgain) {
  const std::vector<uint8_t> bytes = Bytes(70000);
  internet.serve(kUrl, bytes);
  int32_t h = Open(kUrl);
  ASSERT_GT(h, 0);
  // The offline open on S1 finds nothing, so S2 goes online and reads the resource to its end:
  // 32000 + 32000 + 6000 = 70000, then a read of 0. These bytes are not handed to the caller;
  // reading them fills the cache. Only after U3 and S2 are closed does S1, kept open all along,
  // open the URL again, and that handle serves the stream.
  EXPECT_EQ(internet.takeLog(),
            (Log{Combined(kUrl), OpenOffline(1), OpenUrl(1, kUrl, 0), OpenOnline(2), OpenUrl(2, kUrl, 3),
                 Read(3, 32000, 32000), Read(3, 32000, 32000), Read(3, 32000, 6000), Read(3, 32000, 0), CloseUrl(3),
                 CloseSession(2), OpenUrl(1, kUrl, 4)}));
  EXPECT_TRUE(internet.isCached(kUrl));
  EXPECT_EQ(internet.openHandles(), 2) << "the first session and its URL";
  EXPECT_EQ(ReadSome(h, 70000), bytes);
  EXPECT_EQ(StreamClose(h), 0);
  EXPECT_EQ(internet.openHandles(), 0);
}

// What is left to open as a file after the URL failed is opened as a file:
// here there is none, so the open fails, and no handle stays open.
struct FetchFailure {
  const char* what;
  // Null where the behaviour of the served resource is enough to make the fetch fail.
  const char* failingEntry;
  // Which call of failingEntry fails, counted from 1 starting at failCall. For InternetOpenA, 2 is
  // the online session, as the offline one comes first.
  uint32_t nth;
  uint32_t behaviour;
  Log expected;
};

TEST_F(UrlStream, TheSecondSessionIsClosedOnEveryWayOut) {
  // The cases differ in what follows the failure. If no online URL was ever opened, S1 is closed
  // without another try. If a read fails after the URL was opened, the offline open is still tried
  // once more, and it fails because the cache never received the whole resource.
  const FetchFailure cases[] = {
      {"the URL cannot be opened online", nullptr, 0, kFakeUnreachable,
       {Combined(kUrl), OpenOffline(1), OpenUrl(1, kUrl, 0), OpenOnline(2), OpenUrl(2, kUrl, 0), CloseSession(2),
        CloseSession(1)}},
      {"the online session cannot be opened", "InternetOpenA", 2, 0,
       {Combined(kUrl), OpenOffline(1), OpenUrl(1, kUrl, 0), "InternetOpenA(QelFile, 0, null, null, 0) = null",
        CloseSession(1)}},
      {"a read fails halfway", "InternetReadFile", 2, 0,
       {Combined(kUrl), OpenOffline(1), OpenUrl(1, kUrl, 0), OpenOnline(2), OpenUrl(2, kUrl, 3), Read(3, 32000, 32000),
        "InternetReadFile(U3, 32000) = failed", CloseUrl(3), CloseSession(2), OpenUrl(1, kUrl, 0), CloseSession(1)}},
  };
  for (const FetchFailure& c : cases) {
    SCOPED_TRACE(c.what);
    // Clears the log and starts the handle numbers again, since every expected log begins with S1.
    internet.reset();
    internet.serve(kUrl, Bytes(40000), c.behaviour);
    if (c.failingEntry) internet.failCall(c.failingEntry, c.nth);
    EXPECT_EQ(Open(kUrl), kStreamOpenFailed);
    EXPECT_EQ(internet.takeLog(), c.expected);
    EXPECT_EQ(internet.openHandles(), 0);
    // In the last case 32000 of 40000 bytes had arrived; a part must not pass for the whole
    // resource.
    EXPECT_FALSE(internet.isCached(kUrl));
  }
}

TEST_F(UrlStream, AnEndlessResourceIsCutAtTheSizeBoundAndTheOpenFails) {
  ScopedSetting bytes(kUrlMaxBytesSetting, "100000");
  internet.serve(kUrl, Bytes(1000), kFakeEndless);
  EXPECT_EQ(Open(kUrl), kStreamOpenFailed);
  const Log log = internet.takeLog();
  // The iterators three back from the end below need at least three entries, so a shorter log has
  // to stop the test here.
  ASSERT_GE(log.size(), 3u);
  // Five calls come before the reads: the combination, the offline session, its failed URL, the
  // online session and its URL. Three reads make 96000 bytes, still within the bound; the fourth
  // makes 128000 and ends the fetch. Three closes follow.
  EXPECT_EQ(log.size(), 5 + 4 + 3u) << "four pieces of 32000 pass 100000 bytes";
  EXPECT_EQ(Log(log.end() - 3, log.end()), (Log{CloseUrl(3), CloseSession(2), CloseSession(1)}))
      << "the bound ends the open: no second offline open, no file";
  EXPECT_EQ(internet.openHandles(), 0);
}

TEST_F(UrlStream, AResourceOfExactlyTheSizeBoundStillOpens) {
  // The bound itself is still allowed. Two reads of 32000 reach 64000 and the third answers 0, so
  // the resource opens. With 64001 bytes the third read brings one byte more, and the open fails.
  ScopedSetting bytes(kUrlMaxBytesSetting, "64000");
  internet.serve(kUrl, Bytes(64000));
  int32_t h = Open(kUrl);
  EXPECT_GT(h, 0);
  StreamClose(h);
  internet.serve("http://example.test/one-more.png", Bytes(64001));
  EXPECT_EQ(Open("http://example.test/one-more.png"), kStreamOpenFailed);
  EXPECT_EQ(internet.openHandles(), 0);
}

TEST_F(UrlStream, ATricklingResourceIsCutAtTheTimeBound) {
  ScopedSetting seconds(kUrlMaxSecondsSetting, "1");
  internet.serve(kUrl, Bytes(100), kFakeEndless, 50);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(Open(kUrl), kStreamOpenFailed);
  // Only the lower limit is checked: it shows that nothing else ended the open early, and a slow
  // machine cannot make the test fail.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
  EXPECT_EQ(internet.openHandles(), 0);
}

TEST(ReadToEndBound, SettingsThatAreNoWholeNumberAboveZeroLeaveTheDefault) {
  struct Case {
    const char* value;
    // The largest byte count that the bound must still accept.
    uint64_t allowed;
  };
  // The whole text must be a number, so "12k" and " 7" leave the default. Values too large are cut
  // to INT32_MAX and do not wrap: 4294967296 is 2 to the 32nd and would be 0 in 32 bits, and the
  // twenty nines do not fit even in 64 bits.
  const Case cases[] = {
      {"12345", 12345},     {"0", kDefaultUrlMaxBytes},  {"-5", kDefaultUrlMaxBytes}, {"12k", kDefaultUrlMaxBytes},
      {"", kDefaultUrlMaxBytes}, {" 7", kDefaultUrlMaxBytes}, {"99999999999999999999", INT32_MAX},
      {"4294967296", INT32_MAX},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    ScopedSetting setting(kUrlMaxBytesSetting, c.value);
    ReadToEndBound bound;
    // The two checks together pin the exact edge: for "12345", 12345 bytes pass and 12346 do not.
    EXPECT_TRUE(bound.allows(c.allowed));
    EXPECT_FALSE(bound.allows(c.allowed + 1));
  }
}

TEST_F(UrlStream, FtpSeekToTheEndThenTo0ThenTo100ReadsTheResourceOnceReopensAndReads100Bytes) {
  const std::vector<uint8_t> bytes = Bytes(20000);
  internet.serve(kFtpUrl, bytes, kFakeCached);
  int32_t h = Open(kFtpUrl);
  ASSERT_GT(h, 0);
  internet.takeLog();
  EXPECT_EQ(StreamSeek(h, 0, 2), 20000);
  EXPECT_EQ(StreamSeek(h, 0, 0), 0);
  EXPECT_EQ(StreamSeek(h, 100, 0), 100);
  // The log covers all three seeks. Finding the size reads 8192 + 8192 + 3616 = 20000 bytes and
  // stops at the short piece, without a further read of 0. An ftp: URL cannot go back, so it is
  // closed and opened again on the same session, and the 100 bytes up to the target are read and
  // dropped.
  EXPECT_EQ(internet.takeLog(), (Log{Read(2, 8192, 8192), Read(2, 8192, 8192), Read(2, 8192, 3616), CloseUrl(2),
                                     OpenUrl(1, kFtpUrl, 3), Read(3, 100, 100)}));
  EXPECT_EQ(ReadSome(h, 50), Slice(bytes, 100, 50));
  EXPECT_EQ(StreamSeek(h, 0, 1), 150) << "reads move the position";
  StreamClose(h);
}

struct Move {
  const char* what;
  int32_t offset, origin;
  // The position that the seek reaches, which may be short of the one asked for.
  int32_t answer;
  Log calls;  // after the stream is at 5000 with its size known
};

TEST_F(UrlStream, FtpMovesReadForwardAndReopenToGoBack) {
  const std::vector<uint8_t> bytes = Bytes(20000);
  // Each move starts at 5000 on U3, because the preparation read U2 to the end and reopened. Going
  // forward reads only the distance, in pieces of at most 8192: 15000 - 5000 = 8192 + 1808. Going
  // back reopens as U4 and reads from the start, so -10 from here costs 4990 bytes. Beyond the
  // end, the short piece of 6808 does not stop the move; the following 0 does, and the answer is
  // the 20000 reached.
  const Move moves[] = {
      {"to where it is", 5000, 0, 5000, {}},
      {"by nothing", 0, 1, 5000, {}},
      {"forward from the start", 15000, 0, 15000, {Read(3, 8192, 8192), Read(3, 1808, 1808)}},
      {"forward from here", 10, 1, 5010, {Read(3, 10, 10)}},
      {"back from here", -10, 1, 4990, {CloseUrl(3), OpenUrl(1, kFtpUrl, 4), Read(4, 4990, 4990)}},
      {"back from the end", -19990, 2, 10, {CloseUrl(3), OpenUrl(1, kFtpUrl, 4), Read(4, 10, 10)}},
      {"to the end, known", 0, 2, 20000, {Read(3, 8192, 8192), Read(3, 6808, 6808)}},
      {"beyond the end", 30000, 0, 20000, {Read(3, 8192, 8192), Read(3, 8192, 6808), Read(3, 8192, 0)}},
      {"an unknown origin counts from the start", 7000, 9, 7000, {Read(3, 2000, 2000)}},
  };
  for (const Move& move : moves) {
    SCOPED_TRACE(move.what);
    internet.reset();
    internet.serve(kFtpUrl, bytes, kFakeCached);
    int32_t h = Open(kFtpUrl);
    ASSERT_GT(h, 0);
    // This makes the size known and uses up U2; the next seek goes back and leaves the stream on
    // U3, the handle that the expected calls name.
    ASSERT_EQ(StreamSeek(h, 0, 2), 20000);
    ASSERT_EQ(StreamSeek(h, 5000, 0), 5000);
    internet.takeLog();
    EXPECT_EQ(StreamSeek(h, move.offset, move.origin), move.answer);
    EXPECT_EQ(internet.takeLog(), move.calls);
    // Reading on shows that the URL really stands where the answer says. At the end 20000 - 20000
    // leaves 0 bytes to compare, and the read must give none.
    EXPECT_EQ(ReadSome(h, 4), Slice(bytes, static_cast<size_t>(move.answer), std::min(4, 20000 - move.answer)));
    StreamClose(h);
  }
}

TEST_F(UrlStream, FtpMovesBeforeTheStartOrBeyondAPositionAreRefusedAndLeaveThePosition) {
  const std::vector<uint8_t> bytes = Bytes(20000);
  internet.serve(kFtpUrl, bytes, kFakeCached);
  struct Case {
    const char* what;
    // Whether a seek to the end has measured the resource before the refused move.
    bool sizeKnown;
    int32_t offset, origin;
  };
  // The targets lie just outside the range: 5000 - 5001 and 20000 - 20001 are both -1, and 5000 +
  // INT32_MAX is more than the 32-bit answer can hold. With the size unknown, the stream must
  // first find the end before it can refuse.
  const Case cases[] = {
      {"from the start", true, -1, 0},
      {"from here", true, -5001, 1},
      {"from the known end", true, -20001, 2},
      {"from the end still unknown", false, -20001, 2},
      {"from the end, far", false, INT32_MIN, 2},
      {"beyond what a position can answer", true, INT32_MAX, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int32_t h = Open(kFtpUrl);
    ASSERT_GT(h, 0);
    if (c.sizeKnown) {
      ASSERT_EQ(StreamSeek(h, 0, 2), 20000);
    }
    ASSERT_EQ(StreamSeek(h, 5000, 0), 5000);
    EXPECT_EQ(StreamSeek(h, c.offset, c.origin), kStreamSeekFailed);
    EXPECT_EQ(StreamSeek(h, 0, 1), 5000);
    // The position alone could be right while the URL stands elsewhere, for instance after the end
    // was looked for, so the bytes are compared too.
    EXPECT_EQ(ReadSome(h, 8), Slice(bytes, 5000, 8));
    EXPECT_EQ(StreamSeek(h, 0, 2), 20000) << "the stream still works";
    StreamClose(h);
  }
  EXPECT_EQ(internet.openHandles(), 0);
}

TEST_F(UrlStream, FtpSeekToTheEndOverTheBoundAnswersTheOpensCodeAndStaysPut) {
  ScopedSetting bytes(kUrlMaxBytesSetting, "50000");
  const std::vector<uint8_t> pattern = Bytes(1000);
  // Being cached, the resource opens without a fetch. Otherwise the size bound would already fail
  // the open, and the seek would never be reached.
  internet.serve(kFtpUrl, pattern, kFakeCached | kFakeEndless);
  int32_t h = Open(kFtpUrl);
  ASSERT_GT(h, 0);
  ASSERT_EQ(StreamSeek(h, 10, 0), 10);
  EXPECT_EQ(StreamSeek(h, 0, 2), kStreamOpenFailed);
  EXPECT_EQ(StreamSeek(h, 0, 1), 10);
  EXPECT_EQ(ReadSome(h, 5), Slice(pattern, 10, 5));
  StreamClose(h);
  EXPECT_EQ(internet.openHandles(), 0);
}

TEST_F(UrlStream, AFailedReopenLosesTheUrlAndLaterReadsFail) {
  internet.serve(kFtpUrl, Bytes(20000), kFakeCached);
  int32_t h = Open(kFtpUrl);
  ASSERT_GT(h, 0);
  ASSERT_EQ(StreamSeek(h, 100, 0), 100);
  // Set after the stream is open, so call 1 is the reopen that the seek back from 100 to 50 needs.
  internet.failCall("InternetOpenUrlA", 1);
  EXPECT_EQ(StreamSeek(h, 50, 0), 0) << "reopened, nothing read";
  uint8_t buffer[16];
  EXPECT_EQ(StreamRead(h, buffer, sizeof buffer), -1);
  EXPECT_EQ(StreamWrite(h, buffer, 1), kStreamAccessDenied) << "still a URL stream";
  EXPECT_EQ(StreamClose(h), 0);
  EXPECT_EQ(internet.openHandles(), 0);
}

TEST_F(UrlStream, HttpSeeksGoToInternetSetFilePointer) {
  internet.serve(kUrl, Bytes(1000), kFakeCached);
  int32_t h = Open(kUrl);
  ASSERT_GT(h, 0);
  internet.takeLog();
  struct Case {
    int32_t offset, origin, answer;
    const char* call;
  };
  // The order matters, since each seek starts where the last one left the pointer: -40 from 100
  // gives 60. An origin that is not known, here 5, is passed on as begin, and a failure of the
  // library comes back as -1.
  const Case cases[] = {
      {0, 2, 1000, "InternetSetFilePointer(U2, 0, null, end, 0) = 1000"},
      {100, 0, 100, "InternetSetFilePointer(U2, 100, null, begin, 0) = 100"},
      {-40, 1, 60, "InternetSetFilePointer(U2, -40, null, current, 0) = 60"},
      {7, 5, 7, "InternetSetFilePointer(U2, 7, null, begin, 0) = 7"},
      {-1, 0, -1, "InternetSetFilePointer(U2, -1, null, begin, 0) = failed"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(StreamSeek(h, c.offset, c.origin), c.answer);
    EXPECT_EQ(internet.takeLog(), Log{c.call});
  }
  StreamClose(h);
}

TEST_F(UrlStream, WritesAnswer4513AndChangeNothing) {
  const std::vector<uint8_t> bytes = Bytes(100);
  internet.serve(kUrl, bytes, kFakeCached);
  internet.serve(kFtpUrl, bytes, kFakeCached);
  for (const std::string& url : {kUrl, kFtpUrl}) {
    SCOPED_TRACE(url);
    int32_t h = Open(url);
    ASSERT_GT(h, 0);
    internet.takeLog();
    EXPECT_EQ(StreamWrite(h, "abc", 3), kStreamAccessDenied);
    // A null buffer and a negative count get the same answer as a proper write.
    EXPECT_EQ(StreamWrite(h, nullptr, -1), kStreamAccessDenied);
    EXPECT_EQ(internet.takeLog(), Log{});
    // All 100 bytes are still there to read, so the refused writes did not move the position
    // either.
    EXPECT_EQ(ReadSome(h, 200), bytes);
    StreamClose(h);
  }
}

TEST_F(UrlStream, UrlSchemesAreMatchedWithoutRegardToCase) {
  const std::vector<uint8_t> bytes = Bytes(50);
  for (const char* url : {"HTTP://example.test/a.png", "Https://example.test/a.png", "FTP://example.test/a.png",
                          "fTp://example.test/b.png"}) {
    SCOPED_TRACE(url);
    internet.reset();
    internet.serve(url, bytes, kFakeCached);
    int32_t h = Open(url);
    ASSERT_GT(h, 0);
    EXPECT_EQ(internet.takeLog(), (Log{Combined(url), OpenOffline(1), OpenUrl(1, url, 2)}));
    // ftp: in any case is sought by reading.
    const bool ftp = (url[0] | 0x20) == 'f';
    internet.takeLog();
    EXPECT_EQ(StreamSeek(h, 10, 0), 10);
    // With position 0, rfind can match only at the start of the line, so 0 means that the first
    // call logged is the expected one.
    EXPECT_EQ(internet.takeLog().front().rfind(ftp ? "InternetReadFile" : "InternetSetFilePointer", 0), 0u);
    StreamClose(h);
  }
}

TEST_F(UrlStream, ARelativeNameIsCombinedWithTheBaseUrl) {
  const std::vector<uint8_t> bytes = Bytes(64);
  internet.serve(kUrl, bytes, kFakeCached);
  BaseUrl base("http://example.test/dir/index.html");
  // Only the address travels in the 32-bit argument, so base has to live until the open returns.
  int32_t h = Open("x.png", base.address());
  ASSERT_GT(h, 0);
  EXPECT_EQ(internet.takeLog(),
            (Log{"InternetCombineUrlA(http://example.test/dir/index.html, x.png, 1023, 0) = " + kUrl, OpenOffline(1),
                 OpenUrl(1, kUrl, 2)}));
  EXPECT_EQ(ReadSome(h, 100), bytes);
  StreamClose(h);
}

TEST_F(UrlStream, ACombinationThatFailsLeavesTheNameAsPassed) {
  internet.serve(kUrl, Bytes(64), kFakeCached);
  BaseUrl base("http://other.test/");
  internet.failCall("InternetCombineUrlA", 1);
  int32_t h = Open(kUrl, base.address());
  // The open works because the name is already a full URL and needs no base.
  ASSERT_GT(h, 0);
  EXPECT_EQ(internet.takeLog(),
            (Log{"InternetCombineUrlA(http://other.test/, " + kUrl + ", 1023, 0) = failed", OpenOffline(1),
                 OpenUrl(1, kUrl, 2)}));
  StreamClose(h);
}

TEST_F(UrlStream, WithTheEmptyBaseAPathIsOpenedUnchangedWithoutTheLibrary) {
  const std::string path = ScratchFile("plain.png");
  WriteFileBytes(path, Bytes(10));
  BaseUrl empty("");
  // The two ways of having no base: no address at all, and the address of an empty text.
  for (int32_t base : {0, empty.address()}) {
    int32_t h = Open(path, base);
    ASSERT_GT(h, 0);
    EXPECT_EQ(ReadSome(h, 100), Bytes(10));
    StreamClose(h);
  }
  // The library is loaded on first need, and a plain path with nothing to combine it with does not
  // need it.
  EXPECT_EQ(FakeInternet::loads(), 0);
  EXPECT_EQ(internet.takeLog(), Log{});
}

TEST_F(UrlStream, WithTheEmptyBaseAUrlIsCombinedIntoItself) {
  internet.serve(kUrl, Bytes(10), kFakeCached);
  BaseUrl empty("");
  int32_t h = Open(kUrl, empty.address());
  ASSERT_GT(h, 0);
  EXPECT_EQ(internet.takeLog(),
            (Log{"InternetCombineUrlA(, " + kUrl + ", 1023, 0) = " + kUrl, OpenOffline(1), OpenUrl(1, kUrl, 2)}));
  StreamClose(h);
}

TEST_F(UrlStream, ABaseThatMakesNoUrlLeavesAFileWithoutTheLibrary) {
  // The fake leaves a name with a scheme as it is: file:// stays a file.
  const std::string path = ScratchFile("based.png");
  WriteFileBytes(path, Bytes(12));
  BaseUrl base("http://example.test/dir/");
  const std::string name = "file://" + path;
  // Mode 2 instead of kModeRead lets the write below succeed. A URL stream refuses every write, so
  // that success shows that a file was opened.
  int32_t h = StreamOpen(name.c_str(), 0, 0, base.address(), 2);
  ASSERT_GT(h, 0);
  EXPECT_EQ(ReadSome(h, 100), Bytes(12));
  EXPECT_EQ(StreamWrite(h, "x", 1), 0) << "a file, not a URL stream";
  StreamClose(h);
  // The library is asked for the combination and nothing more; no session is opened for a result
  // that is not a URL.
  EXPECT_EQ(internet.takeLog(), Log{"InternetCombineUrlA(http://example.test/dir/, " + name + ", 1023, 0) = " + name});
  EXPECT_EQ(internet.openHandles(), 0);
}

TEST_F(UrlStream, FileSchemeFollowedByAPathOpensThatFile) {
  const std::string path = ScratchFile("scheme.png");
  WriteFileBytes(path, Bytes(33));
  for (const char* prefix : {"file://", "FILE://", "File://"}) {
    SCOPED_TRACE(prefix);
    int32_t h = Open(std::string(prefix) + path);
    ASSERT_GT(h, 0);
    EXPECT_EQ(ReadSome(h, 100), Bytes(33));
    EXPECT_EQ(StreamSeek(h, 0, 2), 33);
    StreamClose(h);
  }
  // Without a base there is nothing to combine, so the scheme is taken off without loading the
  // library.
  EXPECT_EQ(FakeInternet::loads(), 0);
}

// Once a name is a URL (it has the scheme, or a base is given), whatever
// keeps the URL from being opened fails the open: no local file is read in
// its place, however its name could be read as a path.
TEST_F(UrlStream, AUrlThatCannotBeOpenedNeverReadsALocalFile) {
  PlantedFile asPath("http:/example.test/dir/x.png", Bytes(10));  // what Linux makes of kUrl as a relative path
  PlantedFile plain("planted.png", Bytes(10));
  PlantedFile underBase("images/planted.png", Bytes(10));
  if (!asPath.Planted()) std::cout << "the planted file of the URL's name cannot be made here\n";
  ASSERT_TRUE(plain.Planted() && underBase.Planted());
  BaseUrl noScheme("images/");
  BaseUrl tooLong("http://example.test/" + std::string(1010, 'd') + "/");
  BaseUrl http("http://example.test/dir/");
  struct Case {
    const char* what;
    std::string name;
    int32_t base;
    const char* failingEntry;
  };
  const Case cases[] = {
      {"a URL not served", kUrl, 0, nullptr},
      {"a URL whose offline session cannot be opened", kUrl, 0, "InternetOpenA"},
      {"a base without a scheme", "planted.png", noScheme.address(), nullptr},
      {"a combination too long for the name", "planted.png", tooLong.address(), nullptr},
      {"a combination that fails", "planted.png", http.address(), "InternetCombineUrlA"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    internet.reset();
    if (c.failingEntry) internet.failCall(c.failingEntry, 1);
    EXPECT_EQ(Open(c.name, c.base), kStreamOpenFailed);
    EXPECT_EQ(internet.openHandles(), 0);
  }
}

TEST_F(UrlStream, AUrlThatCannotBeOpenedClosesEverySession) {
  // Nothing served: the offline and the online open fail.
  EXPECT_EQ(Open(kUrl), kStreamOpenFailed);
  EXPECT_EQ(internet.takeLog(),
            (Log{Combined(kUrl), OpenOffline(1), OpenUrl(1, kUrl, 0), OpenOnline(2), OpenUrl(2, kUrl, 0),
                 CloseSession(2), CloseSession(1)}));
  EXPECT_EQ(internet.openHandles(), 0);
}

TEST_F(UrlStream, AUrlLongerThanTheRecordKeepsIsRefusedBeforeAnySession) {
  // 20 + 250 + 4 = 274 characters. The combination has room for them, with its limit of 1023, but
  // the stream record does not.
  const std::string url = "http://example.test/" + std::string(250, 'a') + ".png";
  internet.serve(url, Bytes(10), kFakeCached);
  EXPECT_EQ(Open(url), kStreamOpenFailed);
  EXPECT_EQ(internet.takeLog(), Log{Combined(url)});
  // The scheme, host and slash take 20 characters and ".png" takes 4, so 239 letters bring the
  // name to exactly 263, which must still fit.
  const std::string fits = "http://example.test/" + std::string(263 - 24, 'b') + ".png";
  ASSERT_EQ(fits.size(), 263u);
  internet.serve(fits, Bytes(10), kFakeCached);
  int32_t h = Open(fits);
  EXPECT_GT(h, 0);
  StreamClose(h);
}

TEST(UrlStreamLibrary, AFailedLoadIsNotTriedAgain) {
  NoInternetLibrary none;
  EXPECT_EQ(StreamOpen(kUrl.c_str(), 0, 0, 0, kModeRead), kStreamOpenFailed);
  EXPECT_EQ(NoInternetLibrary::tries(), 1);
  // The failure is remembered for the whole library, not for one URL. The opens below, one with
  // another scheme and one with a base, must fail without a second try at loading.
  EXPECT_TRUE(InternetLibraryFailed());
  BaseUrl base("http://example.test/");
  EXPECT_EQ(StreamOpen("ftp://example.test/x.png", 0, 0, 0, kModeRead), kStreamOpenFailed);
  // With no library the name cannot be combined, so it stays x.png and is looked for as a file.
  EXPECT_EQ(StreamOpen("x.png", 0, 0, base.address(), kModeRead), kStreamOpenFailed);
  EXPECT_EQ(NoInternetLibrary::tries(), 1);
}

// Without the library a URL, or a name with a base, is no local path either.
TEST(UrlStreamLibrary, WithoutTheLibraryAUrlNeverReadsALocalFile) {
  NoInternetLibrary none;
  const std::string path = ScratchFile("no-library-base.png");
  WriteFileBytes(path, Bytes(5));
  BaseUrl base("http://example.test/");
  EXPECT_EQ(StreamOpen(path.c_str(), 0, 0, base.address(), kModeRead), kStreamOpenFailed);
  PlantedFile asPath("http:/example.test/dir/x.png", Bytes(10));
  EXPECT_EQ(StreamOpen(kUrl.c_str(), 0, 0, 0, kModeRead), kStreamOpenFailed);
}

TEST(UrlStreamLibrary, WithoutTheLibraryAFileSchemeNameStillOpens) {
  NoInternetLibrary none;
  const std::string path = ScratchFile("no-library.png");
  WriteFileBytes(path, Bytes(5));
  BaseUrl base("http://example.test/");
  // The base calls for a combination that cannot be made. The name then stays as passed, and its
  // file: scheme is enough to open the path.
  int32_t h = StreamOpen(("file://" + path).c_str(), 0, 0, base.address(), kModeRead);
  ASSERT_GT(h, 0);
  EXPECT_EQ(ReadSome(h, 10), Bytes(5));
  StreamClose(h);
}

// This variant of the fake lacks InternetReadFile, InternetSetFilePointer and InternetCombineUrlA.
// The library still counts as loaded, and the driver has to manage without each of them.
class PartialLibrary : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(internet.loaded()); }
  FakeInternet internet{"fake_internet_partial"};
};

TEST_F(PartialLibrary, MissingReadAndSetFilePointerAnswerMinus1) {
  // Cached, so that the open succeeds without a fetch; only then can the read and the seek be
  // tried on an open stream.
  internet.serve(kUrl, Bytes(10), kFakeCached);
  int32_t h = StreamOpen(kUrl.c_str(), 0, 0, 0, kModeRead);
  ASSERT_GT(h, 0);
  uint8_t buffer[10];
  EXPECT_EQ(StreamRead(h, buffer, sizeof buffer), -1);
  EXPECT_EQ(StreamSeek(h, 0, 2), -1);
  EXPECT_EQ(StreamClose(h), 0);
  EXPECT_EQ(internet.openHandles(), 0);
}

// Without combination a base cannot make a URL of the name: the open fails
// rather than read the name as a local path; a file: name is still a file.
TEST_F(PartialLibrary, WithoutCombinationANameWithABaseIsRefused) {
  const std::string path = ScratchFile("uncombined.png");
  WriteFileBytes(path, Bytes(7));
  BaseUrl base("http://example.test/dir/");
  EXPECT_EQ(StreamOpen(path.c_str(), 0, 0, base.address(), kModeRead), kStreamOpenFailed);
  int32_t h = StreamOpen(("file://" + path).c_str(), 0, 0, base.address(), kModeRead);
  ASSERT_GT(h, 0);
  EXPECT_EQ(ReadSome(h, 10), Bytes(7));
  StreamClose(h);
  EXPECT_EQ(FakeInternet::loads(), 2);
  EXPECT_EQ(internet.takeLog(), Log{}) << "no session for a name that makes no URL";
}

TEST_F(PartialLibrary, WithoutReadsTheFetchCannotFillTheCache) {
  internet.serve(kUrl, Bytes(10));
  EXPECT_EQ(StreamOpen(kUrl.c_str(), 0, 0, 0, kModeRead), kStreamOpenFailed);
  // No combination is logged, as that entry is missing. The online URL opens as U3 but cannot be
  // read, so nothing reaches the cache and the second offline open fails like the first. Both
  // sessions are still closed.
  EXPECT_EQ(internet.takeLog(), (Log{OpenOffline(1), OpenUrl(1, kUrl, 0), OpenOnline(2), OpenUrl(2, kUrl, 3),
                                     CloseUrl(3), CloseSession(2), OpenUrl(1, kUrl, 0), CloseSession(1)}));
  EXPECT_EQ(internet.openHandles(), 0);
}

}  // namespace
