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
  uint16_t* hashes = chains->chainOf;
  uint16_t* places = chains->places;
  // The hashes alone first: a loop the compiler can run on many positions at once.
  for (uint32_t position = 0; position < count; ++position) hashes[position] = static_cast<uint16_t>(HashOf(block + position));
  std::memset(chainStart, 0, sizeof chains->chainStart);
  for (uint32_t position = 0; position < count; ++position) chainStart[hashes[position]] += 1;
  // Each chain's count becomes where it ends, four chains at a time: the
  // running sums never exceed the count, so no 16-bit lane carries into the
  // next. What the chains before add is kept in every lane, and grows by a
  // sum made apart from it, so that one addition is all that waits from one
  // step to the next.
  uint64_t before = 0;
  for (uint32_t hash = 0; hash < kHashHeads; hash += 4) {
    uint64_t lanes;
    std::memcpy(&lanes, chainStart + hash, sizeof lanes);
    lanes += lanes << 16;
    lanes += lanes << 32;
    const uint64_t ends = lanes + before;
    std::memcpy(chainStart + hash, &ends, sizeof ends);
    before += (lanes >> 48) * 0x0001000100010001u;
  }
  // Placing the positions from the last down moves each chain's end back to
  // where it begins.
  for (uint32_t position = count; position-- > 0;) {
    const uint16_t place = --chainStart[hashes[position]];
    chains->positions[place] = static_cast<uint16_t>(position);
    places[position] = place;
  }
  // A search needs where its position's chain begins, and no longer the hash.
  for (uint32_t position = 0; position < count; ++position) hashes[position] = chainStart[hashes[position]];
}

BestMatch WalkOnFromLongCandidate(const uint16_t* positions, int32_t place, int32_t oldest, const uint8_t* block,
                                  const uint8_t* current, const uint8_t* end) {
  // The candidate at place has eight equal bytes, so it is the longest so far.
  uint32_t bestLength = MatchLength(block + positions[place], current, end);
  uint32_t bestPosition = positions[place];
  const auto maxLength = static_cast<uint32_t>(end - current);
  const uint64_t word = HashLoad64(current);
  // Only a candidate equal in its first eight bytes and in the eight that
  // end at the best length can be longer, and none can be longer than the
  // maximum: the others are passed over without counting their bytes.
  while (bestLength < static_cast<uint32_t>(kHashGoodLength) && bestLength < maxLength && --place >= oldest) {
    const uint8_t* candidate = block + positions[place];
    if ((HashLoad64(candidate) ^ word) | (HashLoad64(candidate + bestLength - 7) ^ HashLoad64(current + bestLength - 7)))
      continue;
    const uint32_t length = MatchLength(candidate, current, end);
    if (length > bestLength) bestLength = length, bestPosition = positions[place];
  }
  return {8 * bestLength, bestPosition};
}

void HashFree(HashChains** chains) {
  if (!chains || !*chains) return;
  MemFree(*chains);
  *chains = nullptr;
}
