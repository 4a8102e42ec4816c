// The symbol counts of a chunk's segments, as a parse makes its tokens
// (SegmentCounter), against a plain count of each segment's tokens.

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "zip/block_split.h"
#include "zip/deflate_format.h"
#include "zip/deflate_symbols.h"

namespace {

constexpr uint32_t kSegmentTokens = 2048;

// Literals, runs of one literal (which a count must not lose in a chain of
// additions) and matches of every length and of near and far distances.
std::vector<uint32_t> Tokens(uint32_t count, uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<uint32_t> tokens;
  while (tokens.size() < count) {
    const uint32_t kind = random() % 4;
    if (kind == 0) {
      tokens.push_back(MatchToken(3 + random() % 256, 1 + random() % 32768));
    } else if (kind == 1) {
      for (uint32_t run = random() % 40; run > 0 && tokens.size() < count; --run) tokens.push_back(LiteralToken(0));
    } else {
      tokens.push_back(LiteralToken(random() % 256));
    }
  }
  return tokens;
}

struct Segments {
  std::vector<uint16_t> counts;
  std::vector<uint32_t> bytes;
  std::vector<bool> cutAfter;
  ChunkSegments chunk{};

  explicit Segments(uint32_t tokens) {
    const uint32_t capacity = tokens / kSegmentTokens + 1;
    counts.assign(capacity * kSplitSymbols, 0xEEEE);  // what the counting must replace
    bytes.assign(capacity, 0xEEEEEEEE);
    chunk = {capacity, kSegmentTokens, 0xEEEE, counts.data(), bytes.data(), nullptr};
  }
};

// Each segment's counts and bytes, counted plainly.
void ExpectPlainCounts(const std::vector<uint32_t>& tokens, const Segments& made) {
  const uint32_t expectedSegments = static_cast<uint32_t>((tokens.size() + kSegmentTokens - 1) / kSegmentTokens);
  ASSERT_EQ(made.chunk.count, expectedSegments);
  for (uint32_t segment = 0; segment < expectedSegments; ++segment) {
    std::vector<uint16_t> counts(kSplitSymbols, 0);
    uint32_t bytes = 0;
    for (size_t i = segment * kSegmentTokens; i < tokens.size() && i < (segment + 1) * kSegmentTokens; ++i) {
      const uint32_t token = tokens[i];
      if (TokenIsMatch(token)) {
        const uint32_t length = TokenLength(token);
        counts[kFirstLengthSymbol + kLengthIndex[length - 3]] += 1;
        counts[kSplitLitLenSymbols + TokenDistanceCode(token)] += 1;
        bytes += length;
      } else {
        counts[TokenLiteral(token)] += 1;
        bytes += 1;
      }
    }
    const std::vector<uint16_t> madeCounts(made.counts.begin() + segment * kSplitSymbols,
                                            made.counts.begin() + (segment + 1) * kSplitSymbols);
    EXPECT_EQ(madeCounts, counts) << "segment " << segment;
    EXPECT_EQ(made.bytes[segment], bytes) << "segment " << segment;
  }
}

TEST(SegmentCounts, AreThoseOfEachSegmentsTokens) {
  for (uint32_t count : {0u, 1u, 2047u, 2048u, 2049u, 4096u, 7000u}) {
    SCOPED_TRACE(std::to_string(count) + " tokens");
    const std::vector<uint32_t> tokens = Tokens(count, count + 1);
    Segments asItGoes(count);
    SegmentCounter counter(&asItGoes.chunk);
    for (const uint32_t token : tokens) {
      if (TokenIsMatch(token))
        counter.Match(TokenLitLenSymbol(token), TokenDistanceCode(token), TokenLength(token));
      else
        counter.Literal(TokenLiteral(token));
    }
    counter.Finish();
    ExpectPlainCounts(tokens, asItGoes);
  }
}

}  // namespace
