// The forwarding of the default stream functions to a stream driver library,
// against a stand-in library whose record is this test's: every function
// gets its arguments and the library's whole handle, the library's answers
// come back unchanged, and missing entries answer their codes without a call.
// This program sits in a folder of its own beside the stand-in, which the io
// module loads as it loads the RAM disk.

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "io/stream_drivers.h"
#include "io/stream_functions.h"
#include "io/stream_handles.h"
#include "io/stream_record.h"
#include "platform/last_error.h"
#include "platform/modules.h"
#include "support/error_codes.h"
#include "tests/io/stream_driver_variant.h"

namespace {

struct Call {
  std::string function;
  std::string text;  // the name, or the bytes written
  std::vector<int32_t> arguments;
};

// What the fakes below saw and what they answer: per function, the answer
// and the last error they leave (0: none set).
struct Script {
  std::vector<Call> calls;
  std::map<std::string, int32_t> answers;
  std::map<std::string, uint32_t> errors;

  // Records the call first and then answers. A function without a scripted answer gives 0, which
  // is success for a close or a write but no handle for an open. The last error is left alone
  // unless one is scripted, which the create failure cases depend on.
  int32_t Answer(Call call) {
    // Copied before the call is moved into the list, because its own string may be empty
    // afterwards.
    std::string function = call.function;
    calls.push_back(std::move(call));
    if (errors.count(function)) platform::SetLastError(errors[function]);
    return answers.count(function) ? answers[function] : 0;
  }
};
// Global because the fakes are plain function pointers with no argument that could carry a test
// object.
Script script;
// The record the stand-in answers; it outlives every case, as a library's record does.
IOFns scriptedRecord;

int32_t QEL_API FakeCreate(const char* name, int32_t a, int32_t b, int32_t c, int32_t flags) {
  return script.Answer({"create", name, {a, b, c, flags}});
}
int32_t QEL_API FakeDelete(const char* name, int32_t a) { return script.Answer({"delete", name, {a}}); }
int32_t QEL_API FakeOpen(const char* name, int32_t a, int32_t b, int32_t base, int32_t mode) {
  return script.Answer({"open", name, {a, b, base, mode}});
}
int32_t QEL_API FakeClose(int32_t handle) { return script.Answer({"close", "", {handle}}); }
int32_t QEL_API FakeWrite(int32_t handle, const void* bytes, int32_t count) {
  // The bytes are taken by count, not up to a NUL, so the log shows exactly the length that was
  // handed on.
  return script.Answer({"write", std::string(static_cast<const char*>(bytes), static_cast<size_t>(count)),
                        {handle, count}});
}
int32_t QEL_API FakeRead(int32_t handle, void* buffer, int32_t count) {
  // Fills the whole count whatever answer is scripted, so a test's buffer must hold as many bytes
  // as it asks for, even where the answer is to be 7 out of 10.
  std::memset(buffer, 'r', static_cast<size_t>(count));
  return script.Answer({"read", "", {handle, count}});
}
int32_t QEL_API FakeSeek(int32_t handle, int32_t offset, int32_t origin) {
  return script.Answer({"seek", "", {handle, offset, origin}});
}

// Gives each case an empty script and a complete record, and closes the streams the case left
// open, so that no handle or removed entry carries over to the next one.
class ScriptedDriver : public ::testing::Test {
 protected:
  void SetUp() override {
    script = Script();
    fns_ = MakeIOFns(FakeCreate, FakeDelete, FakeOpen, FakeClose, FakeWrite, FakeRead, FakeSeek);
    // The first classification loads the stand-in; from then on it answers
    // this case's record.
    char probe[] = "mem://";
    // Classifying a name may rewrite its slashes in place, so the probe is a writable array and
    // not a literal.
    ASSERT_EQ(ClassifyName(nullptr, probe), &Entry());
    ASSERT_NE(Entry().module.load(), nullptr) << "the stand-in library beside this program did not load";
    use_ = reinterpret_cast<ScriptedDriverUseFn>(platform::ModuleSymbol(Entry().module.load(), "ScriptedDriverUse"));
    ASSERT_NE(use_, nullptr);
    use_(&fns_);
  }
  void TearDown() override {
    // The script and the record are still in place here, so these closes go through the fakes. A
    // handle the case closed itself must have been taken off the list with Closed().
    for (int32_t handle : open_) StreamClose(handle);
  }

