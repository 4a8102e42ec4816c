// The reckoning of freshness on its own, against RFC 9111's rules: which
// header states the lifetime, how the age is corrected, when an entry is
// stale, and what a 304 changes.
#include <gtest/gtest.h>

#include "host/internet/freshness.h"

namespace qelinet {
namespace {

constexpr int64_t kNow = 1800000000;  // 2027-01-15, a Friday
constexpr const char* kNowText = "Fri, 15 Jan 2027 08:00:00 GMT";
constexpr int64_t kDefault = 3600;

struct Case {
  const char* what;
  CachingHeaders headers;
  int64_t lifetime;  // kLifetimeUnstated when none is stated
  int64_t initialAge;
  bool noStore;
};

TEST(FreshnessRules, TheLifetimeAndTheAgeComeFromTheHeaders) {
  const Case cases[] = {
      {"nothing", {}, kLifetimeUnstated, 0, false},
      {"max-age", {"max-age=600", "", "", ""}, 600, 0, false},
      {"MAX-AGE in capitals, spaces", {"  Max-Age = 600 ", "", "", ""}, 600, 0, false},
      {"the first max-age counts", {"max-age=60, max-age=600", "", "", ""}, 60, 0, false},
      {"max-age quoted", {"max-age=\"90\"", "", "", ""}, 90, 0, false},
      {"max-age no number: stale", {"max-age=ten", "", "", ""}, 0, 0, false},
      {"max-age beyond 2^31", {"max-age=99999999999999999999", "", "", ""}, int64_t{1} << 31, 0, false},
      {"no-cache", {"no-cache", "", "", ""}, 0, 0, false},
      {"no-cache over max-age", {"max-age=600, no-cache", "", "", ""}, 0, 0, false},
      {"no-cache with field names", {"no-cache=\"Set-Cookie, X-A\", max-age=600", "", "", ""}, 0, 0, false},
      {"no-store", {"no-store", "", "", ""}, kLifetimeUnstated, 0, true},
      {"NO-STORE among others", {"private, NO-STORE, max-age=5", "", "", ""}, 5, 0, true},
      {"a quoted comma is no separator", {"x=\"a, no-store\", max-age=7", "", "", ""}, 7, 0, false},
      {"s-maxage is a shared cache's", {"s-maxage=600", "", "", ""}, kLifetimeUnstated, 0, false},
      {"Expires less Date", {"", "Fri, 15 Jan 2027 09:00:00 GMT", kNowText, ""}, 3600, 0, false},
      {"max-age before Expires", {"max-age=5", "Fri, 15 Jan 2027 09:00:00 GMT", kNowText, ""}, 5, 0, false},
      {"Expires in the past", {"", "Fri, 15 Jan 2027 07:00:00 GMT", kNowText, ""}, 0, 0, false},
      {"Expires no date", {"", "0", kNowText, ""}, 0, 0, false},
      {"Expires without Date: less the time received", {"", "Fri, 15 Jan 2027 08:10:00 GMT", "", ""}, 600, 0, false},
      {"Age", {"max-age=600", "", "", "100"}, 600, 100, false},
      {"Age no number", {"max-age=600", "", "", "old"}, 600, 0, false},
      {"a Date in the past makes an age",
       {"max-age=600", "", "Fri, 15 Jan 2027 07:59:00 GMT", ""}, 600, 60, false},
      {"a Date in the future makes none", {"max-age=600", "", "Fri, 15 Jan 2027 08:30:00 GMT", ""}, 600, 0, false},
      {"Age beats a smaller apparent age", {"", "", "Fri, 15 Jan 2027 07:59:00 GMT", "300"}, kLifetimeUnstated, 300,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ResponseCaching caching = ReadCaching(c.headers, kNow, kNow);
    EXPECT_EQ(caching.noStore, c.noStore);
    EXPECT_EQ(caching.freshness.lifetime, c.lifetime);
    EXPECT_EQ(caching.freshness.initialAge, c.initialAge);
    EXPECT_EQ(caching.freshness.receivedAt, kNow);
  }
}

TEST(FreshnessRules, TheTimeTheRequestTookCountsInTheAge) {
  const ResponseCaching caching = ReadCaching({"max-age=600", "", "", "10"}, kNow - 4, kNow);
  EXPECT_EQ(caching.freshness.initialAge, 14);
}

TEST(FreshnessRules, AnEntryIsFreshWhileItsAgeIsBelowItsLifetime) {
  struct Staleness {
    const char* what;
    Freshness freshness;
    int64_t now;
    bool fresh;
  };
  const Staleness cases[] = {
      {"just stored", {kNow, 0, 600}, kNow, true},
      {"a second before the end", {kNow, 0, 600}, kNow + 599, true},
      {"at the end", {kNow, 0, 600}, kNow + 600, false},
      {"old when it came", {kNow, 550, 600}, kNow + 50, false},
      {"lifetime 0", {kNow, 0, 0}, kNow, false},
      {"the default when none is stated", {kNow, 0, kLifetimeUnstated}, kNow + kDefault - 1, true},
      {"past the default", {kNow, 0, kLifetimeUnstated}, kNow + kDefault, false},
      {"a clock gone back counts no age", {kNow, 0, 600}, kNow - 100000, true},
  };
  for (const Staleness& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(IsFresh(c.freshness, c.now, kDefault), c.fresh);
  }
  EXPECT_FALSE(IsFresh({kNow, 0, kLifetimeUnstated}, kNow, 0)) << "a default of 0 asks every time";
}

TEST(FreshnessRules, A304RenewsTheAgeAndReplacesWhatItStates) {
  const Freshness stored{kNow - 5000, 30, 600};
  const Freshness stating = Refreshed(stored, {kNow, 2, 60});
  EXPECT_EQ(stating.receivedAt, kNow);
  EXPECT_EQ(stating.initialAge, 2);
  EXPECT_EQ(stating.lifetime, 60);
  const Freshness silent = Refreshed(stored, {kNow, 0, kLifetimeUnstated});
  EXPECT_EQ(silent.receivedAt, kNow);
  EXPECT_EQ(silent.lifetime, 600) << "the stored lifetime stays";
}

}  // namespace
}  // namespace qelinet
