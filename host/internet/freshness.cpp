#include "host/internet/freshness.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <optional>
#include <string_view>

namespace qelinet {

namespace {

// Delta-seconds beyond 2^31 count as 2^31 (RFC 9111 section 1.2.2).
constexpr int64_t kLongestDelta = int64_t{1} << 31;

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

bool SameWord(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return std::tolower(x) == std::tolower(y); });
}

// A run of digits, or nothing.
std::optional<int64_t> DeltaSeconds(std::string_view text) {
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"') text = text.substr(1, text.size() - 2);
  if (text.empty()) return std::nullopt;
  int64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = std::min(kLongestDelta, value * 10 + (c - '0'));
  }
  return value;
}

std::optional<int64_t> HttpDate(const std::string& text) {
  if (text.empty()) return std::nullopt;
  const time_t when = curl_getdate(text.c_str(), nullptr);
  if (when == -1) return std::nullopt;
  return static_cast<int64_t>(when);
}

struct Directives {
  bool noStore = false;
  bool noCache = false;
  bool hasMaxAge = false;
  std::optional<int64_t> maxAge;  // nothing when its value is no number
};

// Cache-Control: directives separated by commas, a comma inside a quoted
// value (no-cache="a, b") belonging to the value.
Directives ReadDirectives(std::string_view text) {
  Directives found;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = start;
    bool quoted = false;
    while (end < text.size() && (quoted || text[end] != ',')) {
      if (text[end] == '"') quoted = !quoted;
      ++end;
    }
    std::string_view directive = Trimmed(text.substr(start, end - start));
    const size_t equals = directive.find('=');
    const std::string_view name = Trimmed(directive.substr(0, equals));
    const std::string_view value = equals == std::string_view::npos ? "" : Trimmed(directive.substr(equals + 1));
    if (SameWord(name, "no-store")) {
      found.noStore = true;
    } else if (SameWord(name, "no-cache")) {
      found.noCache = true;  // with field names too: the whole response is asked for again
    } else if (SameWord(name, "max-age") && !found.hasMaxAge) {
      found.hasMaxAge = true;
      found.maxAge = DeltaSeconds(value);
    }
    start = end + 1;
  }
  return found;
}

}  // namespace

ResponseCaching ReadCaching(const CachingHeaders& headers, int64_t requestTime, int64_t responseTime) {
  ResponseCaching caching;
  const Directives directives = ReadDirectives(headers.cacheControl);
  caching.noStore = directives.noStore;

  const std::optional<int64_t> date = HttpDate(headers.date);
  const int64_t apparentAge = date ? std::max<int64_t>(0, responseTime - *date) : 0;
  const int64_t ageValue = DeltaSeconds(headers.age).value_or(0);
  const int64_t responseDelay = std::max<int64_t>(0, responseTime - requestTime);
  Freshness& freshness = caching.freshness;
  freshness.receivedAt = responseTime;
  freshness.initialAge = std::max(apparentAge, ageValue + responseDelay);

  if (directives.noCache) {
    freshness.lifetime = 0;
  } else if (directives.hasMaxAge) {
    freshness.lifetime = directives.maxAge.value_or(0);  // a max-age that is no number is stale
  } else if (!headers.expires.empty()) {
    // An Expires that is no date (such as "0") is in the past.
    const std::optional<int64_t> expires = HttpDate(headers.expires);
    freshness.lifetime = expires ? std::max<int64_t>(0, *expires - date.value_or(responseTime)) : 0;
  }
  return caching;
}

Freshness Refreshed(const Freshness& stored, const Freshness& notModified) {
  Freshness refreshed = notModified;
  if (notModified.lifetime == kLifetimeUnstated) refreshed.lifetime = stored.lifetime;
  return refreshed;
}

bool IsFresh(const Freshness& freshness, int64_t now, int64_t defaultLifetime) {
  const int64_t lifetime = freshness.lifetime == kLifetimeUnstated ? defaultLifetime : freshness.lifetime;
  const int64_t age = freshness.initialAge + std::max<int64_t>(0, now - freshness.receivedAt);
  return lifetime > age;
}

}  // namespace qelinet
