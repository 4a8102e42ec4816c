#include "host/internet/fetched_bodies.h"

#include <list>
#include <mutex>

namespace qelinet {

namespace {

constexpr size_t kMostHeld = 8;
constexpr std::chrono::seconds kLongestHeld{60};

struct Held {
  CacheEntry body;
  SteadyTime heldAt;
};

struct Hold {
  std::mutex lock;
  std::list<Held> bodies;  // oldest first
};

Hold& TheHold() {
  static Hold* hold = new Hold;  // never destroyed: a thread may hold a body while the process exits
  return *hold;
}

void DropOld(std::list<Held>& bodies, SteadyTime now) {
  while (!bodies.empty() && (bodies.size() > kMostHeld || now - bodies.front().heldAt > kLongestHeld))
    bodies.pop_front();
}

}  // namespace

void HoldFetchedBody(CacheEntry body) {
  Hold& hold = TheHold();
  const SteadyTime now = std::chrono::steady_clock::now();
  std::lock_guard<std::mutex> guard(hold.lock);
  for (auto it = hold.bodies.begin(); it != hold.bodies.end(); ++it) {
    if (it->body.Head().url == body.Head().url) {
      hold.bodies.erase(it);
      break;
    }
  }
  hold.bodies.push_back(Held{std::move(body), now});
  DropOld(hold.bodies, now);
}

std::optional<CacheEntry> FetchedBody(const std::string& url, SteadyTime since) {
  Hold& hold = TheHold();
  std::lock_guard<std::mutex> guard(hold.lock);
  DropOld(hold.bodies, std::chrono::steady_clock::now());
  for (const Held& held : hold.bodies)
    if (held.body.Head().url == url) return held.heldAt < since ? std::nullopt : held.body.Duplicate();
  return std::nullopt;
}

}  // namespace qelinet
