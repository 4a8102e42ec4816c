#include "zip/hash.h"

#include <bit>
#include <cstring>

#include "support/error_codes.h"
#include "support/memory_blocks.h"

int32_t HashCreate(HashChains** chains) {
  auto* created = static_cast<HashChains*>(MemAlloc(sizeof(HashChains), kMemZeroFill));
  if (!created) return kQelNoMemory;
  created->nodesPerPage = kHashNodesPerPage;
  *chains = created;
  return 0;
}

void HashFree(HashChains** chains) {
  if (!chains || !*chains) return;
  HashChains* freed = *chains;
  if (freed->pages) {
    for (uint32_t page = 0; page < freed->pageCount; ++page) MemFree(freed->pages[page]);
    MemFree(freed->pages);
  }
  MemFree(freed);
  *chains = nullptr;
}

// Appends one page to the list, which grows by exactly one entry.
static int32_t AddPage(HashChains* chains) {
  uint32_t count = chains->pageCount;
  auto* list = static_cast<HashNode**>(MemAlloc((count + 1) * sizeof(HashNode*), kMemZeroFill));
  if (!list) return kQelNoMemory;
  auto* page = static_cast<HashNode*>(MemAlloc(chains->nodesPerPage * sizeof(HashNode), 0));
  if (!page) {
    MemFree(list);
    return kQelNoMemory;
  }
  if (count) std::memcpy(list, chains->pages, count * sizeof(HashNode*));
  MemFree(chains->pages);
  list[count] = page;
  chains->pages = list;
  chains->pageCount = count + 1;
  return 0;
}

int32_t HashInsert(HashChains* chains, const uint8_t* bytes, uint32_t position) {
  if (chains->pageCount == 0) {
    if (int32_t result = AddPage(chains)) return result;
  } else if (chains->usedInPage >= chains->nodesPerPage) {
    if (chains->currentPage + 1 >= chains->pageCount) {
      if (int32_t result = AddPage(chains)) return result;
    }
    chains->currentPage += 1;
    chains->usedInPage = 0;
  }
  HashNode* node = &chains->pages[chains->currentPage][chains->usedInPage];
  HashNode*& head = chains->heads[HashOf(bytes)];
  node->next = head;
  node->position = position;
  node->key = HashKey(bytes);
  head = node;
  chains->usedInPage += 1;
  return 0;
}

static inline uint64_t Load64(const uint8_t* bytes) {
  uint64_t value;
  std::memcpy(&value, bytes, sizeof value);
  return value;
}

uint16_t MatchLength(const uint8_t* candidate, const uint8_t* current, const uint8_t* end) {
  // Where the candidate runs into the current position, the candidate's bytes
  // are the ones just compared: comparing in place is the overlapping copy.
  const uint8_t* scan = current + kMinMatch;
  const uint8_t* match = candidate + kMinMatch;
  while (end - scan >= 8) {
    uint64_t difference = Load64(scan) ^ Load64(match);
    if (difference) {
      if constexpr (std::endian::native == std::endian::little)
        scan += std::countr_zero(difference) / 8;
      else
        scan += std::countl_zero(difference) / 8;
      return static_cast<uint16_t>(scan - current);
    }
    scan += 8;
    match += 8;
  }
  while (scan < end && *scan == *match) {
    ++scan;
    ++match;
  }
  return static_cast<uint16_t>(scan - current);
}

uint16_t LongestMatch(const HashNode* newest, const uint8_t* blockStart, const uint8_t* current,
                      int32_t maxLength, uint16_t* distance) {
  const uint32_t key = HashKey(current);
  const uint8_t* end = current + maxLength;
  int32_t bestLength = 0;
  uint32_t bestPosition = 0;
  int32_t visited = 0;
  // Only a strictly longer match replaces the best, so among equal lengths
  // the newest (nearest) stays.
  for (const HashNode* node = newest; node && bestLength < kHashGoodLength && visited < kHashMaxVisits;
       node = node->next, ++visited) {
    if (node->key != key) continue;
    const uint8_t* candidate = blockStart + node->position;
    int32_t length;
    if (maxLength == kMinMatch) {
      length = kMinMatch;
    } else {
      // A candidate that differs at the best length cannot be longer.
      if (bestLength >= kMinMatch && (bestLength >= maxLength || candidate[bestLength] != current[bestLength]))
        continue;
      length = MatchLength(candidate, current, end);
    }
    if (length > bestLength) {
      bestLength = length;
      bestPosition = node->position;
    }
  }
  *distance = static_cast<uint16_t>(static_cast<uint32_t>(current - blockStart) - bestPosition);
  return static_cast<uint16_t>(bestLength);
}
