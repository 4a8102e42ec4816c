// A URL fetched with libcurl while it is read: http, https and ftp (redirects
// too, within a bound, never from https to anything else), certificates and
// host names verified, the bytes handed to the reader and copied into a cache
// entry as they come. The transfer ends at the bounds of the settings: after
// so many seconds, past so many bytes.
//
// The body is kept (committed to the cache, or to memory when it must not be
// stored there, and held for the offline open that follows) when the reader
// reaches the end of a transfer that ended well with a whole resource: for
// HTTP a final status of 200 or 203 and a body of the length its
// Content-Length announced. Other 2xx answers are handed over and kept
// nowhere; a 206 to a request without a Range header, and every status
// outside 2xx, fail the open. A transfer closed before its end, or broken,
// keeps nothing. A stored entry with validators is asked for again with them;
// a 304 then confirms it.
#pragma once

#include <curl/curl.h>

#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "host/internet/cache.h"
#include "host/internet/freshness.h"
#include "host/internet/settings.h"
#include "host/internet/url_resource.h"

namespace qelinet {

// How a session reaches servers (InternetOpenA's access type).
struct ProxyChoice {
  enum class Kind {
    kEnvironment,  // libcurl's reading of http_proxy, https_proxy, ftp_proxy, all_proxy and no_proxy
    kNone,
    kNamed,
  };
  Kind kind = Kind::kEnvironment;
  std::string proxy;   // kNamed: the proxy
  std::string bypass;  // kNamed: hosts reached directly, comma-separated
};

struct TransferOptions {
  std::string agent;
  ProxyChoice proxy;
  Settings settings;
  std::vector<std::string> headers;  // whole header lines added to an HTTP request
};

// Where the body of a whole transfer goes.
struct Keeping {
  bool keep = true;               // false: nowhere (INTERNET_FLAG_NO_CACHE_WRITE)
  std::shared_ptr<Cache> cache;   // null: memory only
  const CacheEntry* stored = nullptr;  // the URL's entry, asked for again with its validators
};

class NetworkResource : public UrlResource {
 public:
  // Starts the transfer and waits for its first bytes or its end. Null when
  // it fails before (the reason kept for InternetGetLastResponseInfoA).
  static std::shared_ptr<NetworkResource> Open(const std::string& url, const TransferOptions& options,
                                               Keeping keeping);
  ~NetworkResource() override;

  // The server answered 304 to the validators of keeping.stored: the stored
  // entry holds the resource, and Head() the 304's own fields.
  bool NotModified() const { return state_ == State::kNotModified; }
  // What the final answer says of the resource, for its entry.
  EntryHead Head() const;

  // A failure after some bytes hands those first and fails the next call.
  bool Read(uint8_t* buffer, uint32_t count, uint32_t& done) override;
  // A transfer goes one way: only its cache entry can be positioned.
  std::optional<uint64_t> Seek(int64_t, uint32_t, uint64_t) override { return std::nullopt; }

 private:
  enum class State { kRunning, kComplete, kNotModified, kFailed };
  // What the final status makes of the body.
  enum class Answer { kUndecided, kWhole, kHandedOnly, kRefused };

  NetworkResource() = default;
  bool Start(const std::string& url, const TransferOptions& options);
  // One round of the transfer: whatever has arrived, or a wait of at most a
  // second for more. libcurl's own timeouts end a stalled transfer.
  void Pull();
  void Finish(CURLcode result);
  // Keeps why the transfer fails for InternetGetLastResponseInfoA, the first
  // reason only: a callback's refusal comes before libcurl's own result.
  void Note(uint32_t code, const std::string& text);
  void Fail(uint32_t code, const std::string& text);
  std::string Refusal() const;
  std::string TooLarge() const;
  ResponseCaching Caching() const;
  Answer Judge();
  bool IsHttp() const;
  long Status() const;
  std::string HeaderValues(const char* name) const;
  void StartKeeping();
  void Keep();
  static size_t OnBody(char* data, size_t size, size_t count, void* self);
  static size_t OnHeader(char* data, size_t size, size_t count, void* self);
  static int BeforeRequest(void* self, char*, char*, int, int);

  CURL* easy_ = nullptr;
  CURLM* multi_ = nullptr;
  curl_slist* headers_ = nullptr;
  bool attached_ = false;
  std::string url_;
  Settings settings_;
  Keeping keeping_;
  bool rangeAsked_ = false;   // the caller's headers ask for a part
  bool conditional_ = false;  // the stored entry's validators went out
  bool sawHttps_ = false;
  bool failureNoted_ = false;
  time_t requestTime_ = 0;
  State state_ = State::kRunning;
  Answer answer_ = Answer::kUndecided;
  uint64_t received_ = 0;
  std::string lastResponseLine_;  // the last HTTP status line, or FTP reply
  char errorText_[CURL_ERROR_SIZE] = {};
  std::unique_ptr<CacheEntryWriter> entry_;
  std::vector<uint8_t> pending_;  // arrived, not yet read
  size_t consumed_ = 0;
};

}  // namespace qelinet
