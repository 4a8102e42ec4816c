// Where the compression levels end their blocks. Each block has codes of its
// own, made for its symbols, so a block should hold input whose statistics
// are alike; every block also costs its header. The tokens of a chunk are
// counted in segments of a fixed number of tokens; a stretch of segments is
// split in two where the estimated size of the two halves, each coded with
// its own statistics, plus the extra header, is smallest, as long as that is
// smaller than the stretch coded whole, and the halves are split again the
// same way. A block's symbol counts are then the sums of its segments'.
#pragma once

#include <cstdint>

// Alphabets counted per segment: literal/length symbols 0..285 and distance
// codes 0..29, side by side.
constexpr uint32_t kSplitLitLenSymbols = 286;
constexpr uint32_t kSplitSymbols = kSplitLitLenSymbols + 30;

struct ChunkSegments {
  uint32_t capacity;      // segments the arrays hold
  uint32_t segmentTokens; // tokens of a segment (the last one may have fewer); at most 65535
  uint32_t count;         // segments of the chunk
  uint16_t* counts;       // kSplitSymbols counts a segment
  uint32_t* bytes;        // input bytes of each segment
  bool* cutAfter;         // PlanBlocks' own: whether a block ends after each segment
};

struct BlockPlan {
  uint32_t count;          // blocks of the chunk, at least 1
  uint32_t* segmentEnds;   // where each block's segments end
};

// Counts the tokens of a chunk (at most capacity × segmentTokens of them) by
// segment, as a parse makes them, in order: no pass over them afterwards.
class SegmentCounter {
 public:
  explicit SegmentCounter(ChunkSegments* segments) : segments_(segments) {}
  void Literal(uint32_t byte) {
    Open();
    counts_[byte] += 1;
    bytes_ += 1;
  }
  void Match(uint32_t lengthSymbol, uint32_t distanceCode, uint32_t length) {
    Open();
    counts_[lengthSymbol] += 1;
    counts_[kSplitLitLenSymbols + distanceCode] += 1;
    bytes_ += length;
  }
  // After the last token.
  void Finish();

 private:
  // Where the token goes: the segment open, or a new one when it is full.
  void Open() {
    if (left_ == 0) [[unlikely]]
      OpenNext();
    --left_;
  }
  void OpenNext();

  ChunkSegments* segments_;
  uint16_t* counts_ = nullptr;
  uint32_t open_ = 0;  // segments opened
  uint32_t left_ = 0;  // tokens the open segment has room for
  uint32_t bytes_ = 0;
};

// The counts of segments first to last - 1, summed into counts (kSplitSymbols
// entries, replaced), and their input bytes.
uint32_t SumSegments(const ChunkSegments* segments, uint32_t first, uint32_t last, uint32_t* counts);

// Cuts the counted chunk into blocks at ends of segments; without split the
// chunk is one block. A chunk without tokens is one empty block.
void PlanBlocks(ChunkSegments* segments, bool split, BlockPlan* plan);
