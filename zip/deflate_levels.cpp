#include "zip/deflate_levels.h"

namespace {

constexpr DeflateLevelParams kLevels[kDeflateLevelMax + 1] = {
    // kind, chain, good, lazy length, nice, split
    {ParseKind::Buckets, 0, 0, 0, 0, 0},        // 0: stored, no parsing
    {ParseKind::Buckets, 2, 0, 0, 258, 0},      // 1
    {ParseKind::Greedy, 2, 0, 16, 16, 0},       // 2
    {ParseKind::Greedy, 4, 0, 16, 32, 0},       // 3
    {ParseKind::Greedy, 8, 0, 16, 32, 1},       // 4
    {ParseKind::Lazy, 4, 4, 16, 32, 1},         // 5
    {ParseKind::Lazy, 6, 6, 16, 48, 1},         // 6
    {ParseKind::Lazy, 8, 8, 16, 64, 1},         // 7
    {ParseKind::Lazy2, 16, 8, 32, 128, 1},      // 8
    {ParseKind::Lazy2, 32, 16, 64, 258, 1},     // 9
};

// Filtered image rows are mostly small differences, whose literals cost
// four to six bits: a short match seldom pays for its distance there, and
// at level 1 weighing the many candidates of three bytes costs more time
// than their matches save bytes. Level 1 looks for six.
constexpr DeflateLevelParams kLevelOneOnFilteredRows = {ParseKind::Heads, 1, 0, 0, 258, 0};

}  // namespace

const DeflateLevelParams& LevelParams(int32_t level, bool filteredRows) {
  return level == 1 && filteredRows ? kLevelOneOnFilteredRows : kLevels[level];
}

uint8_t LevelFlagByte(int32_t level) {
  // FLEVEL 0 fastest, 1 fast, 2 default, 3 maximum; CMF 0x78 is 120, and
  // 120 * 256 + FLG must divide by 31.
  const uint32_t flevel = level <= 1 ? 0 : level <= 5 ? 1 : level == 6 ? 2 : 3;
  const uint32_t flg = flevel << 6;
  return static_cast<uint8_t>(flg + (31 - (0x7800 + flg) % 31) % 31);
}
