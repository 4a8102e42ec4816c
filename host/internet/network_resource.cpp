#include "host/internet/network_resource.h"

#include <curl/header.h>
#include <strings.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "host/internet/fetched_bodies.h"
#include "host/internet/freshness.h"
#include "host/internet/last_response.h"

namespace qelinet {

namespace {

constexpr const char* kProtocols = "http,https,ftp";
constexpr size_t kLongestValidator = 4096;

bool BeginsWithAnyCase(const std::string& text, const char* prefix) {
  return strncasecmp(text.c_str(), prefix, std::strlen(prefix)) == 0;
}

// A validator goes back to the server as it came; one that could not (a
// control character, an endless text) is not kept.
std::string Validator(const std::string& value) {
  if (value.size() > kLongestValidator) return {};
  for (char c : value)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return {};
  return value;
}

std::string WithoutLineEnd(const char* data, size_t size) {
  while (size > 0 && (data[size - 1] == '\r' || data[size - 1] == '\n')) --size;
  return std::string(data, size);
}

// WinINet's number for a failed transfer.
uint32_t InternetError(CURLcode result) {
  switch (result) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
      return kErrorInternetNameNotResolved;
    case CURLE_COULDNT_CONNECT:
      return kErrorInternetCannotConnect;
    case CURLE_OPERATION_TIMEDOUT:
      return kErrorInternetTimeout;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
      return kErrorInternetInvalidCa;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_ENGINE_NOTFOUND:
      return kErrorSecurityChannel;
    case CURLE_TOO_MANY_REDIRECTS:
    case CURLE_UNSUPPORTED_PROTOCOL:
      return kErrorRedirectFailed;
    case CURLE_WEIRD_SERVER_REPLY:
      return kErrorInvalidServerResponse;
    case CURLE_PARTIAL_FILE:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_FILESIZE_EXCEEDED:
      return kErrorInternetConnectionAborted;
    default:
      return kErrorInternetInternal;
  }
}

}  // namespace

