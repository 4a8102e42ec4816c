// Match finding over the sliding window of the compression levels. Matches
// reach back up to 32768 bytes, across chunks and blocks.
//
// Two finders share one record: level 1 keeps, for each hash of four bytes,
// the two newest positions (a bucket); the other levels keep hash chains of
// four bytes (the newest position of each hash, and for every position of the
// last 32 KB the one before it with the same hash) and, for matches of three
// bytes, the newest position of each hash of three.
//
// Positions are window indexes, stored as 16-bit offsets from a base that
// follows the parse position (rebasing moves it forward; offsets that fall
// below -32767 become kNoPosition). The window moves by whole multiples of
// 32768 bytes, and `previous` is indexed by a position's low 15 bits, so the
// tables stay where they are when it moves: only the base moves with it.
#pragma once

#include <cstdint>

#include "zip/hash.h"

constexpr int32_t kWindowSize = 32768;
constexpr int32_t kWindowMask = kWindowSize - 1;
constexpr int16_t kNoPosition = INT16_MIN;

constexpr uint32_t kBucketHashBits = 15;
constexpr uint32_t kChainHashBits = 16;
constexpr uint32_t kShortHashBits = 15;

// How far the parse position may get ahead of the base before a rebase, and
// how far a rebase moves the base: every position a step inserts, up to a
// match and two lazy looks ahead of it, still fits a 16-bit offset, and every
// position of the window behind it as well.
constexpr int32_t kRebaseAt = kWindowSize - 1024;
constexpr int32_t kRebaseBy = 16384;

struct MatchFinder {
  int32_t base;        // window position that the stored offsets count from
  uint8_t chains;      // 1: hash chains and three-byte heads; 0: buckets
  int16_t buckets[1u << kBucketHashBits][2];
  int16_t chainHeads[1u << kChainHashBits];
  int16_t previous[kWindowSize];
  int16_t shortHeads[1u << kShortHashBits];
};

// Empty tables of the kind the level uses, based at position 0.
void MatchFinderReset(MatchFinder* finder, bool chains);
// Moves the base forward by kRebaseBy.
void MatchFinderRebase(MatchFinder* finder);

inline void MatchFinderFollow(MatchFinder* finder, int32_t position) {
  if (position - finder->base >= kRebaseAt) MatchFinderRebase(finder);
}

inline uint32_t HashFour(const uint8_t* bytes, uint32_t bits) { return (HashLoad32(bytes) * 0x1E35A7BDu) >> (32 - bits); }
inline uint32_t HashThree(const uint8_t* bytes, uint32_t bits) {
  return ((HashLoad32(bytes) << 8) * 0x1E35A7BDu) >> (32 - bits);
}

// The length of the match of candidate with current, up to maxLength bytes,
// eight at a time. Eight bytes are read even near the end of the input: the
// window has room after it, and the length is cut to maxLength.
inline uint32_t MatchLengthUpTo(const uint8_t* candidate, const uint8_t* current, uint32_t maxLength) {
  uint32_t length = 0;
  for (;;) {
    const uint64_t difference = HashLoad64(candidate + length) ^ HashLoad64(current + length);
    if (difference) {
      length += EqualLeadingBytes(difference);
      break;
    }
    length += 8;
    if (length >= maxLength) break;
  }
  return length < maxLength ? length : maxLength;
}
