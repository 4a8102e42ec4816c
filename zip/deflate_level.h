// The compression levels inside the deflate engine's state machine. A stream
// given a level (DeflateSetLevel) runs the same top states and block steps as
// the plain compressor, with these in the places where the plain one cuts
// and analyses its blocks of 32768 bytes:
//
// - Input gathers in a window buffer behind up to 64 KB of earlier input, and
//   is parsed a chunk at a time, when the buffer is full or the end is asked
//   for. Matches reach back 32768 bytes across chunks and blocks. The buffer,
//   and those of a chunk's tokens, grow with the input up to their full
//   size, so that a small input takes little memory; the match finder's
//   tables are those its level uses.
// - A chunk's tokens are cut into blocks by their statistics (block_split.h);
//   each block gets its optimal codes, and goes out as a dynamic-Huffman,
//   fixed-code or stored block, whichever is smallest.
// - Level 0 stores: blocks of 65535 bytes, the last one shorter.
//
// Since chunks end where the window is full, the stream depends only on the
// input, never on how it was handed over or how much output room each run had.
#pragma once

#include <cstdint>

#include "zip/block_split.h"
#include "zip/deflate_levels.h"
#include "zip/match_costs.h"
#include "zip/match_finder.h"

struct DeflateStream;

// Block types, as BTYPE numbers them.
constexpr uint32_t kBlockStored = 0;
constexpr uint32_t kBlockFixed = 1;
constexpr uint32_t kBlockDynamic = 2;

struct DeflateLevelState {
  const DeflateLevelParams* params;  // null for level 0
  uint8_t* window;        // input, with room to read a few bytes past its end
  int32_t capacity;       // bytes of input the window holds when full
  int32_t windowRoom;     // bytes of input its buffer has room for: grown as input comes, up to capacity
  int32_t fill;           // bytes of input in it
  int32_t parsePosition;  // the first byte not yet parsed
  int32_t chunkStart;     // the first byte of the chunk being written
  uint8_t finalChunk;     // the chunk holds the end of the input
  BucketTables* buckets;  // level 1's match finder
  HeadTables* heads;      // that of level 1 on filtered rows
  ChainTables* chains;    // that of levels 2 to 9
  uint32_t placeOfWindow; // the place in the whole input of the window's first byte
  MatchCosts costs;
  LiteralCostSums literalSums;
  uint32_t* tokens;       // the chunk's tokens
  uint32_t tokenRoom;     // tokens the buffer holds, and so the segments' arrays: as many as the window's room
  uint32_t tokenCount;
  ChunkSegments segments;
  BlockPlan plan;
  uint8_t costsKnown;     // the costs come from a chunk already parsed
  uint32_t blockIndex;    // the block of the plan being written; plan.count when a new chunk is due
  uint32_t blockTokenStart;  // where the block's tokens start in the chunk's
  uint32_t blockByteStart;   // where its input starts, from the chunk's first byte
  uint32_t blockType;     // kBlockStored, kBlockFixed or kBlockDynamic
  // A stored block goes out in parts of at most 65535 bytes.
  int32_t storedNext;     // window position of the next byte to store
  int32_t storedPartEnd;
  int32_t storedEnd;
};

// Makes the level's buffers (at the stream's first run), for any input or
// for filtered image rows (DeflateSetFilteredRows): 0 or -4500.
int32_t LevelStart(DeflateStream* s, int32_t level, bool filteredRows);
// Releases them; nothing for a stream without them.
void LevelRelease(DeflateStream* s);

// The Fill state: copies input into the window. 1 while the window has room
// and input is used up; 0 when a chunk is due (the window full, or the end
// asked for by a run without input), with the top state set to Block.
int32_t LevelFill(DeflateStream* s);

// The Analyse step: parses a new chunk when one is due, then makes the codes
// of the next block of the plan and chooses its type. 0 or -4500.
int32_t LevelAnalyse(DeflateStream* s);

// The WriteBlockType step: sets the step that follows the block's 3 header
// bits and answers them (BFINAL, then BTYPE; for a stored block BFINAL only
// on the last part of the final block).
uint32_t LevelBlockHeader(DeflateStream* s);

// The steps of a stored block after its 3 header bits: padding to a byte,
// LEN and NLEN, the bytes. 0 when the block is finished, 2 when the output
// is full.
int32_t LevelWriteStored(DeflateStream* s);

// After a block's last token: its end-of-block code, and where the stream
// goes next. 0, or 2 when that code filled the output.
int32_t LevelFinishBlock(DeflateStream* s);