  static StreamDriver& Entry() { return StreamDrivers()[0]; }
  // Opens name on the stand-in, which answers driverHandle.
  int32_t OpenAnswering(int32_t driverHandle, const char* name = "mem://image.png") {
    // The answer stays scripted after this call, so a later plain StreamOpen in the same case gets
    // the same library handle.
    script.answers["open"] = driverHandle;
    int32_t handle = StreamOpen(name, 0, 0, 0, 0);
    if (handle > 0) open_.push_back(handle);
    return handle;
  }
  void Closed(int32_t handle) { std::erase(open_, handle); }

  // A reference, not a copy: the library keeps the address given to it, so the record must outlive
  // the fixture, and an entry changed through fns_ changes the record the library answers.
  IOFns& fns_ = scriptedRecord;
  ScriptedDriverUseFn use_ = nullptr;
  std::vector<int32_t> open_;
};

TEST_F(ScriptedDriver, OpenHandsOnTheClassifiedNameAndEveryArgumentAndKeepsTheCallersName) {
  script.answers["open"] = 5;
  // Unescaped, the name is mem:\\dir\image.png. The numbers include a negative one and some wider
  // than 16 bits, so an argument that was cut, swapped or dropped would show.
  int32_t handle = StreamOpen("mem:\\\\dir\\image.png", 11, -22, 0x33333333, 0x7FFF1234);
  ASSERT_GT(handle, 0);
  open_.push_back(handle);
  ASSERT_EQ(script.calls.size(), 1u);
  EXPECT_EQ(script.calls[0].function, "open");
  EXPECT_EQ(script.calls[0].text, "mem://dir\\image.png") << "only the run after the colon is rewritten";
  EXPECT_EQ(script.calls[0].arguments, (std::vector<int32_t>{11, -22, 0x33333333, 0x7FFF1234}));
  StreamRecord* record = FindStreamRecord(handle);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->driver, &Entry());
  EXPECT_EQ(record->driverHandle, 5);
  EXPECT_STREQ(record->name, "mem:\\\\dir\\image.png") << "an open keeps the name as the caller gave it";
}

TEST_F(ScriptedDriver, CreateHandsOnTheClassifiedNameAndEveryArgumentAndKeepsIt) {
  script.answers["create"] = 6;
  // The name mixes a slash and a backslash after the colon, and both must come out as slashes. The
  // flags 0x8001 would turn negative if they passed through a signed 16-bit value.
  int32_t handle = StreamCreate("mem:/\\out.png", -1, 2, 0x40000000, 0x8001);
  ASSERT_GT(handle, 0);
  open_.push_back(handle);
  ASSERT_EQ(script.calls.size(), 1u);
  EXPECT_EQ(script.calls[0].function, "create");
  EXPECT_EQ(script.calls[0].text, "mem://out.png");
  EXPECT_EQ(script.calls[0].arguments, (std::vector<int32_t>{-1, 2, 0x40000000, 0x8001}));
  EXPECT_STREQ(FindStreamRecord(handle)->name, "mem://out.png") << "a create keeps the classified name";
}

TEST_F(ScriptedDriver, DeleteHandsOnTheClassifiedNameAndAAndAnswersWhatTheLibraryAnswers) {
  // The scripted failure has to come back as it is, and so does the 0 after it. The different last
  // arguments, 77 and 78, show that each call hands on its own.
  script.answers["delete"] = kStreamDeleteFailed;
  EXPECT_EQ(StreamDelete("mem:\\\\gone.png", 77), kStreamDeleteFailed);
  script.answers["delete"] = 0;
  EXPECT_EQ(StreamDelete("mem://gone.png", 78), 0);
  ASSERT_EQ(script.calls.size(), 2u);
  EXPECT_EQ(script.calls[0].text, "mem://gone.png");
  EXPECT_EQ(script.calls[0].arguments, std::vector<int32_t>{77});
  EXPECT_EQ(script.calls[1].arguments, std::vector<int32_t>{78});
}

