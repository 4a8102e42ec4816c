// The engine's check of the zlib stream's Adler-32, asked for with
// InflateCheckTrailer: zlib's streams pass in any pieces; every damaged,
// missing or cut trailer is caught; and without the request the trailer is
// never read, as before.

#include <gtest/gtest.h>

#include "tests/zip/zip_test_data.h"
#include "zip/inflate.h"
#include "zip/zip_stream.h"

namespace {

using zip_testing::Bytes;

// Input in pieces of inPiece bytes and output in buffers of outPiece, with or
// without the check, until the stream ends, fails or the input is used up.
zip_testing::Inflated Inflate(const Bytes& stream, bool check, size_t inPiece = 1 << 20, size_t outPiece = 1 << 20) {
  return zip_testing::InflateInPieces(stream, inPiece, outPiece, check);
}

struct Piecing {
  size_t inPiece, outPiece;
};
constexpr Piecing kPiecings[] = {{1 << 20, 1 << 20}, {1, 1}, {3, 7}, {4096, 8192}};

TEST(InflateTrailer, ZlibStreamsOfEveryKindPassInAnyPieces) {
  const Bytes text = zip_testing::Text(70000), random = zip_testing::RandomBytes(40000, 3), empty;
  for (const Bytes* data : {&text, &random, &empty}) {
    // Level 0 ends on a stored block (byte-aligned), the others mid-byte.
    for (int level : {0, 1, 6, 9}) {
      const Bytes stream = zip_testing::ZlibCompress(*data, level);
      for (const Piecing& piecing : kPiecings) {
        const zip_testing::Inflated checked = Inflate(stream, true, piecing.inPiece, piecing.outPiece);
        EXPECT_EQ(checked.result, kZipStreamEnd) << level << " " << piecing.inPiece << "/" << piecing.outPiece;
        EXPECT_EQ(checked.bytes, *data);
      }
    }
  }
}

TEST(InflateTrailer, EveryDamagedTrailerByteFailsTheStream) {
  const Bytes data = zip_testing::Text(20000);
  const Bytes stream = zip_testing::ZlibCompress(data, 6);
  for (size_t back = 1; back <= 4; ++back) {
    for (uint8_t flip : {0x01, 0x80, 0xFF}) {
      Bytes damaged = stream;
      damaged[damaged.size() - back] ^= flip;
      for (const Piecing& piecing : kPiecings) {
        const zip_testing::Inflated checked = Inflate(damaged, true, piecing.inPiece, piecing.outPiece);
        EXPECT_EQ(checked.result, -1) << back << " " << int{flip};
        EXPECT_EQ(checked.engineFailure, kInflateBadCheck);
      }
      // Without the check the same stream ends as sound.
      EXPECT_EQ(Inflate(damaged, false).result, kZipStreamEnd);
    }
  }
}

TEST(InflateTrailer, DataChangedUnderASoundTrailerFails) {
  // A stored block's bytes decode as they stand: only the sum can tell.
  const Bytes data = zip_testing::Text(3000);
  Bytes stream = zip_testing::ZlibCompress(data, 0);
  stream[100] ^= 0x20;
  for (const Piecing& piecing : kPiecings) {
    const zip_testing::Inflated checked = Inflate(stream, true, piecing.inPiece, piecing.outPiece);
    EXPECT_EQ(checked.result, -1);
    EXPECT_EQ(checked.engineFailure, kInflateBadCheck);
  }
  const zip_testing::Inflated unchecked = Inflate(stream, false);
  EXPECT_EQ(unchecked.result, kZipStreamEnd);
  EXPECT_NE(unchecked.bytes, data);
}

TEST(InflateTrailer, ACutTrailerWaitsForInputAndNoneIsNotAnEnd) {
  const Bytes data = zip_testing::Text(5000);
  const Bytes stream = zip_testing::ZlibCompress(data, 6);
  for (size_t cut = 1; cut <= 4; ++cut) {
    const Bytes shorter(stream.begin(), stream.end() - static_cast<ptrdiff_t>(cut));
    const zip_testing::Inflated checked = Inflate(shorter, true, 1, 1);
    EXPECT_EQ(checked.result, kZipNeedsInput) << cut;
    EXPECT_EQ(checked.bytes, data) << "every byte is delivered before the trailer is read";
    EXPECT_EQ(Inflate(shorter, false).result, kZipStreamEnd) << "without the check the trailer is not looked at";
  }
}

TEST(InflateTrailer, TheEndAnswersAgainAndAFailureStays) {
  const Bytes data = zip_testing::Text(100);
  Bytes stream = zip_testing::ZlibCompress(data, 6);
  Bytes out(1000);
  for (bool damage : {false, true}) {
    if (damage) stream.back() ^= 1;
    ZipStream zip{};
    ASSERT_EQ(InflateCreate(&zip), 0);
    InflateCheckTrailer(&zip);
    InflateSetOutput(&zip, out.data(), static_cast<int32_t>(out.size()));
    InflateSetInput(&zip, stream.data(), static_cast<int32_t>(stream.size()));
    const int32_t expected = damage ? -1 : kZipStreamEnd;
    EXPECT_EQ(InflateRun(&zip), expected);
    EXPECT_EQ(InflateRun(&zip), expected);
    InflateFree(&zip);
  }
}

TEST(InflateTrailer, TheCheckIsAskedForBeforeTheFirstRunOnly) {
  const Bytes data = zip_testing::Text(3000);
  Bytes stream = zip_testing::ZlibCompress(data, 6);
  stream.back() ^= 1;
  Bytes out(10000);
  ZipStream zip{};
  InflateCheckTrailer(&zip);  // no engine: nothing happens
  ASSERT_EQ(InflateCreate(&zip), 0);
  InflateSetOutput(&zip, out.data(), static_cast<int32_t>(out.size()));
  InflateSetInput(&zip, stream.data(), 2);
  EXPECT_EQ(InflateRun(&zip), kZipNeedsInput);
  InflateCheckTrailer(&zip);  // too late: the sum would miss bytes already decoded
  InflateSetInput(&zip, stream.data() + 2, static_cast<int32_t>(stream.size() - 2));
  EXPECT_EQ(InflateRun(&zip), kZipStreamEnd);
  InflateFree(&zip);
}

}  // namespace
