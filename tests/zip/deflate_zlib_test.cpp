// Every stream our compressor writes inflates with zlib, Adler-32 checked, to
// its input: photographs, PngSuite rows, random bytes, runs, text, the sizes
// at block edges, and blocks made so that Huffman's construction would give
// codes longer than 15 bits.

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>

#include "tests/common/test_support.h"
#include "tests/zip/deflate_drive.h"
#include "tests/zip/deflate_reference.h"
#include "tests/zip/zip_test_data.h"
#include "zip/deflate_format.h"
#include "zip/huffmake.h"
#include "zip/zip_stream.h"

namespace {

using deflate_testing::Bytes;
using deflate_testing::DeflateInPieces;
using deflate_testing::DeflateWhole;
using deflate_testing::FirstBlockHeader;
using deflate_testing::ReferenceLengths;

// zlib's inflate checks the Adler-32 trailer, so Z_STREAM_END says it matched.
void ExpectZlibInflatesTo(const Bytes& stream, const Bytes& input, const std::string& name) {
  Bytes back;
  ASSERT_EQ(zip_testing::ZlibInflateStatus(stream, back), Z_STREAM_END) << name;
  EXPECT_TRUE(back == input) << name << ": " << back.size() << " bytes back of " << input.size();
}

uint32_t Longest(const std::vector<uint8_t>& lengths) { return *std::max_element(lengths.begin(), lengths.end()); }

TEST(DeflateZlib, ReferenceInputsInflateToThemselves) {
  for (const auto& input : zip_testing::ReferenceInputs()) {
    ExpectZlibInflatesTo(DeflateWhole(input.bytes), input.bytes, input.name);
    auto pieces = DeflateInPieces(input.bytes, 97, 2);
    EXPECT_EQ(pieces.stream, DeflateWhole(input.bytes)) << input.name << " in pieces, 2-byte output";
  }
}

TEST(DeflateZlib, KodakPhotographsInflateToTheirRows) {
  for (const char* name : {"kodim01", "kodim14", "kodim23"}) {
    std::string path = testing_support::DataPath(std::string("kodak/") + name + ".png");
    Bytes rows = zip_testing::PngRows(path);
    // One row at a time (512 rows), as the PNG writer gives them.
    auto made = DeflateInPieces(rows, rows.size() / 512, 8192);
    ASSERT_EQ(made.result, kZipStreamEnd) << name;
    ExpectZlibInflatesTo(made.stream, rows, name);
  }
}

TEST(DeflateZlib, EveryNonInterlacedPngSuiteImageInflatesToItsRows) {
  int checked = 0;
  for (const auto& entry : std::filesystem::directory_iterator(testing_support::DataPath("pngsuite"))) {
    const std::string name = entry.path().filename().string();
    if (entry.path().extension() != ".png" || name[0] == 'x') continue;  // x*: deliberately broken files
    Bytes rows;
    try {
      rows = zip_testing::PngRows(entry.path().string());
    } catch (const std::exception&) {
      continue;  // interlaced
    }
    ExpectZlibInflatesTo(DeflateWhole(rows), rows, name);
    ++checked;
  }
  EXPECT_GT(checked, 80);
}

TEST(DeflateZlib, SizesAtTheBlockEdgesAndAroundThemInflate) {
  Bytes random = zip_testing::RandomBytes(70000, 31);
  Bytes text = zip_testing::Text(70000);
  for (size_t size : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 258u, 259u, 32766u, 32767u, 32768u, 32769u, 32770u, 65535u, 65536u, 65537u}) {
    ExpectZlibInflatesTo(DeflateWhole(Bytes(random.begin(), random.begin() + static_cast<ptrdiff_t>(size))),
                         Bytes(random.begin(), random.begin() + static_cast<ptrdiff_t>(size)), "random " + std::to_string(size));
    ExpectZlibInflatesTo(DeflateWhole(Bytes(text.begin(), text.begin() + static_cast<ptrdiff_t>(size))),
                         Bytes(text.begin(), text.begin() + static_cast<ptrdiff_t>(size)), "text " + std::to_string(size));
    Bytes run(size, 0xA7);
    ExpectZlibInflatesTo(DeflateWhole(run), run, "run " + std::to_string(size));
  }
}

