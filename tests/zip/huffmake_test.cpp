// Code construction, the header counts, the run coding of code lengths and
// the bit writer of the compressor.

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <random>
#include <vector>

#include "support/error_codes.h"
#include "tests/zip/bit_writer.h"
#include "tests/zip/deflate_reference.h"
#include "tests/zip/zip_test_data.h"
#include "zip/deflate.h"
#include "zip/huffmake.h"
#include "zip/zip_stream.h"

namespace {

using deflate_testing::KraftSum;
using deflate_testing::ReferenceLengths;

// A frequency table filled with the given counts, freed with the test.
class Table {
 public:
  // EXPECT is used here because gtest's ASSERT macros return from the function, which a
  // constructor does not allow. The size of counts becomes the alphabet size, so symbol i has the
  // count counts[i].
  explicit Table(const std::vector<uint32_t>& counts) {
    EXPECT_EQ(FreqCreate(&table_, static_cast<uint16_t>(counts.size())), 0);
    FreqAddCounts(table_, counts.data());
  }
  ~Table() { FreqFree(&table_); }
  FrequencyTable* get() { return table_; }
  // Copies the lengths out by symbol, so a result can be compared as a whole after BuildLengths or
  // PackageMergeLengths has written into the records. A length of 0 means the symbol has no code.
  std::vector<uint8_t> Lengths() const {
    std::vector<uint8_t> lengths;
    for (uint32_t symbol = 0; symbol < table_->symbolCount; ++symbol) lengths.push_back(table_->records[symbol].length);
    return lengths;
  }

