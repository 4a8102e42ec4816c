#include "tests/zip/zip_test_data.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <random>
#include <stdexcept>

#include "tests/common/test_support.h"
#include "zip/inflate.h"
#include "zip/zip_stream.h"

namespace zip_testing {

namespace {

uint32_t BigEndian32(const uint8_t* bytes) {
  return (uint32_t{bytes[0]} << 24) | (uint32_t{bytes[1]} << 16) | (uint32_t{bytes[2]} << 8) | bytes[3];
}

// Only a complete stream passes: one cut short ends in a status other than Z_STREAM_END and throws
// too.
Bytes ZlibInflate(const Bytes& stream) {
  Bytes out;
  if (ZlibInflateStatus(stream, out) != Z_STREAM_END) throw std::runtime_error("corrupt zlib stream");
  return out;
}

// Picks the neighbour nearest to left + up - upLeft, with ties going to left, then up, as PNG
// fixes it. For 10, 20 and 12 the estimate is 18, the distances are 8, 2 and 6, and up wins.
uint8_t Paeth(int left, int up, int upLeft) {
  int estimate = left + up - upLeft;
  int toLeft = std::abs(estimate - left), toUp = std::abs(estimate - up), toUpLeft = std::abs(estimate - upLeft);
  if (toLeft <= toUp && toLeft <= toUpLeft) return static_cast<uint8_t>(left);
  return static_cast<uint8_t>(toUp <= toUpLeft ? up : upLeft);
}

}  // namespace

int ZlibInflateStatus(const Bytes& stream, Bytes& out) {
  z_stream z{};
  if (inflateInit(&z) != Z_OK) throw std::runtime_error("inflateInit");
  out.clear();
  uint8_t buffer[65536];
  z.next_in = const_cast<uint8_t*>(stream.data());
  z.avail_in = static_cast<uInt>(stream.size());
  int status = Z_OK;
  // Z_OK means progress with more to come. Once a truncated stream has nothing left to give, zlib
  // answers Z_BUF_ERROR, which ends the loop.
  while (status == Z_OK) {
    z.next_out = buffer;
    z.avail_out = sizeof buffer;
    status = inflate(&z, Z_NO_FLUSH);
    // Also done after a failing call, so the bytes produced before the error are kept.
    out.insert(out.end(), buffer, buffer + (sizeof buffer - z.avail_out));
  }
  inflateEnd(&z);
  return status;
}

Bytes WithAdler32(Bytes stream, const Bytes& data) {
  uLong adler = adler32(0, nullptr, 0);
  adler = adler32(adler, data.data(), static_cast<uInt>(data.size()));
  for (int shift = 24; shift >= 0; shift -= 8) stream.push_back(static_cast<uint8_t>(adler >> shift));
  return stream;
}

Bytes PngRows(const std::string& path, uint32_t firstRow, uint32_t rowCount) {
  Bytes file = testing_support::ReadFileBytes(path);
  if (file.size() < 8) throw std::runtime_error("not a PNG file: " + path);
  uint32_t width = 0, height = 0, bitDepth = 0, colourType = 0, interlace = 0;
  Bytes idat;
  // A chunk is a length, a type, the data and a CRC, hence 12 bytes beside the data; the CRC is
  // skipped unchecked. Image data may be split over several IDAT chunks, which form one zlib
  // stream only when joined.
  for (size_t at = 8; at + 12 <= file.size();) {
    uint32_t length = BigEndian32(&file[at]);
    std::string type(reinterpret_cast<const char*>(&file[at + 4]), 4);
    const uint8_t* data = &file[at + 8];
    if (type == "IHDR") {
      width = BigEndian32(data);
      height = BigEndian32(data + 4);
      bitDepth = data[8];
      colourType = data[9];
      interlace = data[12];
    } else if (type == "IDAT") {
      idat.insert(idat.end(), data, data + length);
    }
    at += 12 + length;
  }
  if (interlace) throw std::runtime_error("interlaced: " + path);
  static const uint32_t kChannels[7] = {1, 0, 3, 1, 2, 0, 4};
  uint32_t bitsPerPixel = kChannels[colourType] * bitDepth;
  // Rows are padded to whole bytes: 5 pixels of 4 bits are 20 bits and take 3 bytes.
  size_t rowBytes = (static_cast<size_t>(width) * bitsPerPixel + 7) / 8;
  // The filters look back by whole bytes, so pixels smaller than a byte still use a distance of 1.
  size_t pixelBytes = std::max<size_t>(1, bitsPerPixel / 8);
  Bytes filtered = ZlibInflate(idat);
  if (filtered.size() < height * (rowBytes + 1)) throw std::runtime_error("short image data: " + path);

  Bytes rows;
  // The row above the first one counts as zeros.
  Bytes previous(rowBytes, 0), current(rowBytes);
  for (uint32_t row = 0; row < height; ++row) {
    const uint8_t* line = &filtered[row * (rowBytes + 1)];
    uint8_t filter = line[0];
    for (size_t i = 0; i < rowBytes; ++i) {
      int left = i >= pixelBytes ? current[i - pixelBytes] : 0;
      int up = previous[i];
      int upLeft = i >= pixelBytes ? previous[i - pixelBytes] : 0;
      int predictor = filter == 1 ? left : filter == 2 ? up : filter == 3 ? (left + up) / 2 : filter == 4 ? Paeth(left, up, upLeft) : 0;
      // The sum wraps modulo 256: 200 + 100 gives 44.
      current[i] = static_cast<uint8_t>(line[1 + i] + predictor);
    }
    // Rows ahead of the stretch are decoded as well, since each may be predicted from the one
    // above. Subtracting avoids the overflow that firstRow + rowCount would have with the default
    // count.
    if (row >= firstRow && row - firstRow < rowCount) {
      rows.push_back(0);
      rows.insert(rows.end(), current.begin(), current.end());
    }
    std::swap(previous, current);
  }
  return rows;
}

// The standard fixes the output of mt19937, so a seed gives the same bytes on every platform.
Bytes RandomBytes(size_t size, uint32_t seed) {
  std::mt19937 random(seed);
  Bytes bytes(size);
  for (auto& byte : bytes) byte = static_cast<uint8_t>(random());
  return bytes;
}

Bytes Text(size_t size) {
  static const char* const kWords[] = {"the ", "inflate ", "window ", "holds ", "thirty-two ", "kilobytes ", "of ",
                                       "history, ", "and ", "every ", "match ", "copies ", "from ", "it. ", "A ",
                                       "stored ", "block ", "follows\n", "Huffman ", "codes "};
  std::mt19937 random(42);
  Bytes text;
  while (text.size() < size) {
    // The modulus must match the number of words. A plain remainder is repeatable, whereas the
    // library's distributions may differ between implementations.
    const char* word = kWords[random() % 20];
    while (*word && text.size() < size) text.push_back(static_cast<uint8_t>(*word++));
  }
  return text;
}

// Built on the first call and shared afterwards. The tests pick inputs by position and use the
// names in test names, so keep the order and count in step with their ranges, and the names
// alphanumeric.
const std::vector<NamedInput>& ReferenceInputs() {
  static const std::vector<NamedInput> inputs = [] {
    std::vector<NamedInput> made;
    Bytes kodak = PngRows(testing_support::DataPath("kodak/kodim14.png"), 200, 16);
    Bytes more = PngRows(testing_support::DataPath("kodak/kodim23.png"), 300, 12);
    kodak.insert(kodak.end(), more.begin(), more.end());
    made.push_back({"KodakRows", kodak});
    Bytes suite;
    for (const char* name : {"basn0g01", "basn0g08", "basn2c08", "basn2c16", "basn3p04", "basn4a08", "basn6a16",
                             "f01n2c08", "f04n2c08", "g25n2c08", "s39n3p04", "tbbn3p08", "z09n2c08", "cdfn2c08"}) {
      Bytes rows = PngRows(testing_support::DataPath(std::string("pngsuite/") + name + ".png"));
      suite.insert(suite.end(), rows.begin(), rows.end());
    }
    made.push_back({"PngSuiteRows", suite});
    made.push_back({"Random", RandomBytes(40000, 7)});
    Bytes runs;
    // Run lengths vary from 1 to 3000 and the value cycles through 0 to 4: the first runs are 1,
    // 1920 and 839 bytes long. The last run may carry the total past 100000.
    for (int run = 0; runs.size() < 100000; ++run) runs.insert(runs.end(), 1 + (run * 7919) % 3000, static_cast<uint8_t>(run % 5));
    made.push_back({"LongRuns", runs});
    made.push_back({"Text", Text(30000)});
    made.push_back({"Empty", {}});
    return made;
  }();
  return inputs;
}

Bytes ZlibCompress(const Bytes& data, int level, int windowBits, int strategy) {
  z_stream z{};
  if (deflateInit2(&z, level, Z_DEFLATED, windowBits, 8, strategy) != Z_OK) throw std::runtime_error("deflateInit2");
  // Room for the worst case, so that a single deflate call with Z_FINISH can complete the stream.
  Bytes out(deflateBound(&z, static_cast<uLong>(data.size())) + 16);
  z.next_in = const_cast<uint8_t*>(data.data());
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  int status = deflate(&z, Z_FINISH);
  deflateEnd(&z);
  if (status != Z_STREAM_END) throw std::runtime_error("deflate");
  out.resize(z.total_out);
  return out;
}

Inflated InflateInOneRun(const Bytes& stream, size_t expectedSize) {
  ZipStream zip{};
  EXPECT_EQ(InflateCreate(&zip), 0);
  // The spare byte keeps the buffer from being empty for empty data, and lets a stream that yields
  // one byte too many show up as a difference in size.
  Bytes out(expectedSize + 1);
  InflateSetOutput(&zip, out.data(), static_cast<int32_t>(out.size()));
  InflateSetInput(&zip, stream.data(), static_cast<int32_t>(stream.size()));
  int32_t result = InflateRun(&zip);
  out.resize(static_cast<size_t>(zip.outCurrent - zip.outStart));
  InflateFree(&zip);
  return {result, out};
}

Inflated InflateInPieces(const Bytes& stream, size_t inPiece, size_t outPiece, bool checkTrailer) {
  ZipStream zip{};
  EXPECT_EQ(InflateCreate(&zip), 0);
  if (checkTrailer) InflateCheckTrailer(&zip);
  // Each piece in a block of its own, so that the sanitizers see a read past it.
  Bytes buffer(outPiece), out, piece;
  size_t given = 0;
  InflateSetOutput(&zip, buffer.data(), static_cast<int32_t>(outPiece));
  InflateSetInput(&zip, stream.data(), 0);
  int32_t result;
  for (;;) {
    result = InflateRun(&zip);
    if (result == kZipOutputFull) {
      if (zip.outCurrent != zip.outStart + zip.outLength) ADD_FAILURE() << "2 with the output not full";
      out.insert(out.end(), buffer.begin(), buffer.end());
      InflateSetOutput(&zip, buffer.data(), static_cast<int32_t>(outPiece));
    } else if (result == kZipNeedsInput && given < stream.size()) {
      size_t size = std::min(inPiece, stream.size() - given);
      piece.assign(stream.begin() + static_cast<ptrdiff_t>(given), stream.begin() + static_cast<ptrdiff_t>(given + size));
      piece.shrink_to_fit();
      InflateSetInput(&zip, piece.data(), static_cast<int32_t>(size));
      given += size;
    } else {
      out.insert(out.end(), zip.outStart, zip.outCurrent);
      break;
    }
  }
  const auto* engine = static_cast<const InflateStream*>(zip.engine);
  const int32_t engineFailure = engine->state == kInflateFailed ? engine->failure : 0;
  InflateFree(&zip);
  return {result, out, engineFailure};
}

Inflated InflateByteByByte(const Bytes& stream) { return InflateInPieces(stream, 1, 1); }

}  // namespace zip_testing
