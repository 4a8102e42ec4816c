/*
 * Turns a caller's URL text into the single spelling used both for the request and as the cache
 * key. Escaped first percent-encodes the bytes libcurl's parser should not see raw, then
 * RequestUrl parses the result, checks the scheme, drops the fragment and reads the whole URL
 * back.
 */
#include "host/internet/request_url.h"

#include <curl/curl.h>

#include <cstring>
#include <memory>

namespace qelinet {

namespace {

// '%' is not in the set, so an existing "%20" passes through unchanged instead of becoming
// "%2520".
bool NeverInUrl(unsigned char c) { return c <= 0x20 || c >= 0x7F || std::strchr("\"<>\\^`{|}", c) != nullptr; }

std::string Escaped(std::string_view text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string escaped;
  for (unsigned char c : text) {
    if (NeverInUrl(c)) {
      escaped += '%';
      escaped += kHex[c >> 4];
      escaped += kHex[c & 15];
    } else {
      escaped += static_cast<char>(c);
    }
  }
  return escaped;
}

struct CurlText {
  char* text = nullptr;
  ~CurlText() { curl_free(text); }
};

}  // namespace

std::optional<std::string> RequestUrl(std::string_view text) {
  // Refused here, since Escaped would otherwise turn a NUL into "%00".
  if (text.find('\0') != std::string_view::npos) return std::nullopt;
  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> url(curl_url(), curl_url_cleanup);
  if (!url || curl_url_set(url.get(), CURLUPART_URL, Escaped(text).c_str(), 0) != CURLUE_OK) return std::nullopt;
  CurlText scheme;
  if (curl_url_get(url.get(), CURLUPART_SCHEME, &scheme.text, 0) != CURLUE_OK) return std::nullopt;
  if (std::strcmp(scheme.text, "http") != 0 && std::strcmp(scheme.text, "https") != 0 &&
      std::strcmp(scheme.text, "ftp") != 0)
    return std::nullopt;
  CurlText whole;
  if (curl_url_set(url.get(), CURLUPART_FRAGMENT, nullptr, 0) != CURLUE_OK ||
      curl_url_get(url.get(), CURLUPART_URL, &whole.text, CURLU_NO_DEFAULT_PORT) != CURLUE_OK)
    return std::nullopt;
  return std::string(whole.text);
}

}  // namespace qelinet
