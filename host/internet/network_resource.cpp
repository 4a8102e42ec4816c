/*
 * Runs one transfer on a curl multi handle of its own, without a thread: it advances only while
 * Open or Read calls Pull. Pull lets libcurl hand body bytes to OnBody, which queues them in
 * pending_ for Read and also appends them to the cache entry, if there is one. Finish settles
 * state_ once, and Read commits the entry when a complete transfer has been read out. An entry
 * dropped before that removes its temporary file.
 */
#include "host/internet/network_resource.h"

#include <strings.h>

#include <algorithm>
#include <cstring>
#include <new>

namespace qelinet {

namespace {

// Set for redirects too, so a server cannot redirect the transfer to another scheme such as file.
constexpr const char* kProtocols = "http,https,ftp";

}  // namespace

std::shared_ptr<NetworkResource> NetworkResource::Open(const std::string& url, const TransferOptions& options,
                                                       std::unique_ptr<CacheEntryWriter> entry) {
  // The transfer's callbacks hold its address: it lives where it is made.
  std::shared_ptr<NetworkResource> resource(new NetworkResource);
  resource->entry_ = std::move(entry);
  if (!resource->Start(url, options)) return nullptr;
  while (resource->state_ == State::kRunning && resource->pending_.empty()) resource->Pull();
  // A transfer that failed after some bytes came is still opened: Read delivers those bytes before
  // it reports the failure. An empty body that ended well opens too.
  if (resource->state_ == State::kFailed && resource->pending_.empty()) return nullptr;
  return resource;
}

// Also runs after a Start that stopped halfway, hence the checks. The easy handle leaves the multi
// handle before either is cleaned up, and the header list goes last because libcurl uses it
// without copying it.
NetworkResource::~NetworkResource() {
  if (attached_) curl_multi_remove_handle(multi_, easy_);
  if (easy_) curl_easy_cleanup(easy_);
  if (multi_) curl_multi_cleanup(multi_);
  curl_slist_free_all(headers_);
}

bool NetworkResource::Start(const std::string& url, const TransferOptions& options) {
  easy_ = curl_easy_init();
  multi_ = curl_multi_init();
  if (!easy_ || !multi_) return false;
  for (const std::string& line : options.headers) {
    // A failed append returns null and leaves the old list intact, so headers_ keeps it for the
    // destructor to free.
    curl_slist* longer = curl_slist_append(headers_, line.c_str());
    if (!longer) return false;
    headers_ = longer;
  }
  const Settings& settings = options.settings;
  bool set = curl_easy_setopt(easy_, CURLOPT_URL, url.c_str()) == CURLE_OK &&
             curl_easy_setopt(easy_, CURLOPT_PROTOCOLS_STR, kProtocols) == CURLE_OK &&
             curl_easy_setopt(easy_, CURLOPT_REDIR_PROTOCOLS_STR, kProtocols) == CURLE_OK &&
             curl_easy_setopt(easy_, CURLOPT_FOLLOWLOCATION, 1L) == CURLE_OK &&
             curl_easy_setopt(easy_, CURLOPT_MAXREDIRS, settings.maxRedirects) == CURLE_OK &&
             curl_easy_setopt(easy_, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
             curl_easy_setopt(easy_, CURLOPT_CONNECTTIMEOUT, settings.connectTimeoutSeconds) == CURLE_OK &&
             // A stall: less than a byte a second over the whole stall time,
             // while the body comes and while an answer is awaited.
             curl_easy_setopt(easy_, CURLOPT_LOW_SPEED_LIMIT, 1L) == CURLE_OK &&
             curl_easy_setopt(easy_, CURLOPT_LOW_SPEED_TIME, settings.stallTimeoutSeconds) == CURLE_OK &&
             curl_easy_setopt(easy_, CURLOPT_SERVER_RESPONSE_TIMEOUT, settings.stallTimeoutSeconds) == CURLE_OK &&
             curl_easy_setopt(easy_, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK &&
             curl_easy_setopt(easy_, CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK &&
             curl_easy_setopt(easy_, CURLOPT_HTTPHEADER, headers_) == CURLE_OK &&
             curl_easy_setopt(easy_, CURLOPT_WRITEFUNCTION, &NetworkResource::OnBody) == CURLE_OK &&
             curl_easy_setopt(easy_, CURLOPT_WRITEDATA, this) == CURLE_OK;
  if (set && !options.agent.empty())
    set = curl_easy_setopt(easy_, CURLOPT_USERAGENT, options.agent.c_str()) == CURLE_OK;
  if (set && !settings.caBundle.empty())
    set = curl_easy_setopt(easy_, CURLOPT_CAINFO, settings.caBundle.c_str()) == CURLE_OK;
  switch (options.proxy.kind) {
    case ProxyChoice::Kind::kEnvironment:
      break;
    case ProxyChoice::Kind::kNone:
      set = set && curl_easy_setopt(easy_, CURLOPT_PROXY, "") == CURLE_OK;  // the environment's too
      break;
    case ProxyChoice::Kind::kNamed:
      set = set && curl_easy_setopt(easy_, CURLOPT_PROXY, options.proxy.proxy.c_str()) == CURLE_OK &&
            curl_easy_setopt(easy_, CURLOPT_NOPROXY, options.proxy.bypass.c_str()) == CURLE_OK;
      break;
  }
  if (!set || curl_multi_add_handle(multi_, easy_) != CURLM_OK) return false;
  // Set only after the add succeeded, so the destructor removes just a handle that was really
  // added.
  attached_ = true;
  return true;
}

void NetworkResource::Pull() {
  int running = 0;
  if (curl_multi_perform(multi_, &running) != CURLM_OK) {
    // Any code but CURLE_OK would do here: Finish only tells success from failure.
    Finish(CURLE_FAILED_INIT);
    return;
  }
  int queued = 0;
  while (CURLMsg* message = curl_multi_info_read(multi_, &queued))
    if (message->msg == CURLMSG_DONE) Finish(message->data.result);
  // Waits up to a second for network activity, but only with nothing left to read, so that bytes
  // just received are returned at once.
  if (state_ == State::kRunning && consumed_ == pending_.size()) curl_multi_poll(multi_, nullptr, 0, 1000, nullptr);
}

void NetworkResource::Finish(CURLcode result) {
  // The first result stands; a later one cannot turn a failed transfer into a complete one.
  if (state_ != State::kRunning) return;
  // The status is checked here as well as in OnBody, which is not called for an answer without a
  // body, such as an empty 404.
  const bool whole = result == CURLE_OK && StatusAccepted();
  if (!whole) entry_.reset();  // removes the entry's file
  state_ = whole ? State::kComplete : State::kFailed;
}

// HTTP bodies count only with a 2xx status (redirects followed, the last
// answer's); an FTP transfer that ends well has sent the whole file.
bool NetworkResource::StatusAccepted() const {
  const char* scheme = nullptr;
  if (curl_easy_getinfo(easy_, CURLINFO_SCHEME, &scheme) != CURLE_OK || !scheme) return false;
  // Comparing four letters without regard to case covers both http and https.
  if (strncasecmp(scheme, "http", 4) != 0) return true;
  long status = 0;
  return curl_easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &status) == CURLE_OK && status >= 200 && status <= 299;
}

size_t NetworkResource::OnBody(char* data, size_t size, size_t count, void* self) {
  auto* resource = static_cast<NetworkResource*>(self);
  const size_t bytes = size * count;
  // Below zero means not yet judged: the first piece of the body decides for all that follow. For
  // a 404 with a page, the error returned next makes libcurl end the transfer before any byte is
  // queued.
  if (resource->statusAccepted_ < 0) resource->statusAccepted_ = resource->StatusAccepted() ? 1 : 0;
  if (resource->statusAccepted_ == 0) return CURL_WRITEFUNC_ERROR;
  const auto* first = reinterpret_cast<const uint8_t*>(data);
  try {
    resource->pending_.insert(resource->pending_.end(), first, first + bytes);
  } catch (const std::bad_alloc&) {
    return CURL_WRITEFUNC_ERROR;  // no exception may pass through libcurl
  }
  // A failed write loses only the entry; the reader still gets the bytes.
  if (resource->entry_ && !resource->entry_->Append({first, bytes})) resource->entry_.reset();
  return bytes;
}

bool NetworkResource::Read(uint8_t* buffer, uint32_t count, uint32_t& done) {
  done = 0;
  while (done < count) {
    if (consumed_ < pending_.size()) {
      // With 100 bytes asked for and 30 unread, this copies 30, and the loop then pulls for the
      // other 70.
      const size_t step = std::min<size_t>(count - done, pending_.size() - consumed_);
      std::memcpy(buffer + done, pending_.data() + consumed_, step);
      consumed_ += step;
      done += static_cast<uint32_t>(step);
      continue;
    }
    // Reached only when every queued byte is consumed, so nothing unread is lost and the queue
    // does not grow with the whole body.
    pending_.clear();
    consumed_ = 0;
    if (state_ != State::kRunning) break;
    Pull();
  }
  // Stored once read to its end: the reader has had every byte of a whole transfer.
  if (state_ == State::kComplete && consumed_ == pending_.size() && entry_) {
    // A read that takes exactly the last bytes may stop while state_ is still kRunning; the entry
    // is then stored by a later Read that pulls the end. The result of Commit is not passed on, as
    // the reader has its bytes either way.
    entry_->Commit();
    entry_.reset();
  }
  // Bytes copied before a failure still count as success; the next call, with nothing left to
  // copy, answers false.
  return done > 0 || state_ != State::kFailed;
}

}  // namespace qelinet
