// Hash chains and match search of one deflate block. Every position of the
// block is indexed by its first three bytes; a search walks the chain of the
// current position's bytes, newest first, and answers the longest earlier
// match. The chains are made afresh for every block, so no match reaches into
// an earlier block.
//
// The search at a position sees exactly the positions up to three before it,
// so the chains of a whole block can be made before its first search: the
// positions of each chain stand together in one array, in rising order, and a
// search reads its chain backwards from the newest position it may see. The
// walk is then a run over an array, with no link to wait for between one
// candidate and the next, and it visits the very positions, in the very
// order, that chains grown position by position would give.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

constexpr uint32_t kHashHeads = 32768;      // the hash of three bytes lies in 0..32767
constexpr uint32_t kHashPositions = 32768;  // positions of one block
constexpr int32_t kHashMaxVisits = 128;     // nodes visited by one search at most
constexpr int32_t kHashGoodLength = 256;    // a match this long ends the search
constexpr int32_t kMinMatch = 3;

struct HashChains {
  uint16_t chainStart[kHashHeads];     // where each chain begins in positions
  uint16_t chainOf[kHashPositions];    // the hash of each position indexed; once indexed, where its chain begins
  uint16_t places[kHashPositions];     // where each position indexed stands in positions
  uint16_t positions[kHashPositions];  // the positions of each chain together, in rising order
};

// The three bytes at bytes as one key, the first in bits 0..7.
inline uint32_t HashKey(const uint8_t* bytes) {
  return bytes[0] | (uint32_t{bytes[1]} << 8) | (uint32_t{bytes[2]} << 16);
}

inline uint32_t HashOf(const uint8_t* bytes) {
  return bytes[0] ^ ((bytes[1] ^ (uint32_t{bytes[2]} << 3)) << 4);
}

// Chains for a block: 0, or -4500 (nothing stored).
int32_t HashCreate(HashChains** chains);
void HashFree(HashChains** chains);  // null pointer or null chains: nothing

// Indexes the positions 0 to count - 1 of the block (each with its three
// bytes inside it; at most 32768), replacing what the chains held.
void HashIndexBlock(HashChains* chains, const uint8_t* block, uint32_t count);

inline uint32_t HashLoad32(const uint8_t* bytes) {
  uint32_t value;
  std::memcpy(&value, bytes, sizeof value);
  return value;
}

inline uint64_t HashLoad64(const uint8_t* bytes) {
  uint64_t value;
  std::memcpy(&value, bytes, sizeof value);
  return value;
}

// The number of equal bytes at the start of two words whose difference
// (their XOR, read little-endian) is not 0. A 32-bit processor counts the
// halves, the upper one only where the lower one is 0, by a conditional move.
inline uint32_t EqualLeadingBytes(uint64_t difference) {
  if constexpr (sizeof(void*) >= sizeof(uint64_t)) {
    return static_cast<uint32_t>(std::countr_zero(difference)) >> 3;
  } else {
    const uint32_t low = static_cast<uint32_t>(difference);
    const uint32_t high = static_cast<uint32_t>(difference >> 32);
    const uint32_t highBits = low ? 0 : static_cast<uint32_t>(std::countr_zero(high));
    return (static_cast<uint32_t>(std::countr_zero(low)) + highBits) >> 3;
  }
}

// Eight times EqualLeadingBytes: the count of equal bits rounded down to whole bytes.
inline uint32_t EqualLeadingBits(uint64_t difference) {
  if constexpr (sizeof(void*) >= sizeof(uint64_t)) {
    return static_cast<uint32_t>(std::countr_zero(difference)) & ~7u;
  } else {
    return EqualLeadingBytes(difference) << 3;
  }
}

// 3 plus the number of further bytes from candidate + 3 on that equal those
// from current + 3 on, up to end (current + the maximum length). The caller
// knows the first three bytes are equal. Where the candidate runs into the
// current position, its bytes are the ones just compared: comparing in place
// is what the decoder's overlapping copy reproduces.
inline uint16_t MatchLength(const uint8_t* candidate, const uint8_t* current, const uint8_t* end) {
  const uint8_t* scan = current + kMinMatch;
  const uint8_t* match = candidate + kMinMatch;
  while (end - scan >= 8) {
    uint64_t difference = HashLoad64(scan) ^ HashLoad64(match);
    if (difference) return static_cast<uint16_t>(scan + EqualLeadingBytes(difference) - current);
    scan += 8;
    match += 8;
  }
  while (scan < end && *scan == *match) {
    ++scan;
    ++match;
  }
  return static_cast<uint16_t>(scan - current);
}

