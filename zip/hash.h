// Hash chains and match search of one deflate block. Every position of the
// block is indexed by its first three bytes; a search walks the chain of the
// current position's bytes, newest first, and answers the longest earlier
// match. The compressor builds the chains afresh for every block, so no match
// reaches into an earlier block.
#pragma once

#include <cstdint>

constexpr uint32_t kHashHeads = 32768;        // the hash of three bytes lies in 0..32767
constexpr uint32_t kHashNodesPerPage = 2730;  // a block of 32768 positions needs 13 pages
constexpr int32_t kHashMaxVisits = 128;       // nodes visited by one search at most
constexpr int32_t kHashGoodLength = 256;      // a match this long ends the search
constexpr int32_t kMinMatch = 3;
constexpr int32_t kMaxMatch = 258;

struct HashNode {
  HashNode* next;     // the node inserted before it into the same chain; null at the end
  uint32_t position;  // index from the block's first byte
  uint32_t key;       // the three bytes at the position, the first in bits 0..7
};

struct HashChains {
  HashNode* heads[kHashHeads];  // newest node of each chain, null for an empty chain
  HashNode** pages;             // the node pages, null until the first insertion
  uint32_t currentPage;         // index of the page being filled
  uint32_t pageCount;           // entries in pages
  uint32_t usedInPage;          // nodes used in the current page
  uint32_t nodesPerPage;
};

// The three bytes at bytes as one key, the first in bits 0..7.
inline uint32_t HashKey(const uint8_t* bytes) {
  return bytes[0] | (uint32_t{bytes[1]} << 8) | (uint32_t{bytes[2]} << 16);
}

inline uint32_t HashOf(const uint8_t* bytes) {
  return bytes[0] ^ ((bytes[1] ^ (uint32_t{bytes[2]} << 3)) << 4);
}

int32_t HashCreate(HashChains** chains);  // 0, or -4500 (nothing stored)
void HashFree(HashChains** chains);       // null pointer or null chains: nothing

// 0, or -4500 when a node page or a longer page list cannot be allocated; the
// position is then not indexed and the compressor gives the block up, since a
// skipped position would change the stream.
int32_t HashInsert(HashChains* chains, const uint8_t* bytes, uint32_t position);

inline HashNode* HashLookup(const HashChains* chains, const uint8_t* bytes) {
  return chains->heads[HashOf(bytes)];
}

// The longest match for current among the chain that begins at newest, with
// at most maxLength bytes (3..258); 0 when no node has current's three bytes.
// The distance of the match goes to *distance.
uint16_t LongestMatch(const HashNode* newest, const uint8_t* blockStart, const uint8_t* current,
                      int32_t maxLength, uint16_t* distance);

// 3 plus the number of further bytes from candidate + 3 on that equal those
// from current + 3 on, up to end (current + the maximum length). The caller
// knows the first three bytes are equal.
uint16_t MatchLength(const uint8_t* candidate, const uint8_t* current, const uint8_t* end);
