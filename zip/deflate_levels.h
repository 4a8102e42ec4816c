// The compression levels 0 to 9 of the compressor, as zlib numbers them: 0
// stores, 1 is fastest, 9 smallest. Each level is a way of parsing the input
// into literals and matches (level_parse.h); the blocks, their codes and
// their types are chosen by the same rules at every level from 1 on.
#pragma once

#include <cstdint>

constexpr int32_t kDeflateLevelMax = 9;

enum class ParseKind : uint8_t {
  Buckets,  // the better match of the two newest positions with the same hash of three bytes, taken at once
  Heads,    // the match of the newest position with the same hash of six bytes, taken where it pays
  Greedy,   // the longest match along the hash chain, taken at once
  Lazy,     // a match waits while the next position's saves more
  Lazy2,    // the same, looking two positions ahead
};

struct DeflateLevelParams {
  ParseKind kind;
  uint16_t chainLength;  // candidates visited by one search along a chain
  uint16_t goodLength;   // a waiting match this long searches ahead with a quarter of the chain
  uint16_t lazyLength;   // a match this long is taken without waiting (lazy); its positions are not inserted (greedy)
  uint16_t niceLength;   // a match this long ends the search
  uint8_t splitBlocks;   // blocks are cut where the statistics change (else one block a chunk)
};

// Levels 1 to 9, for any input or for filtered image rows.
const DeflateLevelParams& LevelParams(int32_t level, bool filteredRows);

// The FLG byte of the zlib header for the level (its FLEVEL as zlib sets it,
// with the check bits that make CMF 0x78 and FLG a multiple of 31).
uint8_t LevelFlagByte(int32_t level);
