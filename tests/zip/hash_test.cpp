// Hash chains and the match search of one block.

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <vector>

#include "zip/deflate_format.h"
#include "zip/hash.h"
#include "tests/zip/zip_test_data.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Chains over a block, as the compressor makes them: every position that
// has its three bytes in the block indexed, and each search seeing the
// positions up to three before it.
class Chains {
 public:
  Chains() { EXPECT_EQ(HashCreate(&chains_), 0); }
  ~Chains() { HashFree(&chains_); }
  HashChains* get() { return chains_; }

  // The positions 0 to count - 1; all with three bytes by default.
  void Index(const Bytes& block, uint32_t count = 0) {
    ASSERT_GE(block.size(), 3u);
    HashIndexBlock(chains_, block.data(), count ? count : static_cast<uint32_t>(block.size() - 2));
  }
  uint16_t Search(const Bytes& block, uint32_t position, int32_t maxLength, uint16_t* distance) {
    return LongestMatch(chains_, block.data(), position, maxLength, distance);
  }

 private:
  HashChains* chains_ = nullptr;
};

// The positions up to position - 3 in the chain of position's three bytes,
// and those of them that hold the same three bytes.
struct ChainSeen {
  uint32_t nodes = 0;
  uint32_t sameBytes = 0;
};
ChainSeen SeenFrom(const Bytes& block, uint32_t position) {
  ChainSeen seen;
  for (uint32_t earlier = 0; earlier + 3 <= position; ++earlier) {
    if (HashOf(&block[earlier]) != HashOf(&block[position])) continue;
    seen.nodes += 1;
    if (std::memcmp(&block[earlier], &block[position], 3) == 0) seen.sameBytes += 1;
  }
  return seen;
}

// The chains and the search written plainly as they are defined: each
// position inserted in turn at the head of its hash's chain, with its three
// bytes as its key; a search walks the chain newest first, counting every
// node, and compares byte by byte.
class PlainChains {
 public:
  void Insert(const Bytes& block, uint32_t position) {
    nodes_.push_back({heads_.count(HashOf(&block[position])) ? heads_[HashOf(&block[position])] : -1, position,
                      HashKey(&block[position])});
    heads_[HashOf(&block[position])] = static_cast<int32_t>(nodes_.size() - 1);
  }
  uint16_t Search(const Bytes& block, uint32_t position, int32_t maxLength, uint16_t* distance) const {
    auto head = heads_.find(HashOf(&block[position]));
    int32_t node = head == heads_.end() ? -1 : head->second;
    int32_t bestLength = 0;
    uint32_t bestPosition = 0;
    for (int32_t visited = 0; node >= 0 && bestLength < 256 && visited < 128; ++visited) {
      const Node& n = nodes_[static_cast<size_t>(node)];
      if (n.key == HashKey(&block[position])) {
        int32_t length = 3;
        while (length < maxLength && block[n.position + length] == block[position + length]) ++length;
        if (length > bestLength) bestLength = length, bestPosition = n.position;
      }
      node = n.next;
    }
    *distance = static_cast<uint16_t>(position - bestPosition);
    return static_cast<uint16_t>(bestLength);
  }

 private:
  struct Node {
    int32_t next;
    uint32_t position;
    uint32_t key;
  };
  std::map<uint32_t, int32_t> heads_;
  std::vector<Node> nodes_;
};

// Three bytes that differ from a, b, c but have the same hash.
Bytes Collider(uint8_t a, uint8_t b, uint8_t c) {
  const uint8_t original[3] = {a, b, c};
  for (uint32_t x = 0; x < 256; ++x)
    for (uint32_t y = 0; y < 256; ++y)
      for (uint32_t z = 0; z < 256; z += 17) {
        const uint8_t other[3] = {uint8_t(x), uint8_t(y), uint8_t(z)};
        if (HashOf(other) == HashOf(original) && std::memcmp(other, original, 3) != 0) return {other[0], other[1], other[2]};
      }
  ADD_FAILURE() << "no collider";
  return {};
}

