// The bodies this process has just fetched whole or confirmed (by a 304), held
// open for the offline open that follows: the driver fetches a URL online and
// then opens it offline, and that open must be served what the fetch got even
// when the cache may not keep it (no-store, no-cache, a freshness of 0, the
// cache off or unusable, a full disk). A body is handed only to an offline
// session opened before it came, so a later open asks the server again.
// Every such session may have it (two threads may open one URL at once), and
// held bodies are few: the newest eight, for a minute at most.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "host/internet/cache.h"

namespace qelinet {

using SteadyTime = std::chrono::steady_clock::time_point;

// Holds the body of the URL (replacing one held before).
void HoldFetchedBody(CacheEntry body);

// The URL's held body, on a descriptor of its own, when it came at or after since.
std::optional<CacheEntry> FetchedBody(const std::string& url, SteadyTime since);

}  // namespace qelinet