// A block built so that its tokens are known: literals that make no
// three-byte string seen before, and copies of three or more bytes planted
// from a string found once, each ended by a byte that continues it nowhere.
// The compressor's greedy search then finds exactly the planted matches.
class PlantedBlock {
 public:
  explicit PlantedBlock(uint32_t seed) : random_(seed), seen_(1u << 24, 0) {}

  // Literals come from this pool (in random order) while it lasts.
  void SetLiteralPool(Bytes pool) { pool_ = std::move(pool); }

  bool AppendLiteral() {
    for (int attempt = 0; attempt < 256; ++attempt) {
      const size_t pick = pool_.empty() ? 0 : random_() % pool_.size();
      const uint8_t byte = pool_.empty() ? static_cast<uint8_t>(random_()) : pool_[pick];
      if (bytes_.size() >= 2 && seen_[Key(bytes_[bytes_.size() - 2], bytes_.back(), byte)]) continue;
      Push(byte);
      if (!pool_.empty()) {
        pool_[pick] = pool_.back();
        pool_.pop_back();
      }
      return true;
    }
    return false;
  }

  // A copy of length bytes from a distance in [nearest, farthest].
  bool AppendCopy(uint32_t length, uint32_t nearest, uint32_t farthest) {
    const size_t at = bytes_.size();
    if (at < nearest + 2) return false;
    farthest = static_cast<uint32_t>(std::min<size_t>(farthest, at));
    for (int attempt = 0; attempt < 64; ++attempt) {
      const size_t from = at - (nearest + random_() % (farthest - nearest + 1));
      if (seen_[KeyAt(from)] != 1) continue;  // the string must be found once only
      const uint32_t before1 = Key(bytes_[at - 2], bytes_[at - 1], bytes_[from]);
      const uint32_t before2 = Key(bytes_[at - 1], bytes_[from], bytes_[from + 1]);
      if (seen_[before1] || seen_[before2] || before1 == before2) continue;
      for (uint32_t i = 0; i < length; ++i) Push(bytes_[from + i]);
      return true;
    }
    return false;
  }

  const Bytes& bytes() const { return bytes_; }
  size_t literalsLeft() const { return pool_.size(); }

 private:
  static uint32_t Key(uint8_t a, uint8_t b, uint8_t c) { return a | (uint32_t{b} << 8) | (uint32_t{c} << 16); }
  uint32_t KeyAt(size_t at) const { return Key(bytes_[at], bytes_[at + 1], bytes_[at + 2]); }
  void Push(uint8_t byte) {
    bytes_.push_back(byte);
    if (bytes_.size() >= 3) ++seen_[KeyAt(bytes_.size() - 3)];
  }

  std::mt19937 random_;
  std::vector<uint8_t> seen_;
  Bytes pool_;
  Bytes bytes_;
};

// Fibonacci numbers times scale, the largest first.
std::vector<uint32_t> FibonacciDown(size_t count, uint32_t scale) {
  std::vector<uint32_t> values;
  for (uint32_t a = 1, b = 1; values.size() < count; std::tie(a, b) = std::make_pair(b, a + b)) values.push_back(a * scale);
  std::reverse(values.begin(), values.end());
  return values;
}

