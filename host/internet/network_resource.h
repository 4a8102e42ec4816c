// A URL fetched with libcurl while it is read: http, https and ftp (redirects
// too, within a bound), certificates and host names verified, the bytes
// handed to the reader and copied into a cache entry as they come. The entry
// is committed when the reader reaches the end of a transfer that ended well:
// every byte the server announced has come and, for HTTP, the final status
// is 2xx. A transfer closed before its end, or broken, leaves no entry.
#pragma once

#include <curl/curl.h>

#include <memory>
#include <string>
#include <vector>

#include "host/internet/cache.h"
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

class NetworkResource : public UrlResource {
 public:
  // Starts the transfer and waits for its first bytes or its end. Null when
  // it fails before, for HTTP also when the final status is not 2xx. The
  // entry may be null: the bytes are then kept nowhere.
  static std::shared_ptr<NetworkResource> Open(const std::string& url, const TransferOptions& options,
                                               std::unique_ptr<CacheEntryWriter> entry);
  ~NetworkResource() override;

  // A failure after some bytes hands those first and fails the next call.
  bool Read(uint8_t* buffer, uint32_t count, uint32_t& done) override;
  // A transfer goes one way: only its cache entry can be positioned.
  std::optional<uint64_t> Seek(int64_t, uint32_t, uint64_t) override { return std::nullopt; }

 private:
  enum class State { kRunning, kComplete, kFailed };

  NetworkResource() = default;
  bool Start(const std::string& url, const TransferOptions& options);
  // One round of the transfer: whatever has arrived, or a wait of at most a
  // second for more. libcurl's own timeouts end a stalled transfer.
  void Pull();
  void Finish(CURLcode result);
  bool StatusAccepted() const;
  static size_t OnBody(char* data, size_t size, size_t count, void* self);

  CURL* easy_ = nullptr;
  CURLM* multi_ = nullptr;
  curl_slist* headers_ = nullptr;
  bool attached_ = false;
  State state_ = State::kRunning;
  int statusAccepted_ = -1;  // -1 until the first body bytes ask
  std::unique_ptr<CacheEntryWriter> entry_;
  std::vector<uint8_t> pending_;  // arrived, not yet read
  size_t consumed_ = 0;
};

}  // namespace qelinet