// Every call of a stream reaches the library with the handle it answered, all
// 32 bits of it: kept in 16 bits, 0x18000 would read as a failure and 0x12345
// as another stream's 0x2345.
class ScriptedDriverHandles : public ScriptedDriver, public ::testing::WithParamInterface<int32_t> {};

TEST_P(ScriptedDriverHandles, EveryCallOfTheStreamGetsTheLibrarysWholeHandle) {
  const int32_t driverHandle = GetParam();
  int32_t handle = OpenAnswering(driverHandle);
  ASSERT_GT(handle, 0);
  char buffer[10];
  script.answers["read"] = 7;
  EXPECT_EQ(StreamRead(handle, buffer, 10), 7);
  script.answers["write"] = 0;
  EXPECT_EQ(StreamWrite(handle, "abc", 3), 0);
  script.answers["seek"] = 1234;
  EXPECT_EQ(StreamSeek(handle, -5, 2), 1234);
  script.answers["close"] = 0;
  EXPECT_EQ(StreamClose(handle), 0);
  Closed(handle);
  EXPECT_EQ(StreamRead(handle, buffer, 1), kStreamInvalidHandle) << "the record is released with the close";

  // Call 0 is the open; read, write, seek and close follow as 1 to 4. A count of exactly five also
  // proves that the read after the close never reached the library.
  ASSERT_EQ(script.calls.size(), 5u);
  EXPECT_EQ(script.calls[1].arguments, (std::vector<int32_t>{driverHandle, 10}));
  EXPECT_EQ(script.calls[2].arguments, (std::vector<int32_t>{driverHandle, 3}));
  EXPECT_EQ(script.calls[2].text, "abc");
  EXPECT_EQ(script.calls[3].arguments, (std::vector<int32_t>{driverHandle, -5, 2}));
  EXPECT_EQ(script.calls[4].arguments, std::vector<int32_t>{driverHandle});
}

// The values sit around the 16-bit limits: cut to a signed 16-bit number, 0x8000 would turn
// negative, 0xFFFF would become -1 and 0x10000 would become 0. The last is the largest positive
// handle there can be.
INSTANTIATE_TEST_SUITE_P(Widths, ScriptedDriverHandles,
                         ::testing::Values(1, 0x7FFF, 0x8000, 0xFFFF, 0x10000, 0x12345, 0x18000, 0x7FFFFFFF));

TEST_F(ScriptedDriver, StreamsWhoseHandlesShareTheirLow16BitsStayApart) {
  int32_t wide = OpenAnswering(0x12345);
  int32_t narrow = OpenAnswering(0x2345);
  ASSERT_GT(wide, 0);
  ASSERT_GT(narrow, 0);
  char byte;
  // Calls 0 and 1 are the opens. The reads come in the opposite order, so a stream that used the
  // most recent library handle, or only the low 16 bits, would be caught.
  StreamRead(narrow, &byte, 1);
  StreamRead(wide, &byte, 1);
  ASSERT_EQ(script.calls.size(), 4u);
  EXPECT_EQ(script.calls[2].arguments[0], 0x2345);
  EXPECT_EQ(script.calls[3].arguments[0], 0x12345);
}

