// The fake internet library: sessions, URLs and a cache as the URL streams see
// them through the internet library's six entries, every call written to a log.
// Handles are small numbers shown as S1 (sessions) and U2 (URLs).

#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/internet_api.h"
#include "tests/io/fake_internet/fake_internet_control.h"

namespace {

// Answers the internet calls from memory, so that tests decide what exists, what is slow and what
// fails. The library entries and the control calls share one state behind one lock, which each
// exported function takes; the helpers in the unnamed namespace take none and count on their
// caller holding it. A test serves resources, opens a session, opens URLs on it and reads them.
// Reading a resource to its end online marks it as cached, and from then on an offline session can
// open it too.
struct Resource {
  std::vector<uint8_t> bytes;
  uint32_t behaviour = 0;
  uint32_t delayMs = 0;
  // Decides whether an offline session can open the resource. It is set when served with
  // kFakeCached, or later by an online read that reaches the end.
  bool cached = false;
};

// Sessions and URLs share one table and one run of numbers, so after a reset the first session is
// S1 and a URL opened next is U2.
struct Handle {
  bool session = false;
  bool offline = false;  // sessions
  uintptr_t parent = 0;  // URLs: their session
  std::string url;       // URLs
  // Where the next read starts. Moves keep it between 0 and the size, but reads of an endless
  // resource carry it further.
  uint64_t position = 0;
};

struct Fake {
  std::mutex lock;
  std::map<std::string, Resource> resources;
  std::map<uintptr_t, Handle> handles;
  std::map<std::string, std::pair<uint32_t, uint32_t>> failures;  // entry: calls so far, failing call
  std::string log;
  // Starts at 1 because 0 would reach the caller as a null handle, which means failure.
  uintptr_t next = 1;
};

Fake& State() {
  // Built on first use, which the language makes safe between threads, so no set-up call is
  // needed.
  static Fake fake;
  return fake;
}

// Null needs its own word, as a std::string must not be built from a null pointer.
std::string Text(const char* text) { return text ? std::string(text) : std::string("null"); }

std::string Name(uintptr_t handle) {
  Fake& fake = State();
  auto found = fake.handles.find(handle);
  // H stands for a number that is not in the table, such as a closed handle; a null handle is
  // logged as H0.
  std::string name = found == fake.handles.end() ? "H" : found->second.session ? "S" : "U";
  name += std::to_string(handle);
  return name;
}

void Log(const std::string& line) { State().log += line + "\n"; }

// Counts a call of the entry; true when it is the one planned to fail.
bool PlannedFailure(const char* entry) {
  auto found = State().failures.find(entry);
  if (found == State().failures.end()) return false;
  // Counts first and compares afterwards: with 2 planned, the first call gives 1 and passes, the
  // second gives 2 and fails, and the third passes again.
  return ++found->second.first == found->second.second;
}

uintptr_t Add(Handle handle) {
  Fake& fake = State();
  // Numbers are not used again before a reset, so a closed handle stays unknown and a name in the
  // log means one handle.
  uintptr_t number = fake.next++;
  fake.handles[number] = std::move(handle);
  return number;
}

// The kind must match as well as the number, so a URL handle given where a session is needed
// counts as unknown. The pointer leads into the map: adding other handles leaves it valid, erasing
// this one does not.
Handle* Find(InternetHandle handle, bool session) {
  auto found = State().handles.find(reinterpret_cast<uintptr_t>(handle));
  if (found == State().handles.end() || found->second.session != session) return nullptr;
  return &found->second;
}

std::string Flags(uint32_t flags) {
  // Only the offline flag on its own is written as a word; combined with other flags it appears in
  // hex.
  if (flags == kInternetFlagOffline) return "offline";
  char text[16];
  std::snprintf(text, sizeof text, "%#x", flags);
  return flags == 0 ? "0" : text;
}

// Where a relative reference lands against a base, enough for the tests:
// absolute references stay, "/x" replaces the path, others replace the base's
// last segment.
std::string Combine(const std::string& base, const std::string& relative) {
  if (base.empty() || relative.find("://") != std::string::npos) return relative;
  size_t authority = base.find("://");
  if (!relative.empty() && relative[0] == '/') {
    size_t path = authority == std::string::npos ? 0 : base.find('/', authority + 3);
    return (path == std::string::npos ? base : base.substr(0, path)) + relative;
  }
  size_t slash = base.rfind('/');
  return base.substr(0, slash == std::string::npos ? 0 : slash + 1) + relative;
}

}  // namespace

