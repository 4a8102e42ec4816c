// Every way of summing an Adler-32 on its own, against zlib's adler32: the
// plain code and each vector kernel the processor runs.

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <random>
#include <vector>

#include "zip/adler32.h"
#include "zip/adler32_kernels.h"

namespace {

struct Adler32Way {
  const char* name;
  uint32_t (*sum)(uint32_t adler, const uint8_t* data, size_t length);
  bool usable;
};

std::vector<Adler32Way> EveryAdler32Way() {
  std::vector<Adler32Way> ways = {{"scalar", Adler32Scalar, true}};
#if defined(QEL_ADLER32_VECTOR)
  ways.push_back({"SSSE3", Adler32Ssse3, Adler32Ssse3Usable()});
  ways.push_back({"AVX2", Adler32Avx2, Adler32Avx2Usable()});
  ways.push_back({"AVX-512", Adler32Avx512, Adler32Avx512Usable()});
#endif
  return ways;
}

// Lengths around the 32- and 64-byte steps and the stretches summed
// unreduced (5504, 5536 and 5552 bytes), from every alignment and from sums of any value below the
// modulus, on random bytes and on bytes of 0xFF, whose sums are the largest
// a stretch ever holds.
TEST(Adler32, EveryWayEqualsZlibAtAnyLengthAlignmentAndStart) {
  std::mt19937 random(5);
  std::vector<uint8_t> randomBytes(3 * 5552 + 200), ones(3 * 5552 + 200, 0xFF);
  for (uint8_t& b : randomBytes) b = static_cast<uint8_t>(random());
  std::vector<size_t> lengths = {0,    1,    3,    4,    31,   32,   33,    63,    64,   65,  127,
                                 128,  5503, 5504, 5505, 5535, 5536, 5537, 5552, 5553, 11008, 11072, 11104, 16700};
  for (int k = 0; k < 30; ++k) lengths.push_back(random() % 12000);
  for (const Adler32Way& way : EveryAdler32Way()) {
    if (!way.usable) {
      std::printf("the %s Adler-32 is not tested: this processor cannot run it\n", way.name);
      continue;
    }
    for (const std::vector<uint8_t>* data : {&randomBytes, &ones}) {
      for (size_t length : lengths) {
        for (size_t offset : {0u, 1u, 5u, 16u, 31u}) {
          const uint32_t low = random() % 65521, high = random() % 65521;
          const uint32_t start = (high << 16) | low;
          const uint8_t* at = data->data() + offset;
          const uint32_t expected = static_cast<uint32_t>(adler32(start, at, static_cast<uInt>(length)));
          ASSERT_EQ(way.sum(start, at, length), expected) << way.name << " " << length << " bytes at " << offset;
        }
      }
    }
  }
}

TEST(Adler32, UpdateUsesAWayThatEqualsZlib) {
  std::vector<uint8_t> data(100000);
  std::mt19937 random(9);
  for (uint8_t& b : data) b = static_cast<uint8_t>(random());
  EXPECT_EQ(Adler32Update(kAdler32Initial, data.data(), data.size()), adler32(1, data.data(), static_cast<uInt>(data.size())));
}

}  // namespace
