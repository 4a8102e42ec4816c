// Row filters reversed, against the PNG definition written out plainly here.

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <vector>

#include "png/unfilter.h"

namespace {

int TextbookPaeth(int a, int b, int c) {
  const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return a;
  if (pb <= pc) return b;
  return c;
}

std::vector<uint8_t> TextbookUnfilter(const std::vector<uint8_t>& prior, std::vector<uint8_t> row, int type, int bpp) {
  for (size_t i = 0; i < row.size(); ++i) {
    const int a = i >= static_cast<size_t>(bpp) ? row[i - bpp] : 0;
    const int b = prior[i];
    const int c = i >= static_cast<size_t>(bpp) ? prior[i - bpp] : 0;
    const int predictor = type == 1 ? a : type == 2 ? b : type == 3 ? (a + b) / 2 : type == 4 ? TextbookPaeth(a, b, c) : 0;
    row[i] = static_cast<uint8_t>(row[i] + predictor);
  }
  return row;
}

TEST(Unfilter, PaethPredictorMatchesTheDefinitionOnEveryTriple) {
  for (int a = 0; a < 256; ++a)
    for (int b = 0; b < 256; ++b)
      for (int c = 0; c < 256; ++c)
        if (PaethPredictor(static_cast<uint8_t>(a), static_cast<uint8_t>(b), static_cast<uint8_t>(c)) !=
            TextbookPaeth(a, b, c))
          FAIL() << "Paeth(" << a << ", " << b << ", " << c << ")";
}

TEST(Unfilter, EveryTypeMatchesTheDefinitionForEveryPixelSize) {
  std::mt19937 random(11);
  for (int type = 0; type <= 4; ++type)
    for (int bpp = 1; bpp <= 4; ++bpp)
      for (int length : {0, 1, 2, 3, 4, 5, 17, 300}) {
        std::vector<uint8_t> prior(static_cast<size_t>(length)), row(static_cast<size_t>(length));
        for (auto& b : prior) b = static_cast<uint8_t>(random());
        for (auto& b : row) b = static_cast<uint8_t>(random());
        const std::vector<uint8_t> expected = TextbookUnfilter(prior, row, type, bpp);
        Unfilter(prior.data(), row.data(), static_cast<uint8_t>(type), length, bpp);
        EXPECT_EQ(row, expected) << "type " << type << ", " << bpp << " bytes per pixel, length " << length;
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

TEST(Unfilter, LengthZeroTouchesNothing) {
  uint8_t row[1] = {42};
  const uint8_t prior[1] = {7};
  for (uint8_t type = 0; type <= 4; ++type) Unfilter(prior, row, type, 0, 1);
  EXPECT_EQ(row[0], 42);
}

}  // namespace
