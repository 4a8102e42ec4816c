/*
 * Builds Huffman code lengths from symbol counts by repeated full scans, sums code lengths for a
 * completeness check, and reads the fields of a stream's first block header. ReferenceLengths
 * starts with one group for each symbol that occurs and joins two picked groups at a time until
 * one is left; each join makes the codes of the symbols in it one bit longer. In limited mode
 * HeightLimitOf says, from the number of groups left, how high a record may be and still be
 * picked.
 */
#include "tests/zip/deflate_reference.h"

#include <algorithm>
#include <bit>

namespace deflate_testing {

namespace {

// Two groups give 6, three or four give 5, five or more give 4.
int HeightLimitOf(int groups) {
  if (groups <= 1) return 7;
  return std::max(4, 7 - static_cast<int>(std::bit_width(static_cast<unsigned>(groups - 1))));
}

}  // namespace

ReferenceResult ReferenceLengths(const std::vector<uint32_t>& frequencies, bool limited) {
  const size_t n = frequencies.size();
  std::vector<uint32_t> weight(n, 0), group(n, 0), height(n, 0);
  ReferenceResult result;
  result.lengths.assign(n, 0);
  uint32_t k = 0;
  for (size_t s = 0; s < n; ++s)
    if (frequencies[s]) {
      // Numbers start at 1, so 0 stays the mark of a symbol that does not occur.
      group[s] = ++k;
      weight[s] = frequencies[s];
    }
  if (k == 0) return result;
  // With nothing to join, a lone symbol would keep length 0 and have no code, so it gets one bit.
  if (k == 1) {
    for (size_t s = 0; s < n; ++s)
      if (frequencies[s]) result.lengths[s] = 1;
    return result;
  }
  const uint32_t firstUnused = k + 1;
  uint32_t nextGroup = firstUnused;
  int groups = static_cast<int>(k);
  int limit = HeightLimitOf(groups);
  auto pick = [&](long skip) -> long {
    long choice = -1;
    for (size_t s = 0; s < n; ++s) {
      if (weight[s] == 0 || static_cast<long>(s) == skip) continue;
      if (limited && static_cast<int>(height[s]) > limit) continue;
      // Counts 1, 1, 1 pick symbols 2 and 1 first, then 0 with their group: lengths 1, 2, 2.
      if (choice < 0 || weight[s] < weight[choice] || (weight[s] == weight[choice] && group[s] < firstUnused))
        choice = static_cast<long>(s);
    }
    return choice;
  };
  while (groups > 1) {
    long first = pick(-1);
    long second = first < 0 ? -1 : pick(first);
    if (second < 0) {
      result.failed = true;
      return result;
    }
    const uint32_t a = group[first], b = group[second];
    const uint32_t merged = nextGroup++;
    for (size_t s = 0; s < n; ++s) {
      if (frequencies[s] && (group[s] == a || group[s] == b)) {
        group[s] = merged;
        result.lengths[s] += 1;
        if (limited && result.lengths[s] == 8) {
          result.failed = true;
          return result;
        }
      }
    }
    // The joined record lives on in the slot of first; weight 0 takes the slot of second out of
    // later picks.
    weight[first] += weight[second];
    height[first] = std::max(height[first], height[second]) + 1;
    weight[second] = 0;
    --groups;
    if (limited) limit = HeightLimitOf(groups);
  }
  return result;
}

uint32_t KraftSum(const std::vector<uint8_t>& lengths) {
  // Lengths 1, 2, 2 add 16384, 8192 and 8192: 32768, a complete code.
  uint32_t sum = 0;
  for (uint8_t length : lengths)
    if (length) sum += 32768u >> length;
  return sum;
}

BlockHeader FirstBlockHeader(const Bytes& stream) {
  // After the two header bytes, least significant bit first.
  uint32_t bits = stream[2] | (uint32_t{stream[3]} << 8) | (uint32_t{stream[4]} << 16);
  // The 17 header bits reach into a third byte, so the stream must have at least five bytes. The
  // counts come back with their bases 257, 1 and 4 added.
  return {bits & 1, (bits >> 1) & 3, 257 + ((bits >> 3) & 31), 1 + ((bits >> 8) & 31), 4 + ((bits >> 13) & 15)};
}

}  // namespace deflate_testing