 private:
  FrequencyTable* table_ = nullptr;
};

// The added symbols have count 0 and so must get no code. A size below that of counts would cut
// counts off.
std::vector<uint32_t> Padded(std::vector<uint32_t> counts, size_t size) {
  counts.resize(size, 0);
  return counts;
}

// These counts give the deepest Huffman tree: each merge joins the growing subtree with one more
// single symbol, so n symbols need up to n - 1 bits, as 21 symbols need 20. The last resize covers
// a count below 2, where the two starting values are already too many.
std::vector<uint32_t> Fibonacci(size_t count) {
  std::vector<uint32_t> values = {1, 1};
  while (values.size() < count) values.push_back(values[values.size() - 1] + values[values.size() - 2]);
  values.resize(count);
  return values;
}

// The list must not be empty, as the end iterator would be dereferenced.
uint32_t Longest(const std::vector<uint8_t>& lengths) { return *std::max_element(lengths.begin(), lengths.end()); }

TEST(BuildLengths, GivesTheLengthsOfTheExamples) {
  struct Case {
    std::vector<uint32_t> counts;
    int32_t limited;
    std::vector<uint8_t> lengths;
  };
  // Five equal counts show the tie rule: symbols 1 and 2 are the pair that ends up one bit deeper.
  // A symbol that occurs alone still gets 1 bit. In the last case plain Huffman would need 8 bits,
  // and the limited construction stops at 7 while still filling the code: 2/128 + 1/64 + 1/32 +
  // 1/16 + 1/8 + 3/4 = 1.
  const Case cases[] = {
      {{2, 2, 1, 1}, 0, {2, 2, 2, 2}},
      {{1, 1, 1, 1, 1}, 0, {2, 3, 3, 2, 2}},
      {{10, 1, 1, 1, 1, 1, 1, 1, 1}, 0, {1, 4, 4, 4, 4, 4, 4, 4, 4}},
      {{0, 0, 5, 0}, 0, {0, 0, 1, 0}},
      {{1, 1, 2, 3, 5, 8, 13, 21, 34}, 1, {7, 7, 6, 5, 4, 3, 2, 2, 2}},
  };
  for (const Case& c : cases) {
    // Limited construction is run on the code-length alphabet, so its counts are padded to that
    // size. The result is cut back to the size of the case before it is compared.
    Table table(Padded(c.counts, c.limited ? kCodeLenSymbols : c.counts.size()));
    ASSERT_EQ(BuildLengths(table.get(), c.limited), 0);
    std::vector<uint8_t> lengths = table.Lengths();
    lengths.resize(c.lengths.size());
    EXPECT_EQ(lengths, c.lengths) << "case of " << c.counts.size() << " counts";
  }
}

TEST(BuildLengths, ATableWithoutCountsGetsNoCode) {
  Table table(std::vector<uint32_t>(kDistSymbols, 0));
  EXPECT_EQ(BuildLengths(table.get(), 0), 0);
  EXPECT_EQ(table.get()->codes, nullptr);
  EXPECT_EQ(Longest(table.Lengths()), 0u);
  // One distance length is sent even when no distance occurs, because the header field holds the
  // number less one and cannot express zero.
  EXPECT_EQ(DistLengthsSent(table.get()), 1);
  // The starting value 99 shows that a failed lookup does write the length as 0. What happens to
  // the code is not checked.
  uint32_t code = 99, length = 99;
  EXPECT_EQ(CodeLookup(table.get(), 0, &code, &length), -1);
  EXPECT_EQ(length, 0u);
}

TEST(BuildLengths, CodesAreTheCanonicalOnesReversed) {
  // Lengths 2, 1, 3, 3 give the codes 10, 0, 110, 111; sent first bit first.
  Table table({2, 4, 1, 1});
  ASSERT_EQ(BuildLengths(table.get(), 0), 0);
  EXPECT_EQ(table.Lengths(), (std::vector<uint8_t>{2, 1, 3, 3}));
  // The code 10 becomes 0b01 and 110 becomes 0b011. The codes 0 and 111 read the same both ways,
  // so those two alone would not show the reversal.
  const uint32_t expected[4] = {0b01, 0b0, 0b011, 0b111};
  for (uint32_t symbol = 0; symbol < 4; ++symbol) {
    uint32_t code, length;
    ASSERT_EQ(CodeLookup(table.get(), symbol, &code, &length), 0);
    EXPECT_EQ(code, expected[symbol]) << symbol;
  }
}

// The construction must pick exactly as the plain reading does: the same
// tie-breaking among equal weights, merged and unmerged records alike.
TEST(BuildLengths, PicksAsThePlainReadingOfTheRuleDoes) {
  // The fixed seed gives the same tables on every run, so a round number in a failure message can
  // be reproduced.
  std::mt19937 random(2024);
  int compared = 0;
  for (int round = 0; round < 400; ++round) {
    // The alphabet goes by the round modulo 3 and the shape by the round modulo 5, so any 15
    // rounds in a row pair each alphabet with each shape.
    const uint16_t alphabet = round % 3 == 0 ? kLitLenSymbols : round % 3 == 1 ? kDistSymbols : kCodeLenSymbols;
    const bool limited = alphabet == kCodeLenSymbols;
    std::vector<uint32_t> counts(alphabet);
    const int shape = round % 5;
    for (auto& count : counts) {
      uint32_t r = random();
      if (shape == 0) count = r % 4;                       // many ties, many absent
      else if (shape == 1) count = (r % 3 == 0) ? 0 : 1 + r % 200;
      else if (shape == 2) count = 1u << (r % 9);          // powers of two: equal sums
      else if (shape == 3) count = (r % 7 == 0) ? 1 + r % 5000 : (r % 2) * 3;
      else count = 5;                                      // all equal
    }
    Table table(counts);
    // With no counts there is no code to compare; that case has its own test above.
    if (table.get()->total == 0) continue;
    auto reference = ReferenceLengths(counts, limited);
    // Code-length codes are sent as 3-bit lengths, which reach 7; the other two alphabets may use
    // up to 15 bits.
    const uint32_t limit = limited ? 7 : 15;
    if (reference.failed || Longest(reference.lengths) > limit) continue;  // a fallback applies
    ASSERT_EQ(BuildLengths(table.get(), limited), 0);
    ASSERT_EQ(table.Lengths(), reference.lengths) << "round " << round;
    ++compared;
  }
  // Rounds can be skipped above, so this keeps the test from passing with hardly anything
  // compared.
  EXPECT_GT(compared, 300);
}

TEST(BuildLengths, LiteralLengthsBeyond15BitsBecomeACompleteCodeWithin15) {
  // Fibonacci counts would need 20 bits.
  std::vector<uint32_t> counts = Padded(Fibonacci(21), kLitLenSymbols);
  // Makes sure that plain Huffman really exceeds the limit for these counts; otherwise the test
  // would pass without reaching the fallback.
  ASSERT_GT(Longest(ReferenceLengths(counts, false).lengths), 15u);
  Table table(counts);
  ASSERT_EQ(BuildLengths(table.get(), 0), 0);
  std::vector<uint8_t> lengths = table.Lengths();
  EXPECT_LE(Longest(lengths), 15u);
  // A code of n bits counts 2^(15 - n) here, so 32768 means that the lengths use up the code space
  // exactly: more could not be decoded, less would leave bit patterns without a symbol.
  EXPECT_EQ(KraftSum(lengths), 32768u) << "complete";
  for (uint32_t symbol = 0; symbol < kLitLenSymbols; ++symbol)
    EXPECT_EQ(lengths[symbol] != 0, counts[symbol] != 0) << symbol;
  // The heaviest symbols keep the shortest codes.
  EXPECT_LE(lengths[20], lengths[10]);
  EXPECT_LE(LitLenLengthsSent(table.get()), 286);
}

TEST(BuildLengths, DistanceLengthsBeyond15BitsStayWithinTheThirtyCodes) {
  // Fibonacci counts for codes 6..29, the last code of the thirty.
  std::vector<uint32_t> counts(kDistSymbols, 0);
  std::vector<uint32_t> fibonacci = Fibonacci(24);
  // The 24 counts fill indexes 6 to 29 and leave the entries from 30 on at zero. Plain Huffman
  // would need 23 bits for them.
  std::copy(fibonacci.begin(), fibonacci.end(), counts.begin() + 6);
  ASSERT_GT(Longest(ReferenceLengths(counts, false).lengths), 15u);
  Table table(counts);
  ASSERT_EQ(BuildLengths(table.get(), 0), 0);
  std::vector<uint8_t> lengths = table.Lengths();
  EXPECT_LE(Longest(lengths), 15u);
  EXPECT_EQ(KraftSum(lengths), 32768u);
  // A fallback that hands out lengths without looking at the counts could give these symbols
  // codes, and the header would then announce more than thirty distance lengths.
  EXPECT_EQ(lengths[30] + lengths[31] + lengths[32], 0);
  EXPECT_EQ(DistLengthsSent(table.get()), 30);
}

// Limited construction never fails for the 19 code-length symbols (the
// height limit sees to that), so its fallback is tested by itself below.
TEST(BuildLengths, LimitedConstructionOfFibonacciCountsStaysWithin7Bits) {
  // Nine is the first number of Fibonacci counts that breaks the limit: eight need exactly 7 bits,
  // nine need 8.
  for (size_t occurring = 9; occurring <= kCodeLenSymbols; ++occurring) {
    std::vector<uint32_t> counts = Padded(Fibonacci(occurring), kCodeLenSymbols);
    auto reference = ReferenceLengths(counts, true);
    ASSERT_FALSE(reference.failed) << occurring;
    Table table(counts);
    ASSERT_EQ(BuildLengths(table.get(), 1), 0);
    EXPECT_EQ(table.Lengths(), reference.lengths) << occurring;
    EXPECT_LE(Longest(table.Lengths()), 7u) << occurring;
    EXPECT_EQ(KraftSum(table.Lengths()), 32768u) << occurring;
  }
}

// The bits that all occurrences take together. Each product is formed in 64 bits, so large counts
// do not wrap. For the counts 1, 1, 2, 4 the lengths 3, 3, 2, 1 cost 14 and four lengths of 2 cost
// 16.
uint64_t Cost(const std::vector<uint32_t>& counts, const std::vector<uint8_t>& lengths) {
  uint64_t cost = 0;
  for (size_t i = 0; i < counts.size(); ++i) cost += uint64_t{counts[i]} * lengths[i];
  return cost;
}

TEST(PackageMergeLengths, GivesACompleteCodeWithinItsLimit) {
  struct Case {
    std::vector<uint32_t> counts;
    int32_t limit;
  };
  // The last two cases leave no slack: four symbols within 2 bits must all get 2, and two symbols
  // within 1 bit must both get 1. Each case has at least two occurring symbols, since a single
  // code cannot be complete.
  const Case cases[] = {
      {Fibonacci(19), 7},
      {Padded(Fibonacci(12), kCodeLenSymbols), 7},
      {Padded(Fibonacci(24), kLitLenSymbols), 15},
      {std::vector<uint32_t>(kLitLenSymbols, 1), 15},
      {{1, 1, 2, 4}, 2},
      {{7, 0, 0, 1}, 1},
  };
  for (const Case& c : cases) {
    Table table(c.counts);
    PackageMergeLengths(table.get(), c.limit);
    std::vector<uint8_t> lengths = table.Lengths();
    EXPECT_LE(Longest(lengths), static_cast<uint32_t>(c.limit)) << c.counts.size();
    EXPECT_EQ(KraftSum(lengths), 32768u) << c.counts.size();
    for (size_t i = 0; i < lengths.size(); ++i) EXPECT_EQ(lengths[i] != 0, c.counts[i] != 0) << i;
  }
}

TEST(PackageMergeLengths, CostsWhatHuffmanCostsWhereTheLimitDoesNotBind) {
  std::mt19937 random(99);
  int compared = 0;
  for (int round = 0; round < 200; ++round) {
    std::vector<uint32_t> counts(round % 2 ? kLitLenSymbols : kDistSymbols);
    for (auto& count : counts) count = random() % 3 == 0 ? 0 : 1 + random() % 1000;
    // Two symbols surely occur this way, whatever was drawn.
    counts[0] = counts[1] = 1;
    auto huffman = ReferenceLengths(counts, false).lengths;
    // Where Huffman itself needs more than 15 bits, the limit costs something and the two sums may
    // differ.
    if (Longest(huffman) > 15) continue;
    Table table(counts);
    PackageMergeLengths(table.get(), 15);
    // Costs are compared and not lengths, because ties allow several best codes: the counts 2, 2,
    // 1, 1 cost 12 with the lengths 2, 2, 2, 2 and also with 1, 2, 3, 3.
    EXPECT_EQ(Cost(counts, table.Lengths()), Cost(counts, huffman)) << "round " << round;
    ++compared;
  }
  EXPECT_GT(compared, 150);
}

// The levels' lengths: Huffman's where they keep to the limit, package-merge's
// where they do not; either way a complete code within the limit that costs
// what package-merge's costs, the optimum.
TEST(OptimalLengths, CostWhatPackageMergeCostsWithinTheLimit) {
  std::mt19937 random(7);
  struct Case {
    std::vector<uint32_t> counts;
    int32_t limit;
  };
  std::vector<Case> cases = {{Fibonacci(19), 7}, {Padded(Fibonacci(24), kLitLenSymbols), 15},
                             {Padded(Fibonacci(12), kCodeLenSymbols), 7}, {{5, 5}, 15}, {{0, 9, 0, 1, 1}, 15}};
  for (int round = 0; round < 300; ++round) {
    std::vector<uint32_t> counts(round % 3 == 0 ? kCodeLenSymbols : round % 3 == 1 ? kLitLenSymbols : kDistSymbols);
    // Skewed counts, some steep enough to need more than the limit.
    for (auto& count : counts) count = random() % 3 == 0 ? 0 : 1 + (random() % 1000) * (random() % 8 == 0 ? 500 : 1);
    counts[0] = 1;
    counts[1] = 1;
    cases.push_back({counts, round % 3 == 0 ? 7 : 15});
  }
  for (const Case& c : cases) {
    std::vector<uint8_t> lengths(c.counts.size()), reference(c.counts.size());
    OptimalLengths(c.counts.data(), static_cast<uint32_t>(c.counts.size()), c.limit, lengths.data());
    PackageMerge(c.counts.data(), static_cast<uint32_t>(c.counts.size()), c.limit, reference.data());
    EXPECT_LE(Longest(lengths), static_cast<uint32_t>(c.limit));
    EXPECT_EQ(KraftSum(lengths), 32768u);
    EXPECT_EQ(Cost(c.counts, lengths), Cost(c.counts, reference));
    for (size_t i = 0; i < lengths.size(); ++i) EXPECT_EQ(lengths[i] != 0, c.counts[i] != 0) << i;
  }
}

// zlib reads a dynamic block whose code-length code is the length-limited
// one of Fibonacci counts of all 19 code-length symbols. (5 bits for each,
// which a failed limited construction once gave, leave that code incomplete,
// and zlib refuses it.)
TEST(PackageMergeLengths, CodeLengthCodeWithin7BitsIsAcceptedByZlib) {
  std::vector<uint32_t> counts = Fibonacci(19);
  Table table(counts);
  PackageMergeLengths(table.get(), 7);
  // The canonical codes of those lengths, as BuildLengths has them built.
  CodeTable* codes = nullptr;
  ASSERT_EQ(CodeTableCreate(kCodeLenSymbols, &codes), 0);
  for (uint32_t symbol = 0; symbol < kCodeLenSymbols; ++symbol)
    ASSERT_EQ(CodeTableAdd(codes, symbol, table.get()->records[symbol].length), 0);
  ASSERT_EQ(CodeTableBuild(codes), 0);
  uint32_t codeOf[kCodeLenSymbols] = {}, lengthOf[kCodeLenSymbols] = {};
  // The entries are sorted by length and then symbol, so codes and lengths are put back in symbol
  // order before the table is freed. All 19 counts are above zero, so each symbol has an entry.
  for (int32_t i = 0; i < codes->count; ++i) {
    codeOf[codes->entries[i].symbol] = codes->entries[i].code;
    lengthOf[codes->entries[i].symbol] = codes->entries[i].length;
  }
  CodeTableFree(&codes);

  zip_testing::BitWriter writer;
  // The codes are stored reversed already, so they can go to the writer as they are, lowest bit
  // first.
  auto put = [&](uint32_t symbol) { writer.Bits(codeOf[symbol], lengthOf[symbol]); };
  writer.Bits(1, 1);   // BFINAL
  writer.Bits(2, 2);   // dynamic
  writer.Bits(0, 5);   // 257 literal/length lengths
  writer.Bits(0, 5);   // 1 distance length
  // The three count fields hold the number less its minimum, which is 257, 1 and 4, so 15 stands
  // for 19.
  writer.Bits(15, 4);  // 19 code-length lengths
  // The lengths go out in the order the format prescribes, not by symbol. Three bits are enough
  // for each because none exceeds 7.
  for (uint8_t symbol : kCodeLengthOrder) writer.Bits(lengthOf[symbol], 3);
  // Literals 0..254 of 8 bits, 255 and the end of block of 9: complete.
  for (int symbol = 0; symbol < 255; ++symbol) put(8);
  // The argument of put is a symbol of the code-length code, and its symbols 0 to 15 are the
  // lengths themselves. The 255 codes of 8 bits fill 255/256 of the code space, and these two of 9
  // bits fill the remaining 1/256.
  put(9);
  put(9);
  // A single distance length of 0 tells the decoder that the block has no distances, which holds
  // since it contains nothing but its end.
  put(0);  // the one distance length
  // The end of block is the last 9-bit code: 511 reversed.
  writer.Bits(0x1FF, 9);
  writer.AlignToByte();
  zip_testing::Bytes stream = zip_testing::WithAdler32(writer.Finish(), {});
  zip_testing::Bytes out;
  // zlib gives Z_STREAM_END once it has read the stream to its end; a code-length code it refuses
  // would give Z_DATA_ERROR.
  EXPECT_EQ(zip_testing::ZlibInflateStatus(stream, out), Z_STREAM_END);
  EXPECT_TRUE(out.empty());
}

TEST(HeightLimit, FollowsTheNumberOfGroupsLeft) {
  // Joining n groups into one tree takes log2(n) more levels, rounded up, and the expected values
  // leave room for them under 7: four groups need 2 levels, so 5 remains. From five groups on the
  // limit stays at 4.
  const std::pair<int32_t, int32_t> cases[] = {{1, 7}, {2, 6}, {3, 5}, {4, 5}, {5, 4}, {8, 4}, {19, 4}, {287, 4}};
  for (auto [groups, limit] : cases) EXPECT_EQ(HeightLimit(groups), limit) << groups;
}

TEST(FrequencyTable, RefusesAlphabetsItCannotHold) {
  FrequencyTable* table = nullptr;
  EXPECT_EQ(FreqCreate(&table, 0), kStreamInvalidParameter);
  // Both refusals must leave the pointer null, so that there is nothing to free after them.
  EXPECT_EQ(FreqCreate(&table, kMaxAlphabet + 1), kStreamInvalidParameter);
  EXPECT_EQ(table, nullptr);
  ASSERT_EQ(FreqCreate(&table, kMaxAlphabet), 0);
  FreqCount(table, 287);
  EXPECT_EQ(table->total, 1u);
  FreqFree(&table);
  EXPECT_EQ(table, nullptr);
  // FreqFree has set the pointer to null, so a second call does nothing, and a null argument is
  // accepted too.
  FreqFree(&table);
  FreqFree(nullptr);
}

TEST(HeaderCounts, CountTheLengthsThatMustBeSent) {
  std::vector<uint32_t> litLen(kLitLenSymbols, 0);
  litLen[65] = 3;
  // Symbol 256 ends a block. As the highest symbol with a length it gives 256 + 1 = 257 lengths to
  // send.
  litLen[256] = 1;
  {
    Table table(litLen);
    ASSERT_EQ(BuildLengths(table.get(), 0), 0);
    EXPECT_EQ(LitLenLengthsSent(table.get()), 257);
  }
  // The number follows the highest symbol in use, not how many occur: three symbols now have
  // codes, but 271 lengths are sent, with zeros for the gaps.
  litLen[270] = 2;
  {
    Table table(litLen);
    ASSERT_EQ(BuildLengths(table.get(), 0), 0);
    EXPECT_EQ(LitLenLengthsSent(table.get()), 271);
  }
  std::vector<uint32_t> dist(kDistSymbols, 0);
  dist[0] = 4;
  {
    Table table(dist);
    ASSERT_EQ(BuildLengths(table.get(), 0), 0);
    EXPECT_EQ(DistLengthsSent(table.get()), 1) << "code 0 alone";
  }
  dist[29] = 1;
  {
    Table table(dist);
    ASSERT_EQ(BuildLengths(table.get(), 0), 0);
    EXPECT_EQ(DistLengthsSent(table.get()), 30);
  }
  // Code lengths 18 and 0 only: positions 2 and 3 of the order, at least 4 sent.
  std::vector<uint32_t> codeLen(kCodeLenSymbols, 0);
  codeLen[18] = 2;
  codeLen[0] = 1;
  {
    Table table(codeLen);
    ASSERT_EQ(BuildLengths(table.get(), 1), 0);
    EXPECT_EQ(CodeLenLengthsSent(table.get()), 4);
  }
  // In the sending order symbol 15 stands last, so one length for it makes all 19 necessary
  // although 18 is the higher symbol.
  codeLen[15] = 1;
  {
    Table table(codeLen);
    ASSERT_EQ(BuildLengths(table.get(), 1), 0);
    EXPECT_EQ(CodeLenLengthsSent(table.get()), 19);
  }
}

// The symbols NextLengthCode gives over a sequence of lengths, with the
// extra value after a repeat code.
std::vector<std::pair<uint32_t, uint32_t>> RunCoded(const std::vector<uint8_t>& lengths) {
  FrequencyTable* table = nullptr;
  EXPECT_EQ(FreqCreate(&table, static_cast<uint16_t>(lengths.size())), 0);
  // The lengths are written straight into the records, without BuildLengths, so that any sequence
  // can be tried, even one that no code could have.
  for (uint32_t i = 0; i < lengths.size(); ++i) table->records[i].length = lengths[i];
  std::vector<std::pair<uint32_t, uint32_t>> coded;
  uint32_t position = 0, symbol, extra;
  while (NextLengthCode(table, &position, static_cast<uint32_t>(lengths.size()), &symbol, &extra)) {
    // For a plain length the extra value has no meaning, so it is replaced by 0 to keep the
    // comparison fixed.
    coded.push_back({symbol, symbol >= 16 ? extra : 0});
    // Each symbol covers at least one length, so more symbols than lengths means that the position
    // no longer advances. The break turns an endless loop into a failed comparison.
    if (coded.size() > lengths.size()) break;
  }
  EXPECT_EQ(position, lengths.size());
  FreqFree(&table);
  return coded;
}

TEST(NextLengthCode, RunCodesTheExamples) {
  using Coded = std::vector<std::pair<uint32_t, uint32_t>>;
  struct Case {
    std::vector<uint8_t> lengths;
    Coded coded;
  };
  // Symbol 16 repeats the previous length 3 to 6 times, 17 stands for 3 to 10 zeros and 18 for 11
  // to 138, each with the extra value counted from its minimum: 10 zeros give 17 with 7, 138 give
  // 18 with 127. A nonzero length must first be sent itself, so three fives leave two to repeat,
  // too few for 16, while eight give 5, six repeats and a last 5.
  const Case cases[] = {
      {{0, 0}, {{0, 0}, {0, 0}}},
      {{0, 0, 0}, {{17, 0}}},
      {std::vector<uint8_t>(10, 0), {{17, 7}}},
      {std::vector<uint8_t>(11, 0), {{18, 0}}},
      {std::vector<uint8_t>(138, 0), {{18, 127}}},
      {std::vector<uint8_t>(139, 0), {{18, 127}, {0, 0}}},
      {std::vector<uint8_t>(141, 0), {{18, 127}, {17, 0}}},
      {{5, 5, 5, 5}, {{5, 0}, {16, 0}}},
      {{5, 5, 5}, {{5, 0}, {5, 0}, {5, 0}}},
      {std::vector<uint8_t>(8, 5), {{5, 0}, {16, 3}, {5, 0}}},
      {{3, 0, 0, 0, 4, 4, 4, 4, 4, 4, 4, 0}, {{3, 0}, {17, 0}, {4, 0}, {16, 3}, {0, 0}}},
      {{7, 8, 9}, {{7, 0}, {8, 0}, {9, 0}}},
  };
  for (const Case& c : cases) EXPECT_EQ(RunCoded(c.lengths), c.coded) << c.lengths.size() << " lengths";
}

TEST(NextLengthCode, AnswersZeroAtTheEndAndLeavesTheExtraOptional) {
  FrequencyTable* table = nullptr;
  ASSERT_EQ(FreqCreate(&table, 4), 0);
  uint32_t position = 0, symbol = 99;
  // The lengths of a fresh table are zero, so the four together form one run of zeros, and the
  // position moves past them in a single call.
  EXPECT_EQ(NextLengthCode(table, &position, 4, &symbol, nullptr), 1);
  EXPECT_EQ(symbol, 17u);
  EXPECT_EQ(position, 4u);
  EXPECT_EQ(NextLengthCode(table, &position, 4, &symbol, nullptr), 0);
  FreqFree(&table);
}

// A stream record with just an output buffer, for the bit writer.
struct BitSink {
  // The filler 0xEE makes a byte that was never stored stand out. The stream points into the
  // buffer's own memory, so the buffer must not be resized afterwards.
  explicit BitSink(size_t size) : buffer(size, 0xEE) {
    stream.outPos = buffer.data();
    stream.outRemaining = static_cast<int32_t>(size);
    stream.outSize = static_cast<int32_t>(size);
  }
  // Counts from the start of the buffer, so a test that sets outPos back also starts this count
  // again.
  size_t Stored() const { return static_cast<size_t>(stream.outPos - buffer.data()); }
  std::vector<uint8_t> buffer;
  DeflateStream stream{};
};

TEST(PutBits, StoresWholeBytesOnlyLeastSignificantBitFirst) {
  BitSink sink(8);
  EXPECT_EQ(PutBits(&sink.stream, 5, 3), 0);
  EXPECT_EQ(PutBits(&sink.stream, 1, 1), 0);
  EXPECT_EQ(sink.Stored(), 0u);
  EXPECT_EQ(sink.stream.bitCount, 4);
  // The value 5 fills bits 0 to 2 and the 1 goes to bit 3, which gives 1101. AlignBits fills the
  // upper four bits with zeros and stores 0x0D.
  EXPECT_EQ(AlignBits(&sink.stream), 0);
  ASSERT_EQ(sink.Stored(), 1u);
  EXPECT_EQ(sink.buffer[0], 0x0D);
  EXPECT_EQ(sink.stream.bitCount, 0);
  EXPECT_EQ(AlignBits(&sink.stream), 0);
  EXPECT_EQ(sink.Stored(), 1u) << "nothing left to align";

  // The first 8 of the 15 bits are stored as 0xBC and the other seven, 0x7A, wait. The next bit
  // lands on top as bit 7 and makes 0xFA.
  EXPECT_EQ(PutBits(&sink.stream, 0x7ABC, 15), 0);
  EXPECT_EQ(PutBits(&sink.stream, 0x1, 1), 0);
  ASSERT_EQ(sink.Stored(), 3u);
  EXPECT_EQ(sink.buffer[1], 0xBC);
  EXPECT_EQ(sink.buffer[2], 0xFA);
  EXPECT_EQ(sink.stream.outRemaining, 5);
}

TEST(PutBits, AnswersTwoAsSoonAsAStoredByteFillsTheOutput) {
  BitSink sink(2);
  EXPECT_EQ(PutBits(&sink.stream, 0x3FF, 10), 0);  // one byte stored, two bits wait
  // The two waiting bits and 13 new ones make 15: one byte goes out and fills the buffer, seven
  // stay. All bits of the call have been taken, so a caller that sees kZipOutputFull must make
  // room and go on, not repeat the call.
  EXPECT_EQ(PutBits(&sink.stream, 0x1FFF, 13), kZipOutputFull);
  EXPECT_EQ(sink.Stored(), 2u);
  EXPECT_EQ(sink.stream.bitCount, 7) << "bits after the full byte wait in the buffer";
  // New room: the waiting bits go out with the next call.
  sink.stream.outPos = sink.buffer.data();
  sink.stream.outRemaining = 2;
  // The seven waiting ones and this zero complete the byte 0x7F.
  EXPECT_EQ(PutBits(&sink.stream, 0, 1), 0);
  EXPECT_EQ(sink.Stored(), 1u);
  EXPECT_EQ(sink.buffer[0], 0x7F);
}

TEST(AlignBits, WhenItsLastByteFillsTheOutputTheNextCallStoresNothing) {
  BitSink sink(2);
  EXPECT_EQ(PutBits(&sink.stream, 0x1F, 5), 0);
  EXPECT_EQ(PutBits(&sink.stream, 0x7F, 7), 0);  // 12 bits: one byte out, 4 wait
  EXPECT_EQ(AlignBits(&sink.stream), kZipOutputFull);
  EXPECT_EQ(sink.Stored(), 2u);
  EXPECT_EQ(sink.buffer[1], 0x0F);
  sink.stream.outPos = sink.buffer.data();
  sink.stream.outRemaining = 2;
  // After a full output the same AlignBits call can be made again: no bits are waiting any more,
  // so no second padding byte appears.
  EXPECT_EQ(AlignBits(&sink.stream), 0);
  EXPECT_EQ(sink.Stored(), 0u);
}

}  // namespace
