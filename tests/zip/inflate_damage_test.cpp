// Damaged streams: cut short anywhere, or with a bit flipped anywhere, a
// stream never makes the engine crash or touch memory outside its buffers (the
// sanitizer build runs all of it), answers only 1, 3 or -1, and decodes alike
// in one run (the fast path) and byte by byte (the state machine).

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <random>

#include "tests/zip/zip_test_data.h"
#include "zip/zip_stream.h"

namespace {

using zip_testing::Bytes;

struct DamageCase {
  const char* name;
  Bytes data;
  Bytes stream;
};

const std::vector<DamageCase>& DamageCases() {
  static const std::vector<DamageCase> cases = [] {
    std::vector<DamageCase> made;
    Bytes text = zip_testing::Text(6000);
    made.push_back({"TextDynamic", text, zip_testing::ZlibCompress(text, 6)});
    made.push_back({"TextFixed", text, zip_testing::ZlibCompress(text, 6, 15, Z_FIXED)});
    Bytes kodak(zip_testing::ReferenceInputs()[0].bytes.begin(), zip_testing::ReferenceInputs()[0].bytes.begin() + 5000);
    made.push_back({"KodakRows", kodak, zip_testing::ZlibCompress(kodak, 9)});
    Bytes mixed = zip_testing::RandomBytes(700, 2);
    mixed.insert(mixed.end(), text.begin(), text.begin() + 1500);
    made.push_back({"Stored", mixed, zip_testing::ZlibCompress(mixed, 0)});
    return made;
  }();
  return cases;
}

class DamagedStreams : public ::testing::TestWithParam<size_t> {};

TEST_P(DamagedStreams, CutShortAnywhereNeedMoreInputAndDeliverAPrefix) {
  const DamageCase& c = DamageCases()[GetParam()];
  size_t step = std::max<size_t>(1, c.stream.size() / 400);
  for (size_t length = 0; length < c.stream.size(); length += step) {
    Bytes cut(c.stream.begin(), c.stream.begin() + static_cast<ptrdiff_t>(length));
    for (auto [inPiece, outPiece] : {std::pair<size_t, size_t>{1 << 20, 1 << 20}, {1, 1}}) {
      zip_testing::Inflated inflated = zip_testing::InflateInPieces(cut, inPiece, outPiece);
      // The trailer is not read: a cut inside it still ends the stream.
      if (inflated.result == kZipStreamEnd) {
        ASSERT_GE(length, c.stream.size() - 4);
        ASSERT_TRUE(inflated.bytes == c.data);
      } else {
        ASSERT_EQ(inflated.result, kZipNeedsInput) << length;
        ASSERT_LE(inflated.bytes.size(), c.data.size());
        ASSERT_TRUE(std::equal(inflated.bytes.begin(), inflated.bytes.end(), c.data.begin())) << length;
      }
    }
  }
}

TEST_P(DamagedStreams, BitFlipsAnswerAlikeInOneRunAndByteByByte) {
  const DamageCase& c = DamageCases()[GetParam()];
  std::mt19937 random(static_cast<uint32_t>(GetParam()) + 100);
  for (int flip = 0; flip < 250; ++flip) {
    Bytes damaged = c.stream;
    size_t bit = random() % (damaged.size() * 8);
    damaged[bit / 8] ^= static_cast<uint8_t>(1u << (bit % 8));
    zip_testing::Inflated whole = zip_testing::InflateInPieces(damaged, damaged.size(), 1 << 20);
    zip_testing::Inflated byByte = zip_testing::InflateByteByByte(damaged);
    ASSERT_TRUE(whole.result == kZipNeedsInput || whole.result == kZipStreamEnd || whole.result == -1)
        << bit;
    ASSERT_EQ(whole.result, byByte.result) << "bit " << bit;
    if (whole.result == kZipStreamEnd) {
      ASSERT_TRUE(whole.bytes == byByte.bytes) << "bit " << bit;
    }
    // Where zlib accepts the damaged stream whole (its Adler-32 included), it
    // gives the same bytes.
    Bytes reference;
    if (zip_testing::ZlibInflateStatus(damaged, reference) == Z_STREAM_END) {
      ASSERT_EQ(whole.result, kZipStreamEnd) << "bit " << bit;
      ASSERT_TRUE(whole.bytes == reference) << "bit " << bit;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Streams, DamagedStreams, ::testing::Range<size_t>(0, 4),
                         [](const auto& info) { return DamageCases()[info.param].name; });

}  // namespace