// The places in positions of the candidates a search at the position sees,
// newest first: from *newest down to *oldest (none when *newest < *oldest).
// Position - 1 and position - 2 stand just before the position itself when
// they share its chain, and are not seen yet; at most 128 are visited.
inline void SeenPlaces(const HashChains* chains, uint32_t position, int32_t* newest, int32_t* oldest) {
  const uint16_t* positions = chains->positions;
  const int32_t first = chains->chainOf[position];
  int32_t place = static_cast<int32_t>(chains->places[position]) - 1;
  while (place >= first && positions[place] + static_cast<uint32_t>(kMinMatch) > position) --place;
  *newest = place;
  *oldest = place - kHashMaxVisits + 1 > first ? place - kHashMaxVisits + 1 : first;
}

// The rest of a walk from the candidate at place, whose first eight bytes
// equal the position's, which is then the longest so far: lengths followed
// past eight bytes, down to the place oldest, and a match of 256 bytes or
// more ending the walk. Rare, and kept out of the hot loop.
struct BestMatch {
  uint32_t bits;      // eight times the length
  uint32_t position;
};
BestMatch WalkOnFromLongCandidate(const uint16_t* positions, int32_t place, int32_t oldest, const uint8_t* block,
                                  const uint8_t* current, const uint8_t* end);

// The search of LongestMatch for a position with at least eight bytes from
// it to end (the end of the comparison: the position + the maximum length):
// eight times the length of the best match, or less than 24 when there is
// none, with the match's position.
//
// A candidate's first eight bytes are compared in one word: most matches end
// in them. Only a strictly longer match replaces the best, by conditional
// moves, so among equal lengths the newest (nearest) stays; a candidate whose
// three bytes differ (a collision) gives less than 3 and never replaces it.
inline BestMatch SearchWithEightAhead(const HashChains* chains, const uint8_t* block, uint32_t position,
                                      const uint8_t* end) {
  static_assert(std::endian::native == std::endian::little, "words are read little-endian");
  int32_t newest, oldest;
  SeenPlaces(chains, position, &newest, &oldest);
  const uint8_t* current = block + position;
  const uint64_t word = HashLoad64(current);
  uint32_t bestBits = 8 * (kMinMatch - 1);
  uint32_t best = 0;
  // Places, not pointers: a pointer before the first place (an empty walk
  // starts at -1, a full one ends there) would be undefined.
  const uint16_t* positions = chains->positions;
  for (int32_t place = newest; place >= oldest; --place) {
    const uint32_t candidatePosition = positions[place];
    const uint64_t difference = word ^ HashLoad64(block + candidatePosition);
    if (difference == 0) [[unlikely]]
      return WalkOnFromLongCandidate(positions, place, oldest, block, current, end);
    const uint32_t bits = EqualLeadingBits(difference);
    best = bits > bestBits ? candidatePosition : best;
    bestBits = bits > bestBits ? bits : bestBits;
  }
  return {bestBits, best};
}

// The longest match for the indexed position among the positions of its
// chain up to position - 3, with at most maxLength bytes (3..258); 0 when
// none of them has the position's three bytes. The walk visits at most 128
// positions of the chain, colliding ones included, and ends at a match of 256
// bytes or more. The distance of the match goes to *distance.
inline uint16_t LongestMatch(const HashChains* chains, const uint8_t* block, uint32_t position, int32_t maxLength,
                             uint16_t* distance) {
  const uint8_t* current = block + position;
  const uint8_t* end = current + maxLength;
  uint32_t bestLength = 0, bestPosition = 0;
  if (maxLength >= 8) {
    const BestMatch best = SearchWithEightAhead(chains, block, position, end);
    bestLength = best.bits >> 3;
    bestPosition = best.position;
  } else {
    int32_t newest, oldest;
    SeenPlaces(chains, position, &newest, &oldest);
    const uint32_t key = HashKey(current);
    for (int32_t place = newest; place >= oldest; --place) {
      const uint32_t candidatePosition = chains->positions[place];
      const uint8_t* candidate = block + candidatePosition;
      if (HashKey(candidate) == key) {
        const uint32_t length = MatchLength(candidate, current, end);
        if (length > bestLength) bestLength = length, bestPosition = candidatePosition;
      }
    }
  }
  if (bestLength < static_cast<uint32_t>(kMinMatch)) return 0;
  *distance = static_cast<uint16_t>(position - bestPosition);
  return static_cast<uint16_t>(bestLength);
}
