// The record of live documents and pages on its own: objects made and
// released in any order, far beyond the table's first size, against a plain
// set; and threads that make, look up and release objects of their own
// while the others do the same.

#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <set>
#include <thread>
#include <vector>

#include "driver/live_objects.h"

namespace {

// Addresses standing for records: 8-byte aligned, never dereferenced.
struct alignas(8) Stand {
  uint64_t bytes[2];
};

PngPage* PageAt(std::vector<Stand>& stands, size_t i) { return reinterpret_cast<PngPage*>(&stands[i]); }
PngDocument* DocumentAt(std::vector<Stand>& stands, size_t i) { return reinterpret_cast<PngDocument*>(&stands[i]); }

// Makes and releases stands at random, at most maxLive at once, checking
// every stand's liveness, of both kinds, every checkEvery steps. Even stands
// are pages, odd ones documents.
void Churn(std::vector<Stand>& stands, std::set<size_t>& live, size_t maxLive, int steps, int checkEvery) {
  std::mt19937 random(21);
  for (int step = 0; step < steps; ++step) {
    const size_t i = random() % stands.size();
    const bool page = i % 2 == 0;
    if (live.count(i)) {
      page ? ForgetLivePage(PageAt(stands, i)) : ForgetLiveDocument(DocumentAt(stands, i));
      live.erase(i);
    } else if (live.size() < maxLive) {
      ASSERT_TRUE(page ? RecordLivePage(PageAt(stands, i)) : RecordLiveDocument(DocumentAt(stands, i)));
      live.insert(i);
    }
    if (step % checkEvery != 0) continue;
    for (size_t j = 0; j < stands.size(); ++j) {
      const bool expected = live.count(j) != 0;
      ASSERT_EQ(j % 2 == 0 ? IsLivePage(PageAt(stands, j)) : IsLiveDocument(DocumentAt(stands, j)), expected)
          << "stand " << j << " at step " << step;
      ASSERT_FALSE(j % 2 == 0 ? IsLiveDocument(DocumentAt(stands, j)) : IsLivePage(PageAt(stands, j)))
          << "of the other kind, stand " << j;
    }
  }
}

// A few objects in the first, small table, where runs of entries often wrap
// round its end, then many, through its growth.
TEST(LiveObjects, ObjectsMadeAndReleasedInAnyOrderAreLiveExactlyInBetween) {
  std::vector<Stand> stands(5000);
  std::set<size_t> live;
  std::vector<Stand> few(24);
  std::set<size_t> fewLive;
  Churn(few, fewLive, 7, 50000, 1);
  Churn(stands, live, 3000, 40000, 997);
  for (size_t i : fewLive) i % 2 == 0 ? ForgetLivePage(PageAt(few, i)) : ForgetLiveDocument(DocumentAt(few, i));
  for (size_t i : live) i % 2 == 0 ? ForgetLivePage(PageAt(stands, i)) : ForgetLiveDocument(DocumentAt(stands, i));
  for (size_t j = 0; j < stands.size(); j += 2) EXPECT_FALSE(IsLivePage(PageAt(stands, j)));

  EXPECT_FALSE(IsLivePage(nullptr));
  EXPECT_FALSE(IsLiveDocument(nullptr));
  ASSERT_TRUE(RecordLivePage(PageAt(stands, 0)));
  EXPECT_FALSE(IsLivePage(reinterpret_cast<PngPage*>(reinterpret_cast<char*>(&stands[0]) + 2)))
      << "an address inside a live record";
  ForgetLivePage(PageAt(stands, 0));
}

TEST(LiveObjects, ThreadsMakeLookUpAndReleaseTheirObjectsAtTheSameTime) {
  constexpr int kThreads = 8;
  constexpr size_t kEach = 300;
  std::vector<std::vector<Stand>> stands(kThreads, std::vector<Stand>(kEach));
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      std::vector<Stand>& mine = stands[static_cast<size_t>(t)];
      for (int round = 0; round < 20; ++round) {
        for (size_t i = 0; i < kEach; ++i)
          if (!RecordLivePage(PageAt(mine, i))) ++wrong;
        for (size_t i = 0; i < kEach; ++i)
          if (!IsLivePage(PageAt(mine, i)) || IsLiveDocument(DocumentAt(mine, i))) ++wrong;
        for (size_t i = round % 2; i < kEach; i += 2) ForgetLivePage(PageAt(mine, i));
        for (size_t i = 0; i < kEach; ++i)
          if (IsLivePage(PageAt(mine, i)) != ((i + round) % 2 == 1)) ++wrong;
        for (size_t i = 1 - round % 2; i < kEach; i += 2) ForgetLivePage(PageAt(mine, i));
        for (size_t i = 0; i < kEach; ++i)
          if (IsLivePage(PageAt(mine, i))) ++wrong;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
