#include "io/url_stream.h"

#include <cstdint>
#include <cstring>

#include "io/emulated_seek.h"
#include "io/internet_library.h"
#include "io/read_bounds.h"

namespace {

constexpr const char* kAgent = "QelFile";
constexpr uint32_t kFillPieceSize = 32000;
constexpr int32_t kInternetCallFailed = -1;

// Only name is folded, so prefix must be lower case: "HTTP:" matches "http:". A name shorter than
// the prefix stops at its own NUL, which differs from the prefix character there, so nothing
// beyond it is read.
bool BeginsWithAnyCase(const char* name, const char* prefix) {
  for (; *prefix; ++name, ++prefix) {
    char c = *name;
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != *prefix) return false;
  }
  return true;
}

bool BeginsWithUrlScheme(const char* name) {
  return BeginsWithAnyCase(name, "http:") || BeginsWithAnyCase(name, "https:") || BeginsWithAnyCase(name, "ftp:");
}

// The library's entries that an open needs.
struct OpenCalls {
  // Only open and openUrl are required; read and close may be null and are tested before each use.
  InternetOpenAFn open;
  InternetOpenUrlAFn openUrl;
  InternetReadFileFn read;
  InternetCloseHandleFn close;
};

// Fetches the URL into the library's cache through a session of its own,
// online, reading the resource to its end (a failed read ends it too). False
// when the URL cannot be opened online or outgrows the bounds. The session is
// closed on every way out.
bool FillCache(const OpenCalls& calls, const char* url) {
  InternetHandle online = calls.open(kAgent, kInternetOpenTypePreconfig, nullptr, nullptr, 0);
  if (!online) return false;
  InternetHandle fetched = calls.openUrl(online, url, nullptr, 0, 0, 0);
  if (!fetched) {
    if (calls.close) calls.close(online);
    return false;
  }
  bool withinBounds = true;
  if (calls.read) {
    ReadToEndBound bound;
    uint8_t scratch[kFillPieceSize];
    uint64_t total = 0;
    uint32_t done = 0;
    while (withinBounds && calls.read(fetched, scratch, sizeof scratch, &done) && done > 0) {
      total += done;
      withinBounds = bound.allows(total);
    }
  }
  if (calls.close) {
    calls.close(fetched);
    calls.close(online);
  }
  return withinBounds;
}

// The offline-first open of a URL on the record's library; true when the
// record holds the open URL. The handles it leaves in the record are released
// with the record.
bool OpenFromCache(StreamRecord* record, const char* url) {
  platform::Module* library = record->wininet;
  const OpenCalls calls = {
      InternetEntry<InternetOpenAFn>(library, "InternetOpenA"),
      InternetEntry<InternetOpenUrlAFn>(library, "InternetOpenUrlA"),
      InternetEntry<InternetReadFileFn>(library, "InternetReadFile"),
      InternetEntry<InternetCloseHandleFn>(library, "InternetCloseHandle"),
  };
  if (!calls.open || !calls.openUrl) return false;
  record->internet = calls.open(kAgent, kInternetOpenTypePreconfig, nullptr, nullptr, kInternetFlagOffline);
  if (!record->internet) return false;
  record->url = calls.openUrl(record->internet, url, nullptr, 0, 0, 0);
  if (record->url) return true;
  if (!FillCache(calls, url)) return false;
  record->url = calls.openUrl(record->internet, url, nullptr, 0, 0, 0);
  return record->url != nullptr;
}

}  // namespace

const char* BaseUrlText(int32_t base) {
  if (base == 0) return "";
  // Going through uint32_t keeps a negative argument from being sign-extended on 64-bit targets:
  // -2147483648 becomes address 0x80000000, not 0xFFFFFFFF80000000.
  return reinterpret_cast<const char*>(static_cast<uintptr_t>(static_cast<uint32_t>(base)));
}