TEST_F(ScriptedDriver, TheLibrarysAnswersComeBackUnchanged) {
  int32_t handle = OpenAnswering(9);
  ASSERT_GT(handle, 0);
  char buffer[4];
  // A read of 0 means the end of the data and must not be turned into an error.
  script.answers["read"] = 0;
  EXPECT_EQ(StreamRead(handle, buffer, 4), 0) << "the end of the data";
  script.answers["read"] = kStreamReadFailed;
  EXPECT_EQ(StreamRead(handle, buffer, 4), kStreamReadFailed);
  script.answers["write"] = kStreamDiskFull;
  EXPECT_EQ(StreamWrite(handle, "x", 1), kStreamDiskFull);
  script.answers["seek"] = kStreamSeekFailed;
  EXPECT_EQ(StreamSeek(handle, 1, 0), kStreamSeekFailed);
  // A failed close still ends the stream, so the handle must come off the fixture's list, or the
  // teardown would close it a second time.
  script.answers["close"] = kStreamCloseFailed;
  EXPECT_EQ(StreamClose(handle), kStreamCloseFailed);
  Closed(handle);
  EXPECT_EQ(FindStreamRecord(handle), nullptr) << "released whatever the library's close answered";
}

// An open does not consult the last error: access denied is left behind each time, yet the code
// stays kStreamOpenFailed. A specific code answered in place of a handle, such as kStreamNotFound,
// is not passed on either.
TEST_F(ScriptedDriver, AnOpenAnsweredWithoutAHandleFailsWith4515) {
  for (int32_t answer : {0, -1, kStreamNotFound}) {
    script.errors["open"] = platform::kErrorAccessDenied;
    EXPECT_EQ(OpenAnswering(answer), kStreamOpenFailed) << answer;
  }
}

// One case of a failing create: the error the library leaves and the code the caller must get for
// it.
struct CreateFailure {
  uint32_t errorLeft;  // by the library; 0: none
  int32_t code;
};

class ScriptedDriverCreateFailures : public ScriptedDriver, public ::testing::WithParamInterface<CreateFailure> {};

TEST_P(ScriptedDriverCreateFailures, ACreateAnsweredWithoutAHandleMapsTheLibrarysLastError) {
  script.answers["create"] = -1;
  if (GetParam().errorLeft) script.errors["create"] = GetParam().errorLeft;
  // Set before the create, so it may not be taken for the library's own. In the case where the
  // library leaves no error, the expected code depends on the old value being cleared before the
  // call.
  platform::SetLastError(platform::kErrorFileNotFound);  // left by some earlier call
  EXPECT_EQ(StreamCreate("mem://new.png", 0, 0, 0, 0), GetParam().code);
}

INSTANTIATE_TEST_SUITE_P(
    Errors, ScriptedDriverCreateFailures,
    ::testing::Values(CreateFailure{platform::kErrorAccessDenied, kStreamAccessDenied},
                      CreateFailure{platform::kErrorFileExists, kStreamCreateFailed},
                      CreateFailure{platform::kErrorNotEnoughMemory, kStreamNoResources},
                      // A library that says nothing: the default code, not what was left before.
                      CreateFailure{0, kStreamCreateFailed}));

// A stream open on the library, then an entry of its record taken away.
struct MissingEntry {
  const char* entry;
  int32_t code;
};

class ScriptedDriverMissingEntries : public ScriptedDriver, public ::testing::WithParamInterface<MissingEntry> {
 protected:
  // Calls the stream function that needs the entry under test; a name not matched falls through to
  // the seek. Create, remove and open work from a name and leave the handle unused.
  int32_t Call(int32_t handle) {
    std::string entry = GetParam().entry;
    char buffer[4];
    if (entry == "create") return StreamCreate("mem://x.png", 0, 0, 0, 0);
    if (entry == "remove") return StreamDelete("mem://x.png", 0);
    if (entry == "open") return StreamOpen("mem://x.png", 0, 0, 0, 0);
    if (entry == "close") return StreamClose(handle);
    if (entry == "write") return StreamWrite(handle, "x", 1);
    if (entry == "read") return StreamRead(handle, buffer, 4);
    return StreamSeek(handle, 0, 0);
  }
};