// 110 literals of every byte value and 108 planted matches whose lengths 3
// to 10 occur 42, 26, 16, 10, 6, 4, 2 and 2 times: Huffman's construction
// would give the literal/length code 17 bits. The code sent is complete
// instead (zlib refuses an incomplete one: "invalid literal/lengths set").
TEST(DeflateZlib, ABlockWhoseLiteralLengthCodeWouldExceed15BitsInflates) {
  const std::vector<uint32_t> matches = FibonacciDown(8, 2);
  std::vector<uint32_t> lengths;
  for (uint32_t i = 0; i < matches.size(); ++i) lengths.insert(lengths.end(), matches[i], 3 + i);
  std::mt19937 order(3);
  std::shuffle(lengths.begin(), lengths.end(), order);

  PlantedBlock block(7);
  Bytes pool;
  for (uint32_t value = 0; value < 256; ++value) pool.insert(pool.end(), 110, static_cast<uint8_t>(value));
  block.SetLiteralPool(pool);
  const size_t literalsPerCopy = pool.size() / (lengths.size() + 1);
  for (uint32_t length : lengths) {
    for (size_t i = 0; i < literalsPerCopy; ++i) ASSERT_TRUE(block.AppendLiteral());
    while (!block.AppendCopy(length, length + 3, 20000)) ASSERT_TRUE(block.AppendLiteral());
  }
  while (block.literalsLeft()) ASSERT_TRUE(block.AppendLiteral());
  const Bytes& input = block.bytes();
  ASSERT_LE(input.size(), 32768u) << "one block";

  // The tokens: every byte value 110 times, the planted lengths, one end of block.
  std::vector<uint32_t> litLen(kLitLenSymbols, 0);
  std::fill(litLen.begin(), litLen.begin() + 256, 110);
  litLen[kEndOfBlock] = 1;
  for (uint32_t i = 0; i < matches.size(); ++i) litLen[kFirstLengthSymbol + i] = matches[i];
  ASSERT_GT(Longest(ReferenceLengths(litLen, false).lengths), 15u) << "the fallback would apply";

  Bytes stream = DeflateWhole(input);
  ExpectZlibInflatesTo(stream, input, "Fibonacci lengths");
  EXPECT_EQ(FirstBlockHeader(stream).hlit, 265u) << "lengths up to symbol 264 sent";
  EXPECT_EQ(DeflateInPieces(input, 1, 2).stream, stream);
}

// Distance codes 2 to 18 occurring 1597, 987, ..., 1, 1 times (17 codes of
// the Fibonacci sequence): Huffman's construction would need 16 bits, and
// the fixed lengths that once stood in for it sent 32 distance lengths
// (zlib: "too many length or distance symbols").
TEST(DeflateZlib, ABlockWhoseDistanceCodeWouldExceed15BitsInflates) {
  const std::vector<uint32_t> planned = FibonacciDown(17, 1);
  std::vector<uint32_t> codes;
  for (uint32_t i = 0; i < planned.size(); ++i) codes.insert(codes.end(), planned[i], 2 + i);
  std::mt19937 order(4);
  std::shuffle(codes.begin(), codes.end(), order);

  PlantedBlock block(5);
  for (int i = 0; i < 800; ++i) ASSERT_TRUE(block.AppendLiteral());
  for (uint32_t code : codes) {
    const uint32_t nearest = kDistanceBase[code];
    const uint32_t farthest = nearest + (1u << kDistanceExtraBits[code]) - 1;
    do ASSERT_TRUE(block.AppendLiteral());
    while (!block.AppendCopy(3, nearest, farthest));
  }
  ASSERT_TRUE(block.AppendLiteral());
  ASSERT_TRUE(block.AppendLiteral());
  const Bytes& input = block.bytes();
  ASSERT_LE(input.size(), 32768u) << "one block";

  std::vector<uint32_t> dist(kDistSymbols, 0);
  for (uint32_t i = 0; i < planned.size(); ++i) dist[2 + i] = planned[i];
  ASSERT_GT(Longest(ReferenceLengths(dist, false).lengths), 15u) << "the fallback would apply";

  Bytes stream = DeflateWhole(input);
  ExpectZlibInflatesTo(stream, input, "Fibonacci distances");
  EXPECT_EQ(FirstBlockHeader(stream).hdist, 19u) << "codes up to 18 sent, none beyond";
  EXPECT_EQ(DeflateInPieces(input, 333, 2).stream, stream);
}

}  // namespace
