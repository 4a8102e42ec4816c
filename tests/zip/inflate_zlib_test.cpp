// Every stream that zlib writes, at every level, strategy and window size, of
// every reference input, inflates with ours to the same bytes: in one run, and
// with input and output given one byte at a time.

#include <gtest/gtest.h>
#include <zlib.h>

#include "tests/zip/zip_test_data.h"
#include "zip/zip_stream.h"

namespace {

using zip_testing::Bytes;

struct Strategy {
  const char* name;
  int value;
};
const Strategy kStrategies[] = {{"Default", Z_DEFAULT_STRATEGY},
                                {"Filtered", Z_FILTERED},
                                {"HuffmanOnly", Z_HUFFMAN_ONLY},
                                {"Rle", Z_RLE},
                                {"Fixed", Z_FIXED}};

class ZlibStreams : public ::testing::TestWithParam<std::tuple<size_t, size_t>> {};

TEST_P(ZlibStreams, InflateToTheSameBytesInOneRunAndByteByByte) {
  const auto& input = zip_testing::ReferenceInputs()[std::get<0>(GetParam())];
  const Strategy& strategy = kStrategies[std::get<1>(GetParam())];
  for (int level = 0; level <= 9; ++level) {
    for (int windowBits = 9; windowBits <= 15; ++windowBits) {
      SCOPED_TRACE(::testing::Message() << "level " << level << ", window bits " << windowBits);
      Bytes stream = zip_testing::ZlibCompress(input.bytes, level, windowBits, strategy.value);
      zip_testing::Inflated whole = zip_testing::InflateInOneRun(stream, input.bytes.size());
      ASSERT_EQ(whole.result, kZipStreamEnd);
      ASSERT_TRUE(whole.bytes == input.bytes);
      zip_testing::Inflated byByte = zip_testing::InflateByteByByte(stream);
      ASSERT_EQ(byByte.result, kZipStreamEnd);
      ASSERT_TRUE(byByte.bytes == input.bytes);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(AllInputs, ZlibStreams,
                         ::testing::Combine(::testing::Range<size_t>(0, 6), ::testing::Range<size_t>(0, 5)),
                         [](const auto& info) {
                           return zip_testing::ReferenceInputs()[std::get<0>(info.param)].name +
                                  kStrategies[std::get<1>(info.param)].name;
                         });

}  // namespace