std::shared_ptr<NetworkResource> NetworkResource::Open(const std::string& url, const TransferOptions& options,
                                                       Keeping keeping) {
  // The transfer's callbacks hold its address: it lives where it is made.
  std::shared_ptr<NetworkResource> resource(new NetworkResource);
  resource->url_ = url;
  resource->settings_ = options.settings;
  resource->keeping_ = std::move(keeping);
  if (!resource->Start(url, options)) {
    resource->Note(kErrorInternetInternal, "the transfer cannot be set up");
    return nullptr;
  }
  while (resource->state_ == State::kRunning && resource->pending_.empty()) resource->Pull();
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
  std::vector<std::string> lines = options.headers;
  bool askedConditionally = false;
  for (const std::string& line : lines) {
    rangeAsked_ = rangeAsked_ || BeginsWithAnyCase(line, "Range:");
    askedConditionally = askedConditionally || BeginsWithAnyCase(line, "If-");
  }
  // A stored entry is asked for again with its validators, unless the caller
  // asks for a part or sets conditions of its own.
  if (const CacheEntry* stored = keeping_.stored; stored && !rangeAsked_ && !askedConditionally) {
    if (!stored->Head().etag.empty()) lines.push_back("If-None-Match: " + stored->Head().etag);
    if (!stored->Head().lastModified.empty()) lines.push_back("If-Modified-Since: " + stored->Head().lastModified);
    conditional_ = !stored->Head().etag.empty() || !stored->Head().lastModified.empty();
  }
  for (const std::string& line : lines) {
    curl_slist* longer = curl_slist_append(headers_, line.c_str());
    if (!longer) return false;
    headers_ = longer;
  }
  const Settings& settings = options.settings;
  const long timeLimit = static_cast<long>(settings.maxSeconds * 1000);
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
             // The bounds: the whole transfer, however it trickles, and its size,
             // refused at once when announced.
             curl_easy_setopt(easy_, CURLOPT_TIMEOUT_MS, timeLimit) == CURLE_OK &&
             curl_easy_setopt(easy_, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(settings.maxBytes)) ==
                 CURLE_OK &&
             curl_easy_setopt(easy_, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK &&
             curl_easy_setopt(easy_, CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK &&
             curl_easy_setopt(easy_, CURLOPT_HTTPHEADER, headers_) == CURLE_OK &&
             curl_easy_setopt(easy_, CURLOPT_ERRORBUFFER, errorText_) == CURLE_OK &&
             curl_easy_setopt(easy_, CURLOPT_PREREQFUNCTION, &NetworkResource::BeforeRequest) == CURLE_OK &&
             curl_easy_setopt(easy_, CURLOPT_PREREQDATA, this) == CURLE_OK &&
             curl_easy_setopt(easy_, CURLOPT_HEADERFUNCTION, &NetworkResource::OnHeader) == CURLE_OK &&
             curl_easy_setopt(easy_, CURLOPT_HEADERDATA, this) == CURLE_OK &&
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
  requestTime_ = std::time(nullptr);
  if (!set || curl_multi_add_handle(multi_, easy_) != CURLM_OK) return false;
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

void NetworkResource::Note(uint32_t code, const std::string& text) {
  if (failureNoted_) return;
  SetLastResponse(code, text);
  failureNoted_ = true;
}

void NetworkResource::Fail(uint32_t code, const std::string& text) {
  Note(code, text);
  state_ = State::kFailed;
  entry_.reset();  // removes the entry's file
}

// Why an answer is not the resource: its status line, and for a part, what
// was wrong with it.
std::string NetworkResource::Refusal() const {
  std::string text = lastResponseLine_.empty() ? "HTTP status " + std::to_string(Status()) : lastResponseLine_;
  if (Status() == 206) text += " (a part, to a request for the whole resource)";
  return text;
}

void NetworkResource::Finish(CURLcode result) {
  if (state_ != State::kRunning) return;
  if (result != CURLE_OK) {
    if (answer_ == Answer::kRefused) {
      Fail(static_cast<uint32_t>(Status()), Refusal());
    } else if (result == CURLE_FILESIZE_EXCEEDED) {
      Fail(kErrorInternetConnectionAborted, TooLarge());
    } else if (!IsHttp() && (result == CURLE_REMOTE_FILE_NOT_FOUND || result == CURLE_REMOTE_ACCESS_DENIED)) {
      Fail(static_cast<uint32_t>(Status()), lastResponseLine_.empty() ? curl_easy_strerror(result) : lastResponseLine_);
    } else {
      Fail(InternetError(result), errorText_[0] ? errorText_ : curl_easy_strerror(result));
    }
    return;
  }
  if (IsHttp() && Status() == 304 && conditional_) {
    state_ = State::kNotModified;
    return;
  }
  if (Judge() == Answer::kRefused) {
    Fail(static_cast<uint32_t>(Status()), Refusal());
    return;
  }
  // A body shorter or longer than announced is no whole resource (the
  // answers that never have one aside).
  if (IsHttp() && Status() != 204 && Status() != 205) {
    const std::string announced = HeaderValues("Content-Length");
    if (!announced.empty() && announced != std::to_string(received_)) {
      Fail(kErrorInvalidServerResponse, "the body is " + std::to_string(received_) +
                                            " bytes long, but its Content-Length says " + announced);
      return;
    }
  }
  if (answer_ == Answer::kWhole && received_ == 0) StartKeeping();  // an empty body: no OnBody started it
  state_ = State::kComplete;
}

std::string NetworkResource::TooLarge() const {
  return "the resource is larger than " + std::to_string(settings_.maxBytes) + " bytes (QELPNG_URL_MAX_BYTES)";
}

bool NetworkResource::IsHttp() const {
  const char* scheme = nullptr;
  return curl_easy_getinfo(easy_, CURLINFO_SCHEME, &scheme) == CURLE_OK && scheme &&
         strncasecmp(scheme, "http", 4) == 0;
}

long NetworkResource::Status() const {
  long status = 0;
  return curl_easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &status) == CURLE_OK ? status : 0;
}

// The values of the final answer's fields of this name, joined by commas.
std::string NetworkResource::HeaderValues(const char* name) const {
  std::string joined;
  curl_header* header = nullptr;
  for (size_t index = 0; curl_easy_header(easy_, name, index, CURLH_HEADER, -1, &header) == CURLHE_OK; ++index) {
    if (!joined.empty()) joined += ", ";
    joined += header->value;
    if (index + 1 >= header->amount) break;
  }
  return joined;
}

// Decided once the final answer is known (its first body bytes, or its end).
NetworkResource::Answer NetworkResource::Judge() {
  if (answer_ != Answer::kUndecided) return answer_;
  if (!IsHttp()) {
    answer_ = Answer::kWhole;  // an FTP transfer that ends well has sent the whole file
    return answer_;
  }
  const long status = Status();
  if (status == 200 || status == 203)
    answer_ = Answer::kWhole;
  else if (status == 206)
    answer_ = rangeAsked_ ? Answer::kHandedOnly : Answer::kRefused;  // a part is not the resource
  else if (status >= 200 && status <= 299)
    answer_ = Answer::kHandedOnly;
  else
    answer_ = Answer::kRefused;  // an error page is never handed over as the resource
  return answer_;
}

ResponseCaching NetworkResource::Caching() const {
  if (!IsHttp()) return ReadCaching({}, requestTime_, std::time(nullptr));
  CachingHeaders headers;
  headers.cacheControl = HeaderValues("Cache-Control");
  headers.expires = HeaderValues("Expires");
  headers.date = HeaderValues("Date");
  headers.age = HeaderValues("Age");
  return ReadCaching(headers, requestTime_, std::time(nullptr));
}

EntryHead NetworkResource::Head() const {
  EntryHead head;
  head.url = url_;
  head.freshness = Caching().freshness;
  if (IsHttp()) {
    head.etag = Validator(HeaderValues("ETag"));
    // A modification time within the second of the answer could be followed
    // by another change in the same second, which If-Modified-Since would
    // not see: such a time is no validator (RFC 9110 section 8.8.2.2). A
    // second more allows for file systems whose clock lags the server's.
    const std::string modified = Validator(HeaderValues("Last-Modified"));
    const std::string date = HeaderValues("Date");
    const time_t modifiedAt = curl_getdate(modified.c_str(), nullptr);
    const time_t answeredAt = date.empty() ? std::time(nullptr) : curl_getdate(date.c_str(), nullptr);
    if (!modified.empty() && modifiedAt != -1 && answeredAt != -1 && answeredAt - modifiedAt >= 2)
      head.lastModified = modified;
  }
  return head;
}

// The entry a whole body goes to: the cache folder, or memory when there is
// none or the server says the response must not be stored.
void NetworkResource::StartKeeping() {
  if (!keeping_.keep) return;
  const bool noStore = Caching().noStore;
  if (noStore && keeping_.cache) keeping_.cache->Remove(url_);  // the stored answer is superseded
  entry_ = keeping_.cache && !noStore ? keeping_.cache->StartEntry(Head()) : StartMemoryEntry(Head());
}

void NetworkResource::Keep() {
  std::optional<CacheEntry> kept = entry_ ? entry_->Commit() : std::nullopt;
  entry_.reset();
  if (kept)
    HoldFetchedBody(std::move(*kept));
  else
    SetLastResponse(kErrorInternetInternal, "the body could be kept neither in the cache nor in memory");
}

size_t NetworkResource::OnHeader(char* data, size_t size, size_t count, void* self) {
  auto* resource = static_cast<NetworkResource*>(self);
  const size_t bytes = size * count;
  try {
    // HTTP: each answer's status line (of redirects too); FTP: every reply.
    if (!resource->IsHttp() || (bytes > 5 && std::memcmp(data, "HTTP/", 5) == 0))
      resource->lastResponseLine_ = WithoutLineEnd(data, bytes);
  } catch (const std::bad_alloc&) {
    return 0;  // no exception may pass through libcurl
  }
  return bytes;
}

// Before each request, the first and every redirect's: once on https, the
// transfer never goes to another scheme.
int NetworkResource::BeforeRequest(void* self, char*, char*, int, int) {
  auto* resource = static_cast<NetworkResource*>(self);
  const char* scheme = nullptr;
  if (curl_easy_getinfo(resource->easy_, CURLINFO_SCHEME, &scheme) != CURLE_OK || !scheme)
    return CURL_PREREQFUNC_ABORT;
  const bool https = strcasecmp(scheme, "https") == 0;
  if (resource->sawHttps_ && !https) {
    char* target = nullptr;
    curl_easy_getinfo(resource->easy_, CURLINFO_EFFECTIVE_URL, &target);
    resource->Note(kErrorHttpsToHttpOnRedirect,
                   std::string("a redirect from https to ") + (target ? target : scheme) + " is refused");
    return CURL_PREREQFUNC_ABORT;
  }
  resource->sawHttps_ = resource->sawHttps_ || https;
  return CURL_PREREQFUNC_OK;
}

size_t NetworkResource::OnBody(char* data, size_t size, size_t count, void* self) {
  auto* resource = static_cast<NetworkResource*>(self);
  const size_t bytes = size * count;
  const Answer answer = resource->Judge();
  if (answer == Answer::kRefused) return CURL_WRITEFUNC_ERROR;
  if (bytes > resource->settings_.maxBytes - std::min(resource->received_, resource->settings_.maxBytes)) {
    resource->Note(kErrorInternetConnectionAborted, resource->TooLarge());
    return CURL_WRITEFUNC_ERROR;
  }
  const auto* first = reinterpret_cast<const uint8_t*>(data);
  try {
    if (answer == Answer::kWhole && !resource->entry_ && resource->received_ == 0) resource->StartKeeping();
    resource->pending_.insert(resource->pending_.end(), first, first + bytes);
  } catch (const std::bad_alloc&) {
    return CURL_WRITEFUNC_ERROR;  // no exception may pass through libcurl
  }
  resource->received_ += bytes;
  // A body that can be kept nowhere still reaches the reader.
  if (resource->entry_ && !resource->entry_->Append({first, bytes})) resource->entry_.reset();
  return bytes;
}

bool NetworkResource::Read(uint8_t* buffer, uint32_t count, uint32_t& done) {
  done = 0;
  while (done < count) {
    if (consumed_ < pending_.size()) {
      const size_t step = std::min<size_t>(count - done, pending_.size() - consumed_);
      std::memcpy(buffer + done, pending_.data() + consumed_, step);
      consumed_ += step;
      done += static_cast<uint32_t>(step);
      continue;
    }
    pending_.clear();
    consumed_ = 0;
    if (state_ != State::kRunning) break;
    Pull();
  }
  // Kept once read to its end: the reader has had every byte of a whole transfer.
  if (state_ == State::kComplete && consumed_ == pending_.size() && answer_ == Answer::kWhole && keeping_.keep) {
    Keep();
    keeping_.keep = false;
  }
  return done > 0 || state_ != State::kFailed;
}

}  // namespace qelinet
