// How long a stored response may be served without asking its server again,
// reckoned as an HTTP cache reckons it (RFC 9111 section 4.2): the lifetime
// the response states (Cache-Control max-age, else Expires less Date;
// no-cache states 0, so that every use asks the server first), against its
// age (the Age header and the Date header's lag, then the time it has been
// stored). A lifetime it does not state is the session's default, looked at
// when the entry is used, so that a changed setting applies to entries
// already stored. Times are Unix times in seconds.
#pragma once

#include <cstdint>
#include <string>

namespace qelinet {

inline constexpr int64_t kLifetimeUnstated = -1;

struct Freshness {
  int64_t receivedAt = 0;  // when the response came, or a 304 confirmed it
  int64_t initialAge = 0;  // how old it was then
  int64_t lifetime = kLifetimeUnstated;
};

// The header fields that decide it, as received; empty when absent.
struct CachingHeaders {
  std::string cacheControl;  // every Cache-Control field, joined by commas
  std::string expires;
  std::string date;
  std::string age;
};

struct ResponseCaching {
  bool noStore = false;  // Cache-Control: no-store: never kept
  Freshness freshness;
};

// requestTime: when the request went out; responseTime: when the answer came.
ResponseCaching ReadCaching(const CachingHeaders& headers, int64_t requestTime, int64_t responseTime);

// A stored response after a 304 that confirmed it: the 304's age, and its
// lifetime where the 304 states one (its fields replace the stored ones).
Freshness Refreshed(const Freshness& stored, const Freshness& notModified);

bool IsFresh(const Freshness& freshness, int64_t now, int64_t defaultLifetime);

}  // namespace qelinet
