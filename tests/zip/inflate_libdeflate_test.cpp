// Every stream that libdeflate writes at its levels 1 to 12, of every reference
// input, inflates with ours to the same bytes, in one run and byte by byte.
// Among them the rows of kodim14 at level 9, whose dynamic header has a repeat
// code running from the literal/length lengths into the distance lengths.

#include <gtest/gtest.h>
#include <libdeflate.h>

#include "tests/common/test_support.h"
#include "tests/zip/zip_test_data.h"
#include "zip/inflater.h"
#include "zip/zip_stream.h"

namespace {

using zip_testing::Bytes;

Bytes LibdeflateCompress(const Bytes& data, int level) {
  libdeflate_compressor* compressor = libdeflate_alloc_compressor(level);
  EXPECT_NE(compressor, nullptr);
  Bytes out(libdeflate_zlib_compress_bound(compressor, data.size()));
  size_t size = libdeflate_zlib_compress(compressor, data.data(), data.size(), out.data(), out.size());
  libdeflate_free_compressor(compressor);
  EXPECT_GT(size, 0u);
  out.resize(size);
  return out;
}

class LibdeflateStreams : public ::testing::TestWithParam<size_t> {};

TEST_P(LibdeflateStreams, InflateToTheSameBytesInOneRunAndByteByByte) {
  const auto& input = zip_testing::ReferenceInputs()[GetParam()];
  for (int level = 1; level <= 12; ++level) {
    SCOPED_TRACE(::testing::Message() << "level " << level);
    Bytes stream = LibdeflateCompress(input.bytes, level);
    zip_testing::Inflated whole = zip_testing::InflateInOneRun(stream, input.bytes.size());
    ASSERT_EQ(whole.result, kZipStreamEnd);
    ASSERT_TRUE(whole.bytes == input.bytes);
    zip_testing::Inflated byByte = zip_testing::InflateByteByByte(stream);
    ASSERT_EQ(byByte.result, kZipStreamEnd);
    ASSERT_TRUE(byByte.bytes == input.bytes);
  }
}

INSTANTIATE_TEST_SUITE_P(AllInputs, LibdeflateStreams, ::testing::Range<size_t>(0, 6),
                         [](const auto& info) { return zip_testing::ReferenceInputs()[info.param].name; });

TEST(LibdeflateStreams, AllRowsOfKodim14AtLevel9) {
  Bytes rows = zip_testing::PngRows(testing_support::DataPath("kodak/kodim14.png"));
  Bytes stream = LibdeflateCompress(rows, 9);
  Bytes out;
  EXPECT_EQ(zip::InflateAll(stream, out), 0);
  EXPECT_TRUE(out == rows);
  zip_testing::Inflated pieces = zip_testing::InflateInPieces(stream, 8192, 8192);
  EXPECT_EQ(pieces.result, kZipStreamEnd);
  EXPECT_TRUE(pieces.bytes == rows);
}

}  // namespace
