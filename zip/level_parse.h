// Parsing for the compression levels: the input in the window turned into
// literal and match tokens. Level 1 takes the better match of the two newest
// positions with the same hash of three bytes, at once (on filtered image
// rows, the match of the newest with the same hash of six); levels 2 to 4 search
// hash chains and take a match at once; levels 5 to 9 lazily, where a match
// waits to see whether one starting at the next position (at 8 and 9, the
// next two) saves more. The chains searched grow with the level.
// Every match is weighed against the literals it replaces (match_costs.h).
#pragma once

#include <cstdint>

#include "zip/block_split.h"
#include "zip/deflate_levels.h"
#include "zip/match_costs.h"
#include "zip/match_finder.h"

struct ParseInput {
  BucketTables* buckets;  // level 1's
  HeadTables* heads;      // level 1's on filtered rows
  ChainTables* chains;    // those of levels 2 to 9
  uint32_t placeOfWindow;  // the place in the whole input of the window's first byte (modulo 2^32)
  const MatchCosts* costs;
  LiteralCostSums* literalSums;  // filled from the costs as the parse goes on; empty (limit 0) before
  const uint8_t* window;  // the window buffer; readable 16 bytes past fill
  int32_t fill;           // bytes of input in the window
  int32_t end;            // positions below end are parsed; a match may run past it up to fill
};

// Parses from *position up to in.end into tokens (one per literal or match,
// at most one per byte), leaving *position just after the last token, and
// counts them by segment (block_split.h). Answers the number of
// tokens. Every position parsed is put into the finder.
uint32_t ParseWindow(const ParseInput& in, const DeflateLevelParams& params, int32_t* position, uint32_t* tokens,
                     ChunkSegments* segments);
