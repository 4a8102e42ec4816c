// libqelinet.so, the Linux internet layer: the WinINet entries that URL
// streams call (support/internet_api.h), with WinINet's arguments and answers,
// built on libcurl and a cache of its own that behaves as an HTTP cache does
// (RFC 9111). On win32 the driver calls the system's WinINet instead.
//
// - InternetOpenA opens a session, online or offline (INTERNET_FLAG_OFFLINE:
//   its URLs are served from the cache alone). Access types: PRECONFIG (and
//   PRECONFIG_WITH_NO_AUTOPROXY) take the proxy from the environment as
//   libcurl reads it (http_proxy, https_proxy, ftp_proxy, all_proxy,
//   no_proxy); DIRECT uses none; PROXY the one named, with the bypass list.
//   An agent name with a CR or LF is refused.
// - InternetOpenUrlA opens an http:, https: or ftp: URL. Offline: the body
//   that this process fetched or confirmed after the session opened (so the
//   open that follows a fetch is served what it fetched, even what the cache
//   must not store), else the URL's entry in the cache while it is fresh.
//   Online: a transfer, asking with the stored entry's validators
//   (If-None-Match, If-Modified-Since); a 304 renews the stored entry and
//   serves it. The open waits for the first bytes and fails when the
//   transfer fails first, for HTTP also when the final status is not 2xx (an
//   error page is never handed over as the resource) or is a 206 that no
//   Range header asked for. A whole resource (200 or 203, as long as its
//   Content-Length says) read to its end is stored in the cache, replacing
//   the entry, unless it says no-store; one closed early or broken off
//   leaves the cache as it was. A redirect never leads from https to another
//   scheme. Header lines are separated by CR LF; any other CR or LF refuses
//   the open.
// - InternetReadFile fills the buffer unless the resource ends first, and
//   answers 0 bytes at its end.
// - InternetSetFilePointer positions a URL served from the cache, as a file
//   is positioned (also beyond its end); a transfer cannot be positioned.
// - InternetCombineUrlA resolves a reference against a base by RFC 3986
//   section 5, and nothing more: its flags are not used, and characters that
//   no URL holds are escaped only when the URL is opened.
// - InternetCloseHandle closes a URL, or a session with every URL opened on it.
// - InternetGetLastResponseInfoA answers what went wrong last on the calling
//   thread (host/internet/last_response.h): a failed HTTP status with its
//   status line, an FTP reply, a network or TLS failure, a bound reached.
// Failures answer null or FALSE.
//
// The cache (host/internet/cache.h) is a folder of this user's alone; one
// that is not (another owner, access for others) or cannot be made is not
// used, and is never changed: URLs are then fetched without the cache, and
// standard error says so once. An entry is served while fresh: for the
// lifetime the response states (Cache-Control max-age, no-cache, Expires),
// else for QELINET_DEFAULT_MAX_AGE; past it, the offline open does not serve
// it, so that the driver's online fetch asks the server again.
//
// Settings, environment variables read when a session opens:
//   QELINET_CACHE            "off" (or "0") turns the cache off: nothing is
//                            read from or written to the folder
//   QELINET_CACHE_DIR        the cache folder; by default $XDG_CACHE_HOME/qelinet
//                            ($XDG_CACHE_HOME when absolute), else ~/.cache/qelinet
//   QELINET_DEFAULT_MAX_AGE  seconds a resource that states no freshness of its
//                            own stays fresh, 3600; 0 asks the server at every open
//   QELINET_CA_BUNDLE        a PEM file of the CAs that HTTPS servers are checked
//                            against, instead of the system's
//   QELINET_CONNECT_TIMEOUT  seconds to connect (TLS handshake included), 30
//   QELINET_STALL_TIMEOUT    seconds over which less than a byte a second coming
//                            (libcurl's low-speed limit, which averages over a few
//                            seconds) fails a transfer, 60
//   QELINET_MAX_REDIRECTS    redirects followed at most, 5 (0 follows none)
//   QELPNG_URL_MAX_SECONDS   the bounds of the driver's URL streams
//   QELPNG_URL_MAX_BYTES     (io/read_bounds.h): a transfer ends after so many
//                            seconds or past so many bytes, and is not stored
// A value that is not a number in range keeps the default.
//
// Thread-safe: any thread may open sessions and URLs; one handle is used by
// one thread at a time.

#include <climits>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <type_traits>

#include "host/internet/curl_library.h"
#include "host/internet/handle_table.h"
#include "host/internet/last_response.h"
#include "host/internet/session.h"
#include "host/internet/url_combine.h"
#include "support/internet_api.h"
#include "support/qel_api.h"

namespace {

using qelinet::ProxyChoice;

constexpr uint32_t kOpenTypeDirect = 1;                // INTERNET_OPEN_TYPE_DIRECT
constexpr uint32_t kOpenTypeProxy = 3;                 // INTERNET_OPEN_TYPE_PROXY
constexpr uint32_t kOpenTypePreconfigNoAutoproxy = 4;  // INTERNET_OPEN_TYPE_PRECONFIG_WITH_NO_AUTOPROXY

// WinINet's bypass list ("a.example;b.example <local>") as libcurl's.
std::string BypassList(const char* list) {
  std::string hosts = list ? list : "";
  for (char& c : hosts)
    if (c == ';' || c == ' ' || c == '\t') c = ',';
  return hosts;
}

std::optional<ProxyChoice> ProxyChoiceFor(uint32_t accessType, const char* proxy, const char* bypass) {
  ProxyChoice choice;
  switch (accessType) {
    case kInternetOpenTypePreconfig:
    case kOpenTypePreconfigNoAutoproxy:
      return choice;
    case kOpenTypeDirect:
      choice.kind = ProxyChoice::Kind::kNone;
      return choice;
    case kOpenTypeProxy:
      if (!proxy || !*proxy) return std::nullopt;
      choice.kind = ProxyChoice::Kind::kNamed;
      choice.proxy = proxy;
      choice.bypass = BypassList(bypass);
      return choice;
    default:
      return std::nullopt;
  }
}

}  // namespace

