// Row filters reversed, against the PNG definition written out plainly here:
// Unfilter and UnfilterInto as the reader calls them, and each of their paths
// on its own (the plain loops every build has, and the SSE2 ones where the
// processor runs them), in place and from one buffer into another.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "png/unfilter.h"
#include "png/unfilter_band.h"
#include "png/unfilter_scalar.h"
#include "png/unfilter_sse2.h"

namespace {

using Bytes = std::vector<uint8_t>;
using UnfilterFunction = std::function<void(const uint8_t*, const uint8_t*, uint8_t*, uint8_t, int32_t, int32_t)>;

int TextbookPaeth(int a, int b, int c) {
  const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return a;
  if (pb <= pc) return b;
  return c;
}

int TextbookPredictor(int type, int a, int b, int c) {
  switch (type) {
    case 1: return a;
    case 2: return b;
    case 3: return (a + b) / 2;
    case 4: return TextbookPaeth(a, b, c);
    default: return 0;
  }
}

Bytes TextbookUnfilter(const Bytes& prior, Bytes row, int type, int bpp) {
  for (size_t i = 0; i < row.size(); ++i) {
    const int a = i >= static_cast<size_t>(bpp) ? row[i - bpp] : 0;
    const int c = i >= static_cast<size_t>(bpp) ? prior[i - bpp] : 0;
    row[i] = static_cast<uint8_t>(row[i] + TextbookPredictor(type, a, prior[i], c));
  }
  return row;
}

// The filtered form of the rebuilt row `target`, so that unfiltering it must
// give target back.
Bytes TextbookFilter(const Bytes& prior, const Bytes& target, int type, int bpp) {
  Bytes filtered(target.size());
  for (size_t i = 0; i < target.size(); ++i) {
    const int a = i >= static_cast<size_t>(bpp) ? target[i - bpp] : 0;
    const int c = i >= static_cast<size_t>(bpp) ? prior[i - bpp] : 0;
    filtered[i] = static_cast<uint8_t>(target[i] - TextbookPredictor(type, a, prior[i], c));
  }
  return filtered;
}

struct Path {
  std::string name;
  UnfilterFunction unfilter;
};

// Every way a row can be unfiltered on this machine.
std::vector<Path> Paths() {
  std::vector<Path> paths = {{"UnfilterInto", UnfilterInto}, {"plain loops", UnfilterScalar}};
#if defined(QEL_UNFILTER_SSE2)
  if (Sse2Usable())
    paths.push_back({"SSE2, else plain loops", [](const uint8_t* prior, const uint8_t* filtered, uint8_t* out,
                                                  uint8_t type, int32_t length, int32_t bpp) {
                       if (!UnfilterSse2(prior, filtered, out, type, length, bpp))
                         UnfilterScalar(prior, filtered, out, type, length, bpp);
                     }});
#endif
  return paths;
}

// The row that path rebuilds from filtered: in place, or into a buffer of its
// own, leaving filtered as it was.
Bytes Rebuilt(const Path& path, const Bytes& prior, const Bytes& filtered, int type, int bpp, bool inPlace) {
  const int32_t length = static_cast<int32_t>(filtered.size());
  if (inPlace) {
    Bytes row = filtered;
    path.unfilter(prior.data(), row.data(), row.data(), static_cast<uint8_t>(type), length, bpp);
    return row;
  }
  Bytes out(filtered.size(), 0xA5);
  const Bytes before = filtered;
  path.unfilter(prior.data(), filtered.data(), out.data(), static_cast<uint8_t>(type), length, bpp);
  EXPECT_EQ(filtered, before) << path.name << " wrote into the filtered bytes";
  return out;
}

Bytes RandomBytes(std::mt19937& random, int32_t length) {
  Bytes bytes(static_cast<size_t>(length));
  for (auto& b : bytes) b = static_cast<uint8_t>(random());
  return bytes;
}

TEST(Unfilter, PaethPredictorMatchesTheDefinitionOnEveryTriple) {
  for (int a = 0; a < 256; ++a)
    for (int b = 0; b < 256; ++b)
      for (int c = 0; c < 256; ++c)
        if (PaethPredictor(static_cast<uint8_t>(a), static_cast<uint8_t>(b), static_cast<uint8_t>(c)) !=
            TextbookPaeth(a, b, c))
          FAIL() << "Paeth(" << a << ", " << b << ", " << c << ")";
}

// Each path has a Paeth of its own (by bytes, by pixels in general registers,
// by pixels in vector lanes). Rows are made so that every (left, up, upper
// left) triple meets each of them: in each pair of pixels the first sets
// left and upper left of the second, whose up is free too.
TEST(Unfilter, PaethRowsMatchTheDefinitionOnEveryTriple) {
  constexpr int32_t kPixels = 4096;
  const std::vector<Path> paths = Paths();
  for (int bpp : {1, 2, 3, 4, 8}) {
    const int32_t length = kPixels * bpp;
    const uint32_t triplesPerRow = kPixels / 2 * static_cast<uint32_t>(bpp);
    Bytes prior(static_cast<size_t>(length)), target(static_cast<size_t>(length));
    for (uint32_t first = 0; first < (1u << 24); first += triplesPerRow) {
      for (uint32_t n = 0; n < triplesPerRow; ++n) {
        const uint32_t triple = (first + n) & 0xFFFFFF;  // the last row starts over
        const size_t second = (n / bpp * 2 + 1) * static_cast<size_t>(bpp) + n % bpp;
        target[second - bpp] = static_cast<uint8_t>(triple >> 16);  // left
        prior[second] = static_cast<uint8_t>(triple >> 8);          // up
        prior[second - bpp] = static_cast<uint8_t>(triple);         // upper left
        target[second] = static_cast<uint8_t>(triple * 2654435761u >> 24);
      }
      const Bytes filtered = TextbookFilter(prior, target, kFilterPaeth, bpp);
      for (const Path& path : paths)
        ASSERT_EQ(Rebuilt(path, prior, filtered, kFilterPaeth, bpp, true), target)
            << path.name << ", " << bpp << " bytes per pixel, triples from " << first;
    }
  }
}

// Lengths around the widths the paths work in (a pixel, 4, 8 and 16 bytes),
// whole rows of odd lengths, and rows that end inside a pixel.
TEST(Unfilter, EveryTypeMatchesTheDefinitionForEveryPixelSizeAndLength) {
  std::vector<int32_t> lengths;
  for (int32_t length = 0; length <= 40; ++length) lengths.push_back(length);
  for (int32_t length : {47, 48, 49, 63, 64, 65, 95, 96, 97, 255, 256, 257, 1001, 2304, 2305})
    lengths.push_back(length);
  std::mt19937 random(11);
  for (const Path& path : Paths())
    for (bool inPlace : {true, false})
      for (int type = 0; type <= 5; ++type)
        for (int bpp = 1; bpp <= 8; ++bpp)
          for (int32_t length : lengths) {
            const Bytes prior = RandomBytes(random, length), filtered = RandomBytes(random, length);
            const Bytes expected = type <= 4 ? TextbookUnfilter(prior, filtered, type, bpp) : filtered;
            ASSERT_EQ(Rebuilt(path, prior, filtered, type, bpp, inPlace), expected)
                << path.name << (inPlace ? " in place" : " into another buffer") << ": type " << type << ", " << bpp
                << " bytes per pixel, length " << length;
          }
}

// The corners of each path's arithmetic: sums that wrap, means of 255 and
// 255, Paeth's ties, where random rows seldom go.
TEST(Unfilter, ExtremeBytesMatchTheDefinition) {
  for (const Path& path : Paths())
    for (int type = 1; type <= 4; ++type)
      for (int bpp : {1, 2, 3, 4, 6, 8})
        for (uint8_t fill : {0, 1, 127, 128, 254, 255}) {
          const int32_t length = 70 * bpp + 1;
          Bytes prior(static_cast<size_t>(length), fill), filtered(static_cast<size_t>(length), 255 - fill);
          for (int32_t i = 0; i < length; i += 3) prior[static_cast<size_t>(i)] = 255;
          ASSERT_EQ(Rebuilt(path, prior, filtered, type, bpp, true), TextbookUnfilter(prior, filtered, type, bpp))
              << path.name << ": type " << type << ", " << bpp << " bytes per pixel, fill " << int{fill};
        }
}

TEST(Unfilter, FirstRowOfUpAndPaethIsRebuiltAgainstZeros) {
  const std::vector<uint8_t> zeros(6, 0);
  std::vector<uint8_t> up = {1, 2, 3, 4, 5, 6};
  Unfilter(zeros.data(), up.data(), kFilterUp, 6, 3);
  EXPECT_EQ(up, (std::vector<uint8_t>{1, 2, 3, 4, 5, 6}));
  std::vector<uint8_t> paeth = {1, 2, 3, 4, 5, 6};
  Unfilter(zeros.data(), paeth.data(), kFilterPaeth, 6, 3);
  EXPECT_EQ(paeth, (std::vector<uint8_t>{1, 2, 3, 5, 7, 9})) << "with up and upper left 0, Paeth takes left";
}

TEST(Unfilter, TiesAndOverflowOfTheDefinition) {
  EXPECT_EQ(PaethPredictor(9, 9, 9), 9);
  EXPECT_EQ(PaethPredictor(0, 3, 2), 0) << "pa = pc = 1 below pb: left wins";
  EXPECT_EQ(PaethPredictor(3, 0, 2), 0) << "pb = pc = 1 below pa: up wins";
  // The first byte rebuilds to 128 + 255 / 2 = 255, so the second sees left
  // 255 and up 255: their mean 255 is added, not the 127 of an 8-bit sum.
  const std::vector<uint8_t> prior = {255, 255};
  std::vector<uint8_t> row = {128, 0};
  Unfilter(prior.data(), row.data(), kFilterAverage, 2, 1);
  EXPECT_EQ(row, (std::vector<uint8_t>{255, 255}));
}

// A band of rows as the reader holds them: each behind its filter type byte,
// one after another, with guard bytes around them all, none of which the band
// may write.
struct BandOfRows {
  Bytes bytes;
  std::vector<uint8_t*> rows;
  Bytes types;
};

constexpr uint8_t kGuard = 0x5A;

BandOfRows MakeBand(const std::vector<Bytes>& filtered, const Bytes& types) {
  BandOfRows band;
  const size_t length = filtered.empty() ? 0 : filtered[0].size();
  band.bytes.assign(32 + filtered.size() * (length + 1) + 32, kGuard);
  for (size_t k = 0; k < filtered.size(); ++k) {
    uint8_t* typeByte = band.bytes.data() + 32 + k * (length + 1);
    *typeByte = types[k];
    std::copy(filtered[k].begin(), filtered[k].end(), typeByte + 1);
    band.rows.push_back(typeByte + 1);
  }
  band.types = types;
  return band;
}

// What the band leaves outside its rows: the guards and the type bytes.
void ExpectOnlyRowsWritten(const BandOfRows& band, size_t length, const std::string& what) {
  for (size_t at = 0; at < band.bytes.size(); ++at) {
    const size_t inBand = at - 32;
    const bool inRow = at >= 32 && inBand < band.rows.size() * (length + 1) && inBand % (length + 1) != 0;
    if (inRow) continue;
    const uint8_t expected = at >= 32 && inBand < band.rows.size() * (length + 1) ? band.types[inBand / (length + 1)] : kGuard;
    ASSERT_EQ(band.bytes[at], expected) << what << ": byte " << at << " outside the rows";
  }
}

// Every mix of filter types, every band size and pixel size, lengths around
// the band's blocks of 16 and the rows' ends: each row is the definition's,
// rebuilt on the row above it, in place and into rows of their own that
// follow each other as in a host's buffer (the filtered rows then left as
// they were).
TEST(UnfilterBand, EveryMixOfTypesMatchesTheDefinitionRowAfterRow) {
  std::mt19937 random(23);
  std::vector<int32_t> lengths;
  for (int32_t length = 0; length <= 40; ++length) lengths.push_back(length);
  for (int32_t length : {47, 48, 49, 63, 64, 65, 100, 255, 256, 257, 768, 1001}) lengths.push_back(length);
  for (int32_t count = 1; count <= kBandRows; ++count)
    for (int bpp = 1; bpp <= 8; ++bpp)
      for (int32_t length : lengths) {
        const Bytes prior = RandomBytes(random, length);
        std::vector<Bytes> filtered, expected;
        Bytes types;
        for (int32_t k = 0; k < count; ++k) {
          types.push_back(static_cast<uint8_t>(random() % 5));
          filtered.push_back(RandomBytes(random, length));
          expected.push_back(TextbookUnfilter(k == 0 ? prior : expected.back(), filtered.back(), types.back(), bpp));
        }
        BandOfRows band = MakeBand(filtered, types);
        UnfilterBand(prior.data(), band.rows.data(), types.data(), count, length, bpp);
        const std::string what = std::to_string(count) + " rows of " + std::to_string(length) + " bytes, " +
                                 std::to_string(bpp) + " bytes per pixel";
        for (int32_t k = 0; k < count; ++k)
          ASSERT_EQ(Bytes(band.rows[k], band.rows[k] + length), expected[k]) << what << ", row " << k;
        ExpectOnlyRowsWritten(band, static_cast<size_t>(length), what);

        const BandOfRows source = MakeBand(filtered, types);
        Bytes host(32 + static_cast<size_t>(count) * length + 32, kGuard);
        std::vector<uint8_t*> hostRows;
        for (int32_t k = 0; k < count; ++k) hostRows.push_back(host.data() + 32 + static_cast<size_t>(k) * length);
        UnfilterBandInto(prior.data(), source.rows.data(), hostRows.data(), types.data(), count, length, bpp);
        for (int32_t k = 0; k < count; ++k) {
          ASSERT_EQ(Bytes(hostRows[k], hostRows[k] + length), expected[k]) << what << " into the host's rows, row " << k;
          ASSERT_EQ(Bytes(source.rows[k], source.rows[k] + length), filtered[k]) << what << ": the filtered row " << k;
        }
        ASSERT_EQ(std::count(host.begin(), host.begin() + 32, kGuard), 32) << what;
        ASSERT_EQ(std::count(host.end() - 32, host.end(), kGuard), 32) << what;
      }
}

// The band's Paeth on every (left, up, upper left) triple, in the first lane
// and in the last (each register of lanes has its own): the rows in between
// are Up of zeros, which copy the row above.
TEST(UnfilterBand, PaethMatchesTheDefinitionOnEveryTripleInEachRegister) {
  constexpr int32_t kPixels = 4096;
  for (int bpp : {1, 2, 3}) {
    const int32_t length = kPixels * bpp;
    const uint32_t triplesPerRow = kPixels / 2 * static_cast<uint32_t>(bpp);
    Bytes prior(static_cast<size_t>(length)), target(static_cast<size_t>(length));
    for (uint32_t first = 0; first < (1u << 24); first += triplesPerRow) {
      for (uint32_t n = 0; n < triplesPerRow; ++n) {
        const uint32_t triple = (first + n) & 0xFFFFFF;
        const size_t second = (n / bpp * 2 + 1) * static_cast<size_t>(bpp) + n % bpp;
        target[second - bpp] = static_cast<uint8_t>(triple >> 16);
        prior[second] = static_cast<uint8_t>(triple >> 8);
        prior[second - bpp] = static_cast<uint8_t>(triple);
        target[second] = static_cast<uint8_t>(triple * 2654435761u >> 24);
      }
      const Bytes filtered = TextbookFilter(prior, target, kFilterPaeth, bpp);
      for (int32_t count : {1, kBandRows}) {
        std::vector<Bytes> rows(static_cast<size_t>(count - 1), Bytes(static_cast<size_t>(length), 0));
        rows.push_back(filtered);
        Bytes types(static_cast<size_t>(count - 1), kFilterUp);
        types.push_back(kFilterPaeth);
        BandOfRows band = MakeBand(rows, types);
        UnfilterBand(prior.data(), band.rows.data(), types.data(), count, length, bpp);
        ASSERT_EQ(Bytes(band.rows.back(), band.rows.back() + length), target)
            << bpp << " bytes per pixel, triples from " << first << ", lane " << count;
      }
    }
  }
}

#if defined(QEL_UNFILTER_SSE2)
// Two or three rows of Average and Paeth side by side, every mix of the two,
// for each pixel size the SSE2 loops take, at lengths around the load of a
// pixel: each row the definition's on the row before.
TEST(UnfilterBand, RowsSideBySideMatchTheDefinition) {
  if (!Sse2Usable()) GTEST_SKIP() << "no SSE2";
  std::mt19937 random(31);
  for (int32_t count : {2, 3})
    for (uint32_t mix = 0; mix < (1u << count); ++mix)
      for (int bpp : {3, 4, 6, 8})
        for (int32_t length : {0, 3, 4, 5, 8, 9, 11, 12, 13, 16, 17, 24, 25, 26, 100, 2304, 2305}) {
          const Bytes prior = RandomBytes(random, length);
          std::vector<Bytes> filtered, expected;
          Bytes types;
          for (int32_t k = 0; k < count; ++k) {
            types.push_back((mix >> k) & 1 ? kFilterPaeth : kFilterAverage);
            filtered.push_back(RandomBytes(random, length));
            expected.push_back(TextbookUnfilter(k == 0 ? prior : expected.back(), filtered.back(), types.back(), bpp));
          }
          BandOfRows band = MakeBand(filtered, types);
          ASSERT_TRUE(UnfilterRowsSse2(prior.data(), band.rows.data(), types.data(), count, length, bpp));
          const std::string what = std::to_string(count) + " rows, mix " + std::to_string(mix) + ", " +
                                   std::to_string(length) + " bytes, " + std::to_string(bpp) + " bytes per pixel";
          for (int32_t k = 0; k < count; ++k)
            ASSERT_EQ(Bytes(band.rows[k], band.rows[k] + length), expected[k]) << what << ", row " << k;
          ExpectOnlyRowsWritten(band, static_cast<size_t>(length), what);
        }
  // What they leave to other loops.
  Bytes row(64), prior(64);
  uint8_t* rows[2] = {row.data(), row.data() + 32};
  const Bytes paeth = {kFilterPaeth, kFilterPaeth}, withSub = {kFilterPaeth, kFilterSub};
  EXPECT_FALSE(UnfilterRowsSse2(prior.data(), rows, withSub.data(), 2, 32, 3));
  EXPECT_FALSE(UnfilterRowsSse2(prior.data(), rows, paeth.data(), 2, 32, 2));
  EXPECT_FALSE(UnfilterRowsSse2(prior.data(), rows, paeth.data(), 1, 32, 3));
}
#endif

TEST(UnfilterBand, PaysOffForLongChainsOnly) {
  const Bytes paeth(kBandRows, kFilterPaeth), sub(kBandRows, kFilterSub);
#if defined(QEL_UNFILTER_SSE2)
  if (Sse2Usable()) {
    EXPECT_TRUE(BandPaysOff(paeth.data(), kBandRows, 768, 1)) << "grey rows of Paeth";
  }
#endif
  EXPECT_FALSE(BandPaysOff(sub.data(), kBandRows, 768, 1)) << "Sub is quick alone";
  EXPECT_FALSE(BandPaysOff(paeth.data(), 1, 768, 1)) << "one row has no neighbour to go beside";
  EXPECT_FALSE(BandPaysOff(paeth.data(), kBandRows, 8, 1)) << "rows too short for the band's blocks";
}

TEST(Unfilter, LengthZeroTouchesNothing) {
  uint8_t row[1] = {42};
  const uint8_t prior[1] = {7};
  uint8_t out[1] = {99};
  for (const Path& path : Paths())
    for (uint8_t type = 0; type <= 4; ++type)
      for (int bpp : {1, 3, 4, 8}) {
        path.unfilter(prior, row, row, type, 0, bpp);
        path.unfilter(prior, row, out, type, 0, bpp);
      }
  for (uint8_t type = 0; type <= 4; ++type) Unfilter(prior, row, type, 0, 1);
  EXPECT_EQ(row[0], 42);
  EXPECT_EQ(out[0], 99);
}

}  // namespace
