// Match finding over the sliding window of the compression levels. Matches
// reach back up to 32768 bytes, across chunks and blocks.
//
// Three finders, each with tables of its own: level 1 keeps, for each hash of
// three bytes, the two newest positions (a bucket), or on filtered image rows
// the newest position of each hash of six bytes (a head); the other levels keep
// hash chains of four bytes (the newest position of each hash, and for every position of the
// last 32 KB the one before it with the same hash) and, for matches of three
// bytes, buckets of the two newest positions of each hash of three.
//
// A position is kept as the low 16 bits of its place in the whole input, and
// read back as the distance from the position searched: stored positions
// never need moving, whether the window moves or the input goes on. An entry
// can be stale (older than 64 KB, or never written), and then names some
// other position of the window: every candidate's bytes are compared before
// it is used, so such an entry only costs a comparison, and a chain is
// followed only while its distances grow, so no stale link can turn it into
// a loop. The tables start zeroed, so that the output never depends on
// memory the stream did not write.
#pragma once

#include <cstdint>

#include "zip/hash.h"

constexpr int32_t kWindowSize = 32768;
constexpr uint32_t kWindowMask = kWindowSize - 1;

constexpr uint32_t kBucketHashBits = 15;
constexpr uint32_t kHeadHashBits = 16;
constexpr uint32_t kChainHashBits = 16;
constexpr uint32_t kShortHashBits = 15;

// Level 1's tables.
struct BucketTables {
  uint16_t buckets[1u << kBucketHashBits][2];
};

// Level 1's tables on filtered rows.
struct HeadTables {
  uint16_t heads[1u << kHeadHashBits];
};

// The tables of levels 2 to 9.
struct ChainTables {
  uint16_t chainHeads[1u << kChainHashBits];
  uint16_t previous[kWindowSize];
  uint16_t shortBuckets[1u << kShortHashBits][2];
};

inline uint32_t HashFour(const uint8_t* bytes, uint32_t bits) { return (HashLoad32(bytes) * 0x1E35A7BDu) >> (32 - bits); }
// Of the first six of the eight bytes read.
inline uint32_t HashSix(const uint8_t* bytes, uint32_t bits) {
  return static_cast<uint32_t>(((HashLoad64(bytes) << 16) * 0x9E3779B97F4A7C15ull) >> (64 - bits));
}
inline uint32_t HashThree(const uint8_t* bytes, uint32_t bits) {
  return ((HashLoad32(bytes) << 8) * 0x1E35A7BDu) >> (32 - bits);
}

// The distance back from the position at `place` (its place in the whole
// input) to the one stored as `stored`; 0 for an entry that names the
// position itself, which is never a candidate.
inline uint32_t StoredDistance(uint32_t place, uint16_t stored) { return (place - stored) & 0xFFFF; }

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
