#include "tests/zip/deflate_drive.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>

#include "zip/zip_stream.h"

namespace deflate_testing {

Deflated DeflateWithPieces(const Bytes& data, const std::vector<size_t>& pieceSizes, int32_t outSize,
                           int32_t level) {
  Deflated made;
  ZipStream zip{};
  EXPECT_EQ(DeflateCreate(&zip), 0);
  if (level != kPlain) {
    EXPECT_EQ(DeflateSetLevel(&zip, level & ~kFilteredRows), 0);
    if (level & kFilteredRows) {
      EXPECT_EQ(DeflateSetFilteredRows(&zip), 0);
    }
  }
  Bytes buffer(static_cast<size_t>(outSize));
  DeflateSetOutput(&zip, buffer.data(), outSize);
  auto takeOutput = [&] {
    made.stream.insert(made.stream.end(), zip.outStart, zip.outCurrent);
    DeflateSetOutput(&zip, buffer.data(), outSize);
  };
  // Every run but the last of a piece fills a buffer of at least 2 bytes, so
  // far more runs than bytes mean a loop.
  const int32_t runLimit = static_cast<int32_t>(2 * data.size()) + 100000;
  auto run = [&] {
    ++made.runs;
    int32_t result = DeflateRun(&zip);
    if (result == kZipOutputFull && zip.outCurrent != zip.outStart + zip.outLength)
      ADD_FAILURE() << "2 with the output not full";
    return result;
  };

  size_t given = 0;
  size_t nextPiece = 0;
  Bytes piece;
  while (given < data.size()) {
    size_t size = std::min(std::max<size_t>(1, pieceSizes[nextPiece++ % pieceSizes.size()]), data.size() - given);
    piece.assign(data.begin() + static_cast<ptrdiff_t>(given), data.begin() + static_cast<ptrdiff_t>(given + size));
    piece.shrink_to_fit();
    given += size;
    DeflateSetInput(&zip, piece.data(), static_cast<int32_t>(size));
    for (;;) {
      made.result = run();
      if (made.result == kZipOutputFull) {
        takeOutput();
      } else {
        break;
      }
      if (made.runs > runLimit) break;
    }
    if (made.result != kZipNeedsInput) {
      ADD_FAILURE() << "answer " << made.result << " while feeding";
      DeflateFree(&zip);
      return made;
    }
  }
  // The end: zero-length input, then runs until 3. A 1 here is the one a
  // block owed when its end-of-block code filled the output.
  DeflateSetInput(&zip, nullptr, 0);
  for (;;) {
    made.result = run();
    if (made.result == kZipOutputFull) {
      takeOutput();
    } else if (made.result == kZipNeedsInput) {
      DeflateSetInput(&zip, nullptr, 0);
    } else {
      break;
    }
    if (made.runs > runLimit) {
      ADD_FAILURE() << "no end after " << made.runs << " runs";
      break;
    }
  }
  if (made.result == kZipStreamEnd) made.stream.insert(made.stream.end(), zip.outStart, zip.outCurrent);
  DeflateFree(&zip);
  return made;
}

Deflated DeflateInPieces(const Bytes& data, size_t inPiece, int32_t outSize, int32_t level) {
  return DeflateWithPieces(data, {inPiece}, outSize, level);
}

Bytes DeflateWhole(const Bytes& data, int32_t level) {
  Deflated made = DeflateInPieces(data, data.size() + 1, 8192, level);
  EXPECT_EQ(made.result, kZipStreamEnd);
  return made.stream;
}

std::vector<size_t> ZlibBlockSizes(const Bytes& stream) {
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return {};
  std::vector<size_t> ends;
  Bytes out(1 << 16);
  z.next_in = const_cast<uint8_t*>(stream.data());
  z.avail_in = static_cast<uInt>(stream.size());
  bool headerSeen = false;
  int status = Z_OK;
  while (status == Z_OK) {
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    status = inflate(&z, Z_BLOCK);
    if (status == Z_OK && (z.data_type & 128)) {
      // The first stop is after the zlib header, the others after a block.
      if (headerSeen) ends.push_back(z.total_out);
      headerSeen = true;
    }
    if (status == Z_BUF_ERROR && z.avail_in == 0) break;
  }
  if (status == Z_STREAM_END) ends.push_back(z.total_out);
  inflateEnd(&z);
  if (status != Z_STREAM_END) return {};
  // The stream's end follows the last block's: drop the repeated count.
  if (ends.size() >= 2 && ends[ends.size() - 1] == ends[ends.size() - 2]) ends.pop_back();
  std::vector<size_t> sizes;
  size_t before = 0;
  for (size_t end : ends) {
    sizes.push_back(end - before);
    before = end;
  }
  return sizes;
}

}  // namespace deflate_testing
