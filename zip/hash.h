// Hash chains and match search of one deflate block. Every position of the
// block is indexed by its first three bytes; a search walks the chain of the
// current position's bytes, newest first, and answers the longest earlier
// match. The chains are emptied for every block, so no match reaches into an
// earlier block.
//
// The compressor inserts every position of a block once, in rising order, so
// a chain's nodes live in one array indexed by position: a node is the link to
// the next older position of its chain, and its key is the block's own three
// bytes at that position. That keeps a whole block's chains in 128 KB, near
// the processor, with nothing allocated while a block is analysed.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

constexpr uint32_t kHashHeads = 32768;      // the hash of three bytes lies in 0..32767
constexpr uint32_t kHashPositions = 32768;  // positions of one block
constexpr int16_t kHashChainEnd = -1;
constexpr int32_t kHashMaxVisits = 128;     // nodes visited by one search at most
constexpr int32_t kHashGoodLength = 256;    // a match this long ends the search
constexpr int32_t kMinMatch = 3;

struct HashNode {
  int16_t next;  // the position inserted before it into the same chain; kHashChainEnd at the end
};

struct HashChains {
  int16_t heads[kHashHeads];         // newest position of each chain; kHashChainEnd for an empty chain
  HashNode nodes[kHashPositions];    // the node of each position inserted
};

// The three bytes at bytes as one key, the first in bits 0..7.
inline uint32_t HashKey(const uint8_t* bytes) {
  return bytes[0] | (uint32_t{bytes[1]} << 8) | (uint32_t{bytes[2]} << 16);
}

inline uint32_t HashOf(const uint8_t* bytes) {
  return bytes[0] ^ ((bytes[1] ^ (uint32_t{bytes[2]} << 3)) << 4);
}

// Empty chains: 0, or -4500 (nothing stored).
int32_t HashCreate(HashChains** chains);
// Empties every chain, for the next block.
void HashReset(HashChains* chains);
void HashFree(HashChains** chains);  // null pointer or null chains: nothing

// Indexes the position (below 32768, each once, in rising order) whose three
// bytes stand at bytes.
inline void HashInsertHashed(HashChains* chains, uint32_t hash, uint32_t position) {
  int16_t& head = chains->heads[hash];
  chains->nodes[position].next = head;
  head = static_cast<int16_t>(position);
}

inline void HashInsert(HashChains* chains, const uint8_t* bytes, uint32_t position) {
  HashInsertHashed(chains, HashOf(bytes), position);
}

// The newest position of the chain of the three bytes (or of their hash), or
// kHashChainEnd.
inline int32_t HashLookupHashed(const HashChains* chains, uint32_t hash) { return chains->heads[hash]; }
inline int32_t HashLookup(const HashChains* chains, const uint8_t* bytes) { return chains->heads[HashOf(bytes)]; }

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
    if (difference) return static_cast<uint16_t>(scan + std::countr_zero(difference) / 8 - current);
    scan += 8;
    match += 8;
  }
  while (scan < end && *scan == *match) {
    ++scan;
    ++match;
  }
  return static_cast<uint16_t>(scan - current);
}

// The longest match for current among the chain from position newest on (all
// of its positions before current), with at most maxLength bytes (3..258);
// 0 when no position of the chain has current's three bytes. The walk visits
// at most 128 nodes, colliding ones included, and ends at a match of 256
// bytes or more. The distance of the match goes to *distance.
inline uint16_t LongestMatch(const HashChains* chains, int32_t newest, const uint8_t* blockStart,
                             const uint8_t* current, int32_t maxLength, uint16_t* distance) {
  static_assert(std::endian::native == std::endian::little, "words are read little-endian");
  const uint8_t* end = current + maxLength;
  const HashNode* nodes = chains->nodes;
  // Only a strictly longer match replaces the best, so among equal lengths
  // the newest (nearest) stays; a node whose three bytes differ (a collision)
  // gives less than 3 and never replaces it.
  int32_t bestLength = kMinMatch - 1;
  int32_t bestPosition = 0;
  int32_t position = newest;
  if (maxLength >= 8) {
    // A candidate's first eight bytes in one word: most matches end in them,
    // so most nodes take the best by conditional moves, without a branch on
    // the data.
    const uint64_t word = HashLoad64(current);
    // nodesLeft - 1 and the position are both at least 0 while the walk goes
    // on, so one test of their union ends it at the chain's end or its limit.
    for (int32_t nodesLeft = kHashMaxVisits; (position | (nodesLeft - 1)) >= 0; --nodesLeft) {
      const uint8_t* candidate = blockStart + position;
      const uint64_t difference = HashLoad64(candidate) ^ word;
      int32_t length;
      if (difference != 0) [[likely]] {
        length = std::countr_zero(difference) >> 3;
      } else {
        length = MatchLength(candidate, current, end);
        if (length >= kHashGoodLength) {
          if (length > bestLength) bestLength = length, bestPosition = position;
          break;
        }
      }
      const bool longer = length > bestLength;
      bestLength = longer ? length : bestLength;
      bestPosition = longer ? position : bestPosition;
      position = nodes[position].next;
    }
  } else {
    const uint32_t key = HashKey(current);
    for (int32_t visited = 0; position != kHashChainEnd && visited < kHashMaxVisits; ++visited) {
      const uint8_t* candidate = blockStart + position;
      if (HashKey(candidate) == key) {
        const int32_t length = MatchLength(candidate, current, end);
        if (length > bestLength) bestLength = length, bestPosition = position;
      }
      position = nodes[position].next;
    }
  }
  if (bestLength < kMinMatch) return 0;
  *distance = static_cast<uint16_t>(static_cast<int32_t>(current - blockStart) - bestPosition);
  return static_cast<uint16_t>(bestLength);
}