extern "C" {

QEL_EXPORT InternetHandle QEL_API InternetOpenA(const char* agent, uint32_t accessType, const char* proxy,
                                     const char* proxyBypass, uint32_t flags) {
  std::lock_guard<std::mutex> guard(State().lock);
  std::string call = "InternetOpenA(" + Text(agent) + ", " + std::to_string(accessType) + ", " + Text(proxy) + ", " +
                     Text(proxyBypass) + ", " + Flags(flags) + ")";
  if (PlannedFailure("InternetOpenA")) {
    Log(call + " = null");
    return nullptr;
  }
  Handle session;
  session.session = true;
  session.offline = (flags & kInternetFlagOffline) != 0;
  uintptr_t number = Add(session);
  Log(call + " = " + Name(number));
  return reinterpret_cast<InternetHandle>(number);
}

QEL_EXPORT InternetHandle QEL_API InternetOpenUrlA(InternetHandle internet, const char* url, const char* headers,
                                        uint32_t headersLength, uint32_t flags, uintptr_t context) {
  Fake& fake = State();
  std::lock_guard<std::mutex> guard(fake.lock);
  std::string call = "InternetOpenUrlA(" + Name(reinterpret_cast<uintptr_t>(internet)) + ", " + Text(url) + ", " +
                     Text(headers) + ", " + std::to_string(headersLength) + ", " + Flags(flags) + ", " +
                     std::to_string(context) + ")";
  Handle* session = Find(internet, true);
  auto resource = url ? fake.resources.find(url) : fake.resources.end();
  // The planned failure is asked last, so calls with a bad session or an unknown URL do not count
  // towards it.
  bool served = session && resource != fake.resources.end() && !PlannedFailure("InternetOpenUrlA");
  if (served) {
    // Offline only the cached mark matters, even for an unreachable resource; online only
    // reachability does, even for a cached one.
    served = session->offline ? resource->second.cached : !(resource->second.behaviour & kFakeUnreachable);
  }
  if (!served) {
    Log(call + " = null");
    return nullptr;
  }
  Handle opened;
  // Closing the session finds its URLs by this number, and reads use it to learn whether they run
  // offline.
  opened.parent = reinterpret_cast<uintptr_t>(internet);
  opened.url = url;
  uintptr_t number = Add(opened);
  Log(call + " = " + Name(number));
  return reinterpret_cast<InternetHandle>(number);
}

QEL_EXPORT int32_t QEL_API InternetReadFile(InternetHandle url, void* buffer, uint32_t count, uint32_t* done) {
  Fake& fake = State();
  std::unique_lock<std::mutex> guard(fake.lock);
  std::string call = "InternetReadFile(" + Name(reinterpret_cast<uintptr_t>(url)) + ", " + std::to_string(count) + ")";
  Handle* handle = Find(url, false);
  if (!handle || !done || PlannedFailure("InternetReadFile")) {
    Log(call + " = failed");
    return 0;
  }
  Resource& resource = fake.resources[handle->url];
  const uint32_t delay = resource.delayMs;
  if (delay) {
    // The lock is released while sleeping, so that a slow read does not hold up calls from other
    // threads. Its log line is written after the delay, behind those of calls that finished
    // meanwhile.
    guard.unlock();
    std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    guard.lock();
  }
  const uint64_t size = resource.bytes.size();
  uint32_t given = 0;
  auto* out = static_cast<uint8_t*>(buffer);
  if (resource.behaviour & kFakeEndless) {
    // Wraps round the bytes: from position 2 of "abc", four bytes are "cabc". The size check comes
    // before the remainder, so an empty resource gives 0 bytes instead of a division by zero.
    for (; given < count && size > 0; ++given) out[given] = resource.bytes[(handle->position + given) % size];
  } else {
    // The inner minimum stops the subtraction from wrapping when the position lies past the size,
    // as after a shorter resource was served under the same URL. With size 10 and position 8, a
    // read of 5 gives 2.
    given = static_cast<uint32_t>(std::min<uint64_t>(count, size - std::min(size, handle->position)));
    if (given) std::memcpy(out, resource.bytes.data() + handle->position, given);
  }
  handle->position += given;
  // Read to its end online, the resource is in the cache from now on.
  if (given == 0 && !(resource.behaviour & kFakeEndless) && !fake.handles[handle->parent].offline)
    resource.cached = true;
  *done = given;
  Log(call + " = " + std::to_string(given));
  return 1;
}

QEL_EXPORT uint32_t QEL_API InternetSetFilePointer(InternetHandle url, int32_t distance, int32_t* distanceHigh,
                                                   uint32_t method, uintptr_t context) {
  Fake& fake = State();
  std::lock_guard<std::mutex> guard(fake.lock);
  static const char* const kMethods[] = {"begin", "current", "end"};
  std::string call = "InternetSetFilePointer(" + Name(reinterpret_cast<uintptr_t>(url)) + ", " +
                     std::to_string(distance) + ", " + (distanceHigh ? "high" : "null") + ", " +
                     (method < 3 ? kMethods[method] : std::to_string(method)) + ", " + std::to_string(context) + ")";
  Handle* handle = Find(url, false);
  if (!handle || method > 2 || PlannedFailure("InternetSetFilePointer")) {
    Log(call + " = failed");
    return kInvalidSetFilePointer;
  }
  const int64_t size = static_cast<int64_t>(fake.resources[handle->url].bytes.size());
  const int64_t from = method == kFileBegin     ? 0
                       : method == kFileCurrent ? static_cast<int64_t>(handle->position)
                                                : size;
  // Added in 64 bits, so a large position and a 32-bit distance cannot overflow before the range
  // check.
  const int64_t target = from + distance;
  // A target equal to the size is allowed, and reads there give 0 bytes. One byte further, or
  // before the start, is refused and the position stays as it was.
  if (target < 0 || target > size) {
    Log(call + " = failed");
    return kInvalidSetFilePointer;
  }
  handle->position = static_cast<uint64_t>(target);
  Log(call + " = " + std::to_string(target));
  return static_cast<uint32_t>(target);
}

QEL_EXPORT int32_t QEL_API InternetCombineUrlA(const char* base, const char* relative, char* buffer, uint32_t* length,
                                    uint32_t flags) {
  std::lock_guard<std::mutex> guard(State().lock);
  std::string call = "InternetCombineUrlA(" + Text(base) + ", " + Text(relative) + ", " +
                     (length ? std::to_string(*length) : std::string("null")) + ", " + Flags(flags) + ")";
  if (!base || !relative || !buffer || !length || PlannedFailure("InternetCombineUrlA")) {
    Log(call + " = failed");
    return 0;
  }
  std::string combined = Combine(base, relative);
  if (combined.size() + 1 > *length) {
    Log(call + " = too long");
    *length = static_cast<uint32_t>(combined.size() + 1);
    return 0;
  }
  std::memcpy(buffer, combined.c_str(), combined.size() + 1);
  *length = static_cast<uint32_t>(combined.size());
  Log(call + " = " + combined);
  return 1;
}

QEL_EXPORT int32_t QEL_API InternetCloseHandle(InternetHandle handle) {
  Fake& fake = State();
  std::lock_guard<std::mutex> guard(fake.lock);
  const uintptr_t number = reinterpret_cast<uintptr_t>(handle);
  // The name is taken before anything is erased, since afterwards the handle would be logged as H.
  std::string call = "InternetCloseHandle(" + Name(number) + ")";
  if (!fake.handles.count(number)) {
    Log(call + " = failed");
    return 0;
  }
  // Closing a session closes what was opened on it.
  for (auto it = fake.handles.begin(); it != fake.handles.end();) {
    // For a URL handle nothing matches here, as no URL has another URL as its parent, and only the
    // handle itself goes below. Erasing gives the next position, so the loop steps on only past
    // entries it keeps.
    if (it->second.parent == number && !it->second.session)
      it = fake.handles.erase(it);
    else
      ++it;
  }
  fake.handles.erase(number);
  Log(call + " = ok");
  return 1;
}

QEL_EXPORT void QEL_API FakeInternetReset(void) {
  Fake& fake = State();
  std::lock_guard<std::mutex> guard(fake.lock);
  fake.resources.clear();
  fake.handles.clear();
  fake.failures.clear();
  fake.log.clear();
  // Numbering starts over, so the handle names a test expects in the log do not depend on earlier
  // tests.
  fake.next = 1;
}

QEL_EXPORT void QEL_API FakeInternetServe(const char* url, const void* bytes, uint32_t size, uint32_t behaviour,
                               uint32_t delayMs) {
  Fake& fake = State();
  std::lock_guard<std::mutex> guard(fake.lock);
  // Serving a URL again replaces the resource in place. Open handles look it up by URL, so their
  // next read takes the new bytes from the old position.
  Resource& resource = fake.resources[url];
  const auto* first = static_cast<const uint8_t*>(bytes);
  resource.bytes.assign(first, first + size);
  resource.behaviour = behaviour;
  resource.delayMs = delayMs;
  resource.cached = (behaviour & kFakeCached) != 0;
}

QEL_EXPORT void QEL_API FakeInternetFailCall(const char* entry, uint32_t nth) {
  std::lock_guard<std::mutex> guard(State().lock);
  // A new plan replaces the entry's earlier one and counts from zero again, so nth is relative to
  // this call.
  State().failures[entry] = {0, nth};
}

QEL_EXPORT uint32_t QEL_API FakeInternetLog(char* buffer, uint32_t size) {
  std::lock_guard<std::mutex> guard(State().lock);
  const std::string& log = State().log;
  if (buffer && size > 0) {
    // One byte is kept for the null: with a log of 100 characters and a size of 11, ten are
    // copied. The result is still 100, so a caller can ask for the length with a null buffer
    // first.
    const size_t n = std::min<size_t>(log.size(), size - 1);
    std::memcpy(buffer, log.data(), n);
    buffer[n] = '\0';
  }
  return static_cast<uint32_t>(log.size());
}

QEL_EXPORT int32_t QEL_API FakeInternetOpenHandles(void) {
  std::lock_guard<std::mutex> guard(State().lock);
  // Sessions and URLs both count, so 0 means that everything opened since the reset was closed.
  return static_cast<int32_t>(State().handles.size());
}

QEL_EXPORT int32_t QEL_API FakeInternetIsCached(const char* url) {
  std::lock_guard<std::mutex> guard(State().lock);
  // Looked up with find, because indexing the map would add an empty resource that a later open
  // could then find.
  auto found = State().resources.find(url);
  return found != State().resources.end() && found->second.cached ? 1 : 0;
}

}  // extern "C"
