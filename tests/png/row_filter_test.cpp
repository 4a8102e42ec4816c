// Row filters as the writer applies them, against the PNG definition written
// out plainly here: every filter type at every pixel size the writer forms
// (1, 2, 3, 4, 6 and 8 bytes) and at row lengths around the vector widths,
// for FilterRow and each of its paths (the plain loops every build has, and
// SSE2 where the processor runs it); the scores of the adaptive choice; and
// filtered rows that the reader's unfiltering turns back into the rows.

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "png/row_filter.h"
#include "png/row_filter_scalar.h"
#include "png/row_filter_sse2.h"
#include "png/unfilter.h"

namespace {

using Bytes = std::vector<uint8_t>;
using FilterFunction = std::function<void(const uint8_t*, const uint8_t*, uint8_t*, uint8_t, int32_t, int32_t)>;
using ScoreFunction = std::function<uint64_t(const uint8_t*, const uint8_t*, uint8_t, int32_t, int32_t)>;

// The predictors as the standard states them: a left, b above, c above left,
// Paeth the one of the three nearest to a + b - c, ties to a, then b.
int TextbookPredictor(int type, int a, int b, int c) {
  switch (type) {
    case 1: return a;
    case 2: return b;
    case 3: return (a + b) / 2;
    case 4: {
      const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
      if (pa <= pb && pa <= pc) return a;
      return pb <= pc ? b : c;
    }
    default: return 0;
  }
}

Bytes TextbookFilter(const Bytes& prior, const Bytes& row, int type, int bpp) {
  Bytes out(row.size());
  for (size_t i = 0; i < row.size(); ++i) {
    const bool left = i >= static_cast<size_t>(bpp);
    const int a = left ? row[i - bpp] : 0, b = prior[i], c = left ? prior[i - bpp] : 0;
    out[i] = static_cast<uint8_t>(row[i] - TextbookPredictor(type, a, b, c));
  }
  return out;
}

// The bits of the filtered bytes' magnitudes, each byte read as signed.
uint64_t TextbookScore(const Bytes& filtered) {
  uint64_t sum = 0;
  for (uint8_t byte : filtered) {
    int magnitude = std::abs(static_cast<int>(static_cast<int8_t>(byte)));
    while (magnitude) ++sum, magnitude >>= 1;
  }
  return sum;
}

struct Path {
  std::string name;
  FilterFunction filter;
  ScoreFunction score;
};

std::vector<Path> Paths() {
  std::vector<Path> paths = {
      {"FilterRow", FilterRow, FilterScore},
      {"plain loops",
       [](const uint8_t* prior, const uint8_t* row, uint8_t* out, uint8_t type, int32_t length, int32_t bpp) {
         FilterRowScalar(prior, row, out, type, 0, length, bpp);
       },
       [](const uint8_t* prior, const uint8_t* row, uint8_t type, int32_t length, int32_t bpp) {
         return FilterScoreScalar(prior, row, type, 0, length, bpp);
       }},
  };
#if defined(QEL_FILTER_SSE2)
  if (Sse2Usable()) paths.push_back({"SSE2", FilterRowSse2, FilterScoreSse2});
#endif
  return paths;
}

// Rows of every kind of byte: smooth stretches, steps, and the extremes
// where the Paeth distances and the Average carry matter.
Bytes TestRow(size_t length, uint32_t seed) {
  std::mt19937 random(seed);
  Bytes row(length);
  for (size_t i = 0; i < length; ++i) {
    switch (random() % 4) {
      case 0: row[i] = static_cast<uint8_t>(random()); break;
      case 1: row[i] = static_cast<uint8_t>(i * 7); break;
      case 2: row[i] = random() % 2 ? 255 : 0; break;
      default: row[i] = static_cast<uint8_t>(128 + random() % 5); break;
    }
  }
  return row;
}

constexpr int32_t kPixelSizes[] = {1, 2, 3, 4, 6, 8};

std::vector<size_t> Lengths(int32_t bpp) {
  std::vector<size_t> lengths = {0, 1, static_cast<size_t>(bpp), 15, 16, 17, 31, 32, 33, 47, 100, 2305};
  for (size_t extra = 0; extra < 3; ++extra) lengths.push_back(16 + static_cast<size_t>(bpp) + extra);
  return lengths;
}

TEST(RowFilter, EveryTypeAtEveryPixelSizeIsTheStandardsOnEveryPath) {
  for (const Path& path : Paths()) {
    for (int32_t bpp : kPixelSizes) {
      for (size_t length : Lengths(bpp)) {
        for (int type = 0; type <= 4; ++type) {
          SCOPED_TRACE(path.name + ": type " + std::to_string(type) + ", " + std::to_string(bpp) + " bytes a pixel, " +
                       std::to_string(length) + " bytes");
          const Bytes prior = TestRow(length, static_cast<uint32_t>(length * 31 + bpp));
          const Bytes row = TestRow(length, static_cast<uint32_t>(length * 17 + bpp + 1));
          // One byte more on each side of the output, to see that nothing
          // outside the row is written.
          Bytes out(length + 2, 0xA5);
          path.filter(prior.data(), row.data(), out.data() + 1, static_cast<uint8_t>(type), static_cast<int32_t>(length),
                      bpp);
          const Bytes expected = TextbookFilter(prior, row, type, bpp);
          EXPECT_EQ(Bytes(out.begin() + 1, out.end() - 1), expected);
          EXPECT_EQ(out.front(), 0xA5);
          EXPECT_EQ(out.back(), 0xA5);
          EXPECT_EQ(path.score(prior.data(), row.data(), static_cast<uint8_t>(type), static_cast<int32_t>(length), bpp),
                    TextbookScore(expected));
        }
      }
    }
  }
}

// Filtering with every type and unfiltering gives the row back, above the
// first row (a zero row above) and any other.
TEST(RowFilter, TheReaderUnfiltersEveryFilteredRowBackToTheRow) {
  for (int32_t bpp : kPixelSizes) {
    for (int type = 0; type <= 4; ++type) {
      const size_t length = 240;
      for (const Bytes& prior : {Bytes(length, 0), TestRow(length, 3)}) {
        const Bytes row = TestRow(length, 4);
        Bytes filtered(length);
        FilterRow(prior.data(), row.data(), filtered.data(), static_cast<uint8_t>(type), static_cast<int32_t>(length), bpp);
        Bytes back(length);
        UnfilterInto(prior.data(), filtered.data(), back.data(), static_cast<uint8_t>(type), static_cast<int32_t>(length),
                     bpp);
        EXPECT_EQ(back, row) << "type " << type << ", " << bpp << " bytes a pixel";
      }
    }
  }
}

// The adaptive choice is the type of least score, the lower type on ties.
TEST(RowFilter, TheAdaptiveChoiceIsTheTypeOfLeastScoreTheLowerOnTies) {
  std::mt19937 random(5);
  for (int trial = 0; trial < 400; ++trial) {
    const int32_t bpp = kPixelSizes[trial % 6];
    const size_t length = 1 + random() % 90;
    Bytes prior = TestRow(length, random()), row = TestRow(length, random());
    if (trial % 5 == 0) row = prior;  // Up scores 0
    if (trial % 7 == 0) std::fill(row.begin(), row.end(), 0), std::fill(prior.begin(), prior.end(), 0);  // all tie
    int best = 0;
    uint64_t bestScore = TextbookScore(TextbookFilter(prior, row, 0, bpp));
    for (int type = 1; type <= 4; ++type) {
      const uint64_t score = TextbookScore(TextbookFilter(prior, row, type, bpp));
      if (score < bestScore) best = type, bestScore = score;
    }
    EXPECT_EQ(ChooseRowFilter(prior.data(), row.data(), static_cast<int32_t>(length), bpp), best) << trial;
  }
}

TEST(RowFilter, TheLeftByteIsOnePixelBackAndAtLeastOneByte) {
  EXPECT_EQ(FilterDistance(1, 1), 1);
  EXPECT_EQ(FilterDistance(2, 1), 1);
  EXPECT_EQ(FilterDistance(4, 1), 1);
  EXPECT_EQ(FilterDistance(8, 1), 1);
  EXPECT_EQ(FilterDistance(8, 2), 2);
  EXPECT_EQ(FilterDistance(8, 3), 3);
  EXPECT_EQ(FilterDistance(16, 1), 2);
  EXPECT_EQ(FilterDistance(8, 4), 4);
  EXPECT_EQ(FilterDistance(16, 3), 6);
  EXPECT_EQ(FilterDistance(16, 4), 8);
}

}  // namespace