TEST(HashChains, HashOfThreeBytesIsFifteenBitsAsDefined) {
  const uint8_t bytes[3] = {0xAB, 0xCD, 0xEF};
  EXPECT_EQ(HashOf(bytes), 0xABu ^ ((0xCDu ^ (0xEFu << 3)) << 4));
  const uint8_t highest[3] = {0xFF, 0xFF, 0xFF};
  EXPECT_LT(HashOf(highest), kHashHeads);
  EXPECT_EQ(HashKey(bytes), 0xEFCDABu);
}

TEST(HashChains, IndexingABlockReplacesWhatTheChainsHeld) {
  Chains chains;
  const Bytes first = {1, 2, 3, 1, 2, 3, 0};
  chains.Index(first);
  uint16_t distance = 0;
  EXPECT_EQ(chains.Search(first, 3, 4, &distance), 3);
  EXPECT_EQ(distance, 3);
  const Bytes next = {9, 9, 9, 1, 2, 3, 0};
  chains.Index(next);
  EXPECT_EQ(chains.Search(next, 3, 4, &distance), 0) << "the earlier block's 1, 2, 3 is gone";
}

TEST(HashChains, FreeClearsThePointerAndIgnoresNull) {
  HashChains* chains = nullptr;
  ASSERT_EQ(HashCreate(&chains), 0);
  HashFree(&chains);
  EXPECT_EQ(chains, nullptr);
  HashFree(&chains);
  HashFree(nullptr);
}

TEST(HashChains, ChainWhoseNodesOnlyCollideGivesNoMatch) {
  Bytes block = Collider(7, 8, 9);
  block.insert(block.end(), {0x55, 0x55, 0x55});
  block.insert(block.end(), {7, 8, 9, 0x33, 0x44});
  ASSERT_EQ(SeenFrom(block, 6).nodes, 1u) << "the collider shares the chain";
  Chains chains;
  chains.Index(block);
  uint16_t distance = 0;
  EXPECT_EQ(chains.Search(block, 6, 5, &distance), 0);
}

TEST(HashChains, OfEqualLengthsTheNearerCandidateWins) {
  // "abcX" at 0 and at 10, then "abcY": both give 3 bytes.
  Bytes block = {'a', 'b', 'c', 'X', 1, 2, 3, 4, 5, 6, 'a', 'b', 'c', 'X', 7, 8, 9, 10, 11, 12, 'a', 'b', 'c', 'Y', 0, 0};
  Chains chains;
  chains.Index(block);
  uint16_t distance = 0;
  EXPECT_EQ(chains.Search(block, 20, 6, &distance), 3);
  EXPECT_EQ(distance, 10);
}

TEST(HashChains, ALongerOlderCandidateBeatsANearerShorterOne) {
  Bytes block = {'a', 'b', 'c', 'd', 'e', 1, 'a', 'b', 'c', 'X', 2, 3, 4, 'a', 'b', 'c', 'd', 'e', 'f'};
  Chains chains;
  chains.Index(block);
  uint16_t distance = 0;
  EXPECT_EQ(chains.Search(block, 13, 6, &distance), 5);
  EXPECT_EQ(distance, 13);
}

TEST(HashChains, ThreeBytesBackOverARunMatchesUpToTheMaximum) {
  Bytes block(600, 'z');
  Chains chains;
  chains.Index(block);
  uint16_t distance = 0;
  EXPECT_EQ(chains.Search(block, 3, kMaxMatchLength, &distance), 258);
  EXPECT_EQ(distance, 3);
  EXPECT_EQ(chains.Search(block, 3, 100, &distance), 100);
  EXPECT_EQ(chains.Search(block, 3, 7, &distance), 7);
  EXPECT_EQ(chains.Search(block, 3, 3, &distance), 3);
}

