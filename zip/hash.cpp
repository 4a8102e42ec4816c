#include "zip/hash.h"

#include <cstring>

#include "support/error_codes.h"
#include "support/memory_blocks.h"

int32_t HashCreate(HashChains** chains) {
  auto* created = static_cast<HashChains*>(MemAlloc(sizeof(HashChains), 0));
  if (!created) return kQelNoMemory;
  *chains = created;
  return 0;
}

void HashIndexBlock(HashChains* chains, const uint8_t* block, uint32_t count) {
  uint16_t* chainStart = chains->chainStart;
  uint16_t* hashes = chains->hashes;
  uint16_t* places = chains->places;
  std::memset(chainStart, 0, sizeof chains->chainStart);
  for (uint32_t position = 0; position < count; ++position) {
    const uint32_t hash = HashOf(block + position);
    hashes[position] = static_cast<uint16_t>(hash);
    chainStart[hash] += 1;
  }
  // Each chain's count becomes where it ends; placing the positions from the
  // last down then moves it back to where the chain begins.
  uint32_t end = 0;
  for (uint32_t hash = 0; hash < kHashHeads; ++hash) {
    end += chainStart[hash];
    chainStart[hash] = static_cast<uint16_t>(end);
  }
  for (uint32_t position = count; position-- > 0;) {
    const uint16_t place = --chainStart[hashes[position]];
    chains->positions[place] = static_cast<uint16_t>(position);
    places[position] = place;
  }
}

void HashFree(HashChains** chains) {
  if (!chains || !*chains) return;
  MemFree(*chains);
  *chains = nullptr;
}