TEST_P(ScriptedDriverMissingEntries, AnswerTheirCodeAndCallNothing) {
  // The stream is opened while the record is still complete, since the open entry may be the one
  // removed next.
  int32_t handle = OpenAnswering(3);
  ASSERT_GT(handle, 0);
  std::string entry = GetParam().entry;
  // Clears the entry in the very record the library has already answered, so the open stream meets
  // the gap without another use_ call.
  if (entry == "create") fns_.create = nullptr;
  if (entry == "remove") fns_.remove = nullptr;
  if (entry == "open") fns_.open = nullptr;
  if (entry == "close") fns_.close = nullptr;
  if (entry == "write") fns_.write = nullptr;
  if (entry == "read") fns_.read = nullptr;
  if (entry == "seek") fns_.seek = nullptr;
  size_t callsBefore = script.calls.size();
  // The missing create must answer kStreamCreateFailed and not the access-denied code that mapping
  // this old error would give.
  platform::SetLastError(platform::kErrorAccessDenied);  // left by some earlier call
  EXPECT_EQ(Call(handle), GetParam().code);
  EXPECT_EQ(script.calls.size(), callsBefore) << "nothing is called";
  // Without a close entry the library is never told, but the caller's handle ends all the same. In
  // the other cases the stream stays open and the teardown closes it.
  if (entry == "close") {
    Closed(handle);
    EXPECT_EQ(FindStreamRecord(handle), nullptr) << "the record goes with the close";
  }
}

// Create and open answer their ordinary failure codes, so a caller cannot tell a missing entry
// from a failed call there; the other five answer kStreamNoFunction.
INSTANTIATE_TEST_SUITE_P(Entries, ScriptedDriverMissingEntries,
                         ::testing::Values(MissingEntry{"create", kStreamCreateFailed},
                                           MissingEntry{"remove", kStreamNoFunction},
                                           MissingEntry{"open", kStreamOpenFailed},
                                           MissingEntry{"close", kStreamNoFunction},
                                           MissingEntry{"write", kStreamNoFunction},
                                           MissingEntry{"read", kStreamNoFunction},
                                           MissingEntry{"seek", kStreamNoFunction}));

TEST_F(ScriptedDriver, NamesTheRecordCannotHoldAreRefusedBeforeTheLibrarySeesThem) {
  std::string longest = "mem://" + std::string(kStreamNameSize - 1 - 6, 'n');
  std::string tooLong = longest + "n";
  // Both calls are scripted to succeed, so a name that slipped through to the library would come
  // back as a handle and not as a failure.
  script.answers["open"] = 4;
  script.answers["create"] = 4;
  EXPECT_EQ(StreamOpen(tooLong.c_str(), 0, 0, 0, 0), kStreamOpenFailed);
  EXPECT_EQ(StreamCreate(tooLong.c_str(), 0, 0, 0, 0), kStreamCreateFailed);
  EXPECT_TRUE(script.calls.empty());
  int32_t handle = StreamOpen(longest.c_str(), 0, 0, 0, 0);
  EXPECT_GT(handle, 0) << "263 characters fit";
  open_.push_back(handle);
}

TEST_F(ScriptedDriver, ALibraryThatAnswersNoRecordFailsItsNamesAndStaysLoaded) {
  // A library without a record is not a library that failed to load: the module stays, loadFailed
  // stays 0, and names work again as soon as a record is answered.
  use_(nullptr);
  EXPECT_EQ(StreamOpen("mem://x.png", 0, 0, 0, 0), kStreamOpenFailed);
  EXPECT_EQ(StreamCreate("mem://x.png", 0, 0, 0, 0), kStreamCreateFailed);
  EXPECT_EQ(StreamDelete("mem://x.png", 0), kStreamNoFunction);
  EXPECT_NE(Entry().module.load(), nullptr);
  EXPECT_EQ(Entry().loadFailed.load(), 0u);
  use_(&fns_);
  EXPECT_GT(OpenAnswering(2), 0) << "the record is asked for again at every classification";
}

}  // namespace