// No exception leaves the library: a failure of any kind is the call's failure.
extern "C" {

QEL_EXPORT InternetHandle QEL_API InternetOpenA(const char* agent, uint32_t accessType, const char* proxy,
                                                const char* proxyBypass, uint32_t flags) {
  try {
    qelinet::ClearLastResponse();
    std::optional<ProxyChoice> choice = ProxyChoiceFor(accessType, proxy, proxyBypass);
    // The agent goes into every request as a header value of its own.
    if (!choice || (agent && std::strpbrk(agent, "\r\n")) || !qelinet::CurlReady()) return nullptr;
    return qelinet::AddHandle(std::make_shared<qelinet::Session>(agent ? agent : "", std::move(*choice),
                                                                 (flags & kInternetFlagOffline) != 0));
  } catch (const std::exception&) {
    return nullptr;
  }
}

QEL_EXPORT InternetHandle QEL_API InternetOpenUrlA(InternetHandle internet, const char* url, const char* headers,
                                                   uint32_t headersLength, uint32_t flags, uintptr_t context) {
  try {
    std::shared_ptr<qelinet::Session> session = qelinet::FindHandle<qelinet::Session>(internet);
    if (!session) return nullptr;
    return qelinet::AddHandle(session->OpenUrl(url, headers, headersLength, flags), internet);
  } catch (const std::exception&) {
    return nullptr;
  }
}

QEL_EXPORT int32_t QEL_API InternetReadFile(InternetHandle url, void* buffer, uint32_t count, uint32_t* done) {
  try {
    if (!done) return 0;
    *done = 0;
    std::shared_ptr<qelinet::UrlResource> resource = qelinet::FindHandle<qelinet::UrlResource>(url);
    if (!resource || (!buffer && count > 0)) return 0;
    return resource->Read(static_cast<uint8_t*>(buffer), count, *done) ? 1 : 0;
  } catch (const std::exception&) {
    return 0;
  }
}

// With distanceHigh, the distance and the answer are 64 bits (the high half
// in *distanceHigh); without it a position must fit the 32-bit answer, whose
// every value but kInvalidSetFilePointer is a position.
QEL_EXPORT uint32_t QEL_API InternetSetFilePointer(InternetHandle url, int32_t distance, int32_t* distanceHigh,
                                                   uint32_t method, uintptr_t context) {
  try {
    std::shared_ptr<qelinet::UrlResource> resource = qelinet::FindHandle<qelinet::UrlResource>(url);
    if (!resource) return kInvalidSetFilePointer;
    int64_t move = distance;
    uint64_t highest = kInvalidSetFilePointer - 1;
    if (distanceHigh) {
      move = static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(*distanceHigh)) << 32) |
                                  static_cast<uint32_t>(distance));
      highest = INT64_MAX;
    }
    std::optional<uint64_t> position = resource->Seek(move, method, highest);
    if (!position) return kInvalidSetFilePointer;
    if (distanceHigh) *distanceHigh = static_cast<int32_t>(*position >> 32);
    return static_cast<uint32_t>(*position);
  } catch (const std::exception&) {
    return kInvalidSetFilePointer;
  }
}

// *length: the buffer's size on entry; the URL's length without its NUL on
// success, or the size it needs with the NUL when it does not fit.
QEL_EXPORT int32_t QEL_API InternetCombineUrlA(const char* base, const char* relative, char* buffer, uint32_t* length,
                                               uint32_t flags) {
  try {
    if (!base || !relative || !length) return 0;
    std::optional<std::string> combined = qelinet::CombineUrl(base, relative);
    if (!combined || combined->size() >= UINT32_MAX) return 0;
    if (!buffer || combined->size() + 1 > *length) {
      *length = static_cast<uint32_t>(combined->size() + 1);
      return 0;
    }
    std::memcpy(buffer, combined->c_str(), combined->size() + 1);
    *length = static_cast<uint32_t>(combined->size());
    return 1;
  } catch (const std::exception&) {
    return 0;
  }
}

QEL_EXPORT int32_t QEL_API InternetCloseHandle(InternetHandle handle) {
  try {
    return qelinet::CloseHandle(handle) ? 1 : 0;
  } catch (const std::exception&) {
    return 0;
  }
}

QEL_EXPORT int32_t QEL_API InternetGetLastResponseInfoA(uint32_t* error, char* buffer, uint32_t* length) {
  try {
    if (!error || !length) return 0;
    return qelinet::GetLastResponse(error, buffer, length) ? 1 : 0;
  } catch (const std::exception&) {
    return 0;
  }
}

}  // extern "C"

// The entries are exactly the calls of support/internet_api.h.
static_assert(std::is_same_v<decltype(&InternetOpenA), InternetOpenAFn>);
static_assert(std::is_same_v<decltype(&InternetOpenUrlA), InternetOpenUrlAFn>);
static_assert(std::is_same_v<decltype(&InternetReadFile), InternetReadFileFn>);
static_assert(std::is_same_v<decltype(&InternetSetFilePointer), InternetSetFilePointerFn>);
static_assert(std::is_same_v<decltype(&InternetCombineUrlA), InternetCombineUrlAFn>);
static_assert(std::is_same_v<decltype(&InternetCloseHandle), InternetCloseHandleFn>);
static_assert(std::is_same_v<decltype(&InternetGetLastResponseInfoA), InternetGetLastResponseInfoAFn>);
