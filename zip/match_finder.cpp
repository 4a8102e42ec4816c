#include "zip/match_finder.h"

#include <algorithm>

namespace {

template <size_t kCount>
void Clear(int16_t (&table)[kCount]) {
  std::fill(table, table + kCount, kNoPosition);
}

template <size_t kCount>
void MoveDown(int16_t (&table)[kCount]) {
  for (int16_t& offset : table) offset = static_cast<int16_t>(std::max<int32_t>(offset - kRebaseBy, kNoPosition));
}

}  // namespace

void MatchFinderReset(MatchFinder* finder, bool chains) {
  finder->base = 0;
  finder->chains = chains ? 1 : 0;
  if (chains) {
    Clear(finder->chainHeads);
    Clear(finder->previous);
    Clear(finder->shortHeads);
  } else {
    std::fill(&finder->buckets[0][0], &finder->buckets[0][0] + 2 * (1u << kBucketHashBits), kNoPosition);
  }
}

void MatchFinderRebase(MatchFinder* finder) {
  finder->base += kRebaseBy;
  if (finder->chains) {
    MoveDown(finder->chainHeads);
    MoveDown(finder->previous);
    MoveDown(finder->shortHeads);
  } else {
    int16_t* offsets = &finder->buckets[0][0];
    for (uint32_t i = 0; i < 2 * (1u << kBucketHashBits); ++i)
      offsets[i] = static_cast<int16_t>(std::max<int32_t>(offsets[i] - kRebaseBy, kNoPosition));
  }
}