TEST(HashChains, OnlyTheNewest128NodesAreSearchedCollidingOnesIncluded) {
  // An old candidate of 6 bytes, then 127 or 128 colliders, then the search.
  const Bytes collider = Collider('p', 'q', 'r');
  for (uint32_t colliders : {127u, 128u}) {
    Bytes block = {'p', 'q', 'r', 's', 't', 'u', 0xEE};
    for (uint32_t i = 0; i < colliders; ++i) {
      block.insert(block.end(), collider.begin(), collider.end());
      block.push_back(static_cast<uint8_t>(i));
    }
    const uint32_t current = static_cast<uint32_t>(block.size());
    block.insert(block.end(), {'p', 'q', 'r', 's', 't', 'u', 'v', 'w'});
    // The chain holds exactly the candidate and the colliders.
    ASSERT_EQ(SeenFrom(block, current).nodes, colliders + 1);
    ASSERT_EQ(SeenFrom(block, current).sameBytes, 1u);
    Chains chains;
    chains.Index(block);
    uint16_t distance = 0;
    uint16_t length = chains.Search(block, current, 8, &distance);
    if (colliders == 127) {
      EXPECT_EQ(length, 6) << "the 128th node is still searched";
      EXPECT_EQ(distance, current);
    } else {
      EXPECT_EQ(length, 0) << "the 129th node is not searched";
    }
  }
}

TEST(HashChains, AMatchOf256BytesEndsTheSearch) {
  // A nearer candidate of 256 bytes stops the walk; an older one of 258 is not looked for.
  Bytes block(300, 'a');
  for (uint32_t i = 0; i < 300; ++i) block[i] = static_cast<uint8_t>((i * 37) ^ (i >> 3));
  Bytes source(block.begin(), block.begin() + 258);
  block.insert(block.end(), {1, 2, 3});
  const uint32_t nearer = static_cast<uint32_t>(block.size());
  block.insert(block.end(), source.begin(), source.begin() + 256);
  block.push_back(static_cast<uint8_t>(source[256] ^ 0xFF));
  block.insert(block.end(), {4, 5, 6});
  const uint32_t current = static_cast<uint32_t>(block.size());
  block.insert(block.end(), source.begin(), source.end());
  ASSERT_EQ(SeenFrom(block, current).sameBytes, 2u) << "only the two candidates hold the first three bytes";
  Chains chains;
  chains.Index(block);
  uint16_t distance = 0;
  EXPECT_EQ(chains.Search(block, current, 258, &distance), 256);
  EXPECT_EQ(distance, current - nearer);

  // Below 256 the walk goes on to the longer one.
  Bytes shorter(block.begin(), block.begin() + nearer);
  shorter.insert(shorter.end(), source.begin(), source.begin() + 255);
  shorter.push_back(static_cast<uint8_t>(source[255] ^ 0xFF));
  shorter.insert(shorter.end(), {4, 5, 6});
  const uint32_t later = static_cast<uint32_t>(shorter.size());
  shorter.insert(shorter.end(), source.begin(), source.end());
  ASSERT_EQ(SeenFrom(shorter, later).sameBytes, 2u);
  Chains again;
  again.Index(shorter);
  EXPECT_EQ(again.Search(shorter, later, 258, &distance), 258);
  EXPECT_EQ(distance, later);
}

TEST(HashChains, MatchLengthCountsFromTheFourthByteToTheEnd) {
  struct Case {
    const char* candidate;
    const char* current;
    int32_t maxLength;
    uint16_t expected;
  };
  // The first three bytes are taken as equal, whatever they are.
  const Case cases[] = {
      {"abcdefghijklmnopqrstuvwxyz", "abcdefghijklmnopqrstuvwxyz", 26, 26},
      {"abcdefghijklmnopqrstuvwxyz", "abcdefghijklmnopqrstuvwxyz", 9, 9},
      {"abcdefghijklmnopqrstuvwxyz", "abcdefghijklmnopqrstuvwxY_", 26, 24},
      {"abcdefghij", "abcdXfghij", 10, 4},
      {"XYZdefghij", "abcdefghiQ", 10, 9},
      {"abc", "abc", 3, 3},
  };
  for (const Case& c : cases) {
    const uint8_t* candidate = reinterpret_cast<const uint8_t*>(c.candidate);
    const uint8_t* current = reinterpret_cast<const uint8_t*>(c.current);
    EXPECT_EQ(MatchLength(candidate, current, current + c.maxLength), c.expected) << c.current;
  }
}