UrlOpen UrlStreamOpen(StreamRecord* record, const char* name, const char* classified, const char* base,
                      char (&working)[kWorkingNameSize]) {
  std::strncpy(working, name, sizeof working - 1);
  working[sizeof working - 1] = '\0';
  if (!*base && !BeginsWithUrlScheme(classified)) return UrlOpen::kNotOpened;
  // From here the name is a URL, or a reference to one: whatever keeps it
  // from being opened as a URL fails the open, so that no local file it did
  // not name is read in its place. Only a name that is, or resolves to, a
  // file: URL is a file.
  bool opened = false;
  record->wininet = InternetLibraryAcquire();
  if (record->wininet) {
    if (auto combine = InternetEntry<InternetCombineUrlAFn>(record->wininet, "InternetCombineUrlA")) {
      // Combined apart, so that a failed call leaves the caller's name whole.
      char combined[kWorkingNameSize] = {};
      uint32_t length = sizeof combined - 1;
      if (combine(base, classified, combined, &length, 0) && strnlen(combined, sizeof combined) < sizeof combined)
        std::strcpy(working, combined);
    }
    // A reopen goes by the name kept in the record: a cut name would be
    // another URL.
    opened = BeginsWithUrlScheme(working) && std::strlen(working) < sizeof record->name &&
             OpenFromCache(record, working);
  }
  if (!opened) {
    ReleaseUrlPart(record);  // a refused open, or a file, keeps neither the session nor the library
    return BeginsWithAnyCase(working, "file://") ? UrlOpen::kNotOpened : UrlOpen::kRefused;
  }
  if (BeginsWithAnyCase(working, "ftp:")) {
    record->emulatedSeek = 1;
    record->position = 0;
    record->size = 0;
  }
  std::strcpy(record->name, working);
  return UrlOpen::kOpened;
}

int32_t UrlStreamRead(StreamRecord* record, void* buffer, int32_t count) {
  if (!record->readFn) record->readFn = InternetEntry<InternetReadFileFn>(record->wininet, "InternetReadFile");
  if (!record->readFn || !record->url) return kInternetCallFailed;
  uint32_t done = 0;
  if (!record->readFn(record->url, buffer, static_cast<uint32_t>(count), &done)) return kInternetCallFailed;
  // EmulatedSeek depends on this count, so every read of an ftp: stream has to advance it.
  if (record->emulatedSeek) record->position += done;
  return static_cast<int32_t>(done);
}

int32_t UrlStreamSeek(StreamRecord* record, int32_t offset, int32_t origin) {
  if (record->emulatedSeek) return EmulatedSeek(record, offset, origin);
  if (!record->setPointerFn)
    record->setPointerFn = InternetEntry<InternetSetFilePointerFn>(record->wininet, "InternetSetFilePointer");
  if (!record->setPointerFn) return kInternetCallFailed;
  // Any origin other than 1 or 2 counts from the beginning.
  const uint32_t method = origin == 1 ? kFileCurrent : origin == 2 ? kFileEnd : kFileBegin;
  return static_cast<int32_t>(record->setPointerFn(record->url, offset, nullptr, method, 0));
}

// May be called twice for one record, as after a failed open: the first call clears wininet, and
// the second returns at once.
void ReleaseUrlPart(StreamRecord* record) {
  if (!record->wininet) return;
  if (record->internet) {
    if (auto close = InternetEntry<InternetCloseHandleFn>(record->wininet, "InternetCloseHandle")) {
      if (record->url) close(record->url);
      close(record->internet);
    }
  }
  // Freed after the handles, since the close call lives in this library. The looked-up function
  // pointers are cleared below because they point into it, and a null internet makes IsUrlStream
  // answer false.
  platform::ModuleFree(record->wininet);
  record->wininet = nullptr;
  record->internet = nullptr;
  record->url = nullptr;
  record->readFn = nullptr;
  record->setPointerFn = nullptr;
  record->emulatedSeek = 0;
}