TEST(HashChains, EqualLeadingBytesCountsUpToTheFirstDifferingByte) {
  // Both halves of the word, as a 32-bit build counts them apart.
  for (uint32_t equal = 0; equal < 8; ++equal) {
    for (uint64_t differingBits : {uint64_t{1}, uint64_t{0x80}, uint64_t{0xFF}}) {
      // Whatever follows the first differing byte counts for nothing.
      const uint64_t after = equal < 7 ? uint64_t{0xA5A5A5A5A5A5A5A5} << (8 * (equal + 1)) : 0;
      const uint64_t difference = (differingBits << (8 * equal)) | after;
      EXPECT_EQ(EqualLeadingBytes(difference), equal) << std::hex << difference;
    }
  }
}

TEST(HashChains, MatchLengthRunsIntoTheCurrentPositionLikeAnOverlappingCopy) {
  // "abcab cabca..." two bytes... a period of 3 from 3 bytes back matches as far as it repeats.
  Bytes block = {'x', 'y', 'z', 'x', 'y', 'z', 'x', 'y', 'z', 'x', 'y', 'Q'};
  EXPECT_EQ(MatchLength(&block[0], &block[3], &block[12]), 8);
  EXPECT_EQ(MatchLength(&block[0], &block[3], &block[9]), 6);
}

TEST(HashChains, PositionsAcrossAWholeBlockStayInTheirChains) {
  // Every position of a 32768-byte block indexed; the last one finds the first.
  Bytes block(kHashPositions + 8);
  for (uint32_t i = 0; i < block.size(); ++i) block[i] = static_cast<uint8_t>((i * 2654435761u) >> 24);
  const uint32_t last = kHashPositions - 3;
  std::memcpy(&block[last], &block[0], 3);
  block[last + 3] = static_cast<uint8_t>(block[3] ^ 1);
  Chains chains;
  chains.Index(block, last + 1);
  uint16_t distance = 0;
  uint16_t length = chains.Search(block, last, 3, &distance);
  // Whatever the data's own repeats, a match of the first three bytes exists.
  ASSERT_EQ(length, 3);
  EXPECT_GT(distance, 0);
  EXPECT_EQ(std::memcmp(&block[last - distance], &block[last], 3), 0);
}

TEST(HashChains, EverySearchOfABlockFindsWhatChainsGrownPositionByPositionFind) {
  // Blocks as the compressor sees them, and blocks of long chains: a few
  // byte values only, and keys that all share one hash.
  std::vector<std::pair<std::string, Bytes>> blocks;
  for (const auto& input : zip_testing::ReferenceInputs())
    if (input.bytes.size() >= 3)
      blocks.push_back({input.name, Bytes(input.bytes.begin(), input.bytes.begin() + std::min<size_t>(input.bytes.size(), kHashPositions))});
  Bytes fewValues = zip_testing::RandomBytes(20000, 3);
  for (uint8_t& byte : fewValues) byte &= 3;
  blocks.push_back({"FewValues", fewValues});
  const Bytes colliders[] = {{1, 2, 3}, Collider(1, 2, 3), Collider(1, 2, 3 ^ 0x20)};
  Bytes colliding;
  const Bytes choices = zip_testing::RandomBytes(6000, 5);
  for (uint8_t choice : choices) {
    const Bytes& key = colliders[choice % 3];
    colliding.insert(colliding.end(), key.begin(), key.end());
  }
  blocks.push_back({"Colliding", colliding});

  for (const auto& [name, block] : blocks) {
    SCOPED_TRACE(name);
    Chains chains;
    chains.Index(block);
    PlainChains plain;
    const uint32_t size = static_cast<uint32_t>(block.size());
    uint32_t mismatches = 0;
    for (uint32_t position = 3; position + 2 < size; ++position) {
      plain.Insert(block, position - 3);
      const int32_t maxLength = static_cast<int32_t>(std::min<uint32_t>(size - position, kMaxMatchLength));
      uint16_t distance = 0, expectedDistance = 0;
      const uint16_t length = chains.Search(block, position, maxLength, &distance);
      const uint16_t expected = plain.Search(block, position, maxLength, &expectedDistance);
      if (length != (expected >= 3 ? expected : 0) || (length && distance != expectedDistance)) {
        if (++mismatches <= 5)
          ADD_FAILURE() << "at " << position << ": " << length << " at " << distance << ", expected " << expected
                        << " at " << expectedDistance;
      }
    }
    EXPECT_EQ(mismatches, 0u);
  }
}

}  // namespace
