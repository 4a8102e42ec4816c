// Reading Netpbm files. Every size in a header is checked against the bytes
// that follow it before it sizes a buffer: an image can never claim more
// samples than its file could hold.

#include <cstring>
#include <string>

#include "tools/failure.h"
#include "tools/netpbm.h"

namespace tool {

namespace {

// PNG's limit, which is also the largest width and height the driver's tags carry.
constexpr uint32_t kMaxDimension = 0x7FFFFFFF;

// A fixed set of bytes, so the result does not depend on the locale as that of std::isspace does.
bool IsSpace(uint8_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }
bool IsDigit(uint8_t c) { return c >= '0' && c <= '9'; }

// A reading position over bytes it does not own, which must outlive it. peek, take and skip do not
// check the end: callers test atEnd or remaining first. The position must not pass the size, or
// remaining would wrap around to a huge number.
class Cursor {
 public:
  explicit Cursor(std::span<const uint8_t> bytes) : bytes_(bytes) {}

  bool atEnd() const { return position_ >= bytes_.size(); }
  size_t remaining() const { return bytes_.size() - position_; }
  uint8_t peek() const { return bytes_[position_]; }
  uint8_t take() { return bytes_[position_++]; }
  const uint8_t* here() const { return bytes_.data() + position_; }
  void skip(size_t count) { position_ += count; }

  // Whitespace and comments, which run from '#' to the end of the line.
  void skipSeparators() {
    // A comment's line end is left in place and taken as whitespace on the next round, so runs of
    // comments and blank lines are passed in one call.
    while (!atEnd()) {
      if (IsSpace(peek())) {
        ++position_;
      } else if (peek() == '#') {
        while (!atEnd() && peek() != '\n' && peek() != '\r') ++position_;
      } else {
        break;
      }
    }
  }

  // A decimal number after separators; fails beyond limit.
  uint32_t number(uint32_t limit, const char* what) {
    skipSeparators();
    // Demanding a digit first also rejects signs, so "-1" fails here.
    if (atEnd() || !IsDigit(peek())) throw Failure(std::string("the Netpbm header has no valid ") + what);
    uint64_t value = 0;
    while (!atEnd() && IsDigit(peek())) {
      value = value * 10 + (take() - '0');
      // Tested after every digit, so the value is at most limit before it is multiplied and 64
      // bits cannot overflow. With limit 65535, "65536" goes 6, 65, 655, 6553 and fails at its
      // fifth digit.
      if (value > limit) throw Failure(std::string("the Netpbm ") + what + " is too large");
    }
    return static_cast<uint32_t>(value);
  }

  // The line from here to its end, without the end.
  std::string line() {
    std::string text;
    while (!atEnd() && peek() != '\n') text += static_cast<char>(take());
    if (!atEnd()) ++position_;
    // Lines ending in carriage return and line feed read the same as those ending in line feed
    // alone.
    if (!text.empty() && text.back() == '\r') text.pop_back();
    return text;
  }

 private:
  std::span<const uint8_t> bytes_;
  size_t position_ = 0;
};

struct Header {
  char format = 0;  // '1' to '7'
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t depth = 1;
  uint32_t maxval = 1;
  bool alpha = false;  // PAM: the tuple type ends in _ALPHA
};

// Besides refusing empty images, this keeps the row sizes that the raster readers divide by from
// being 0.
void CheckDimensions(const Header& header) {
  if (header.width == 0 || header.height == 0) throw Failure("the Netpbm image has no pixels (width or height 0)");
}

// P1 to P6: width, height and, except for PBM, maxval; then exactly one
// whitespace byte before a raw raster.
Header ReadClassicHeader(Cursor& cursor, char format) {
  Header header;
  header.format = format;
  header.width = cursor.number(kMaxDimension, "width");
  header.height = cursor.number(kMaxDimension, "height");
  const bool bitmap = format == '1' || format == '4';
  header.depth = (format == '3' || format == '6') ? 3 : 1;
  // A PBM header has no maxval; asking for one would take the first pixels as a number.
  header.maxval = bitmap ? 1 : cursor.number(65535, "maxval");
  if (header.maxval == 0) throw Failure("the Netpbm maxval is 0");
  CheckDimensions(header);
  if (format >= '4') {
    if (cursor.atEnd() || !IsSpace(cursor.peek())) throw Failure("the Netpbm header does not end in whitespace");
    // Only one byte is skipped, because the raster's first byte may itself have the value of a
    // space or line feed.
    cursor.skip(1);
  }
  return header;
}

// Parses a value with a cursor of its own and refuses anything left over: "12x" fails, while "12 #
// note" passes because separators include comments.
uint32_t HeaderNumber(const std::string& value, uint32_t limit, const char* what) {
  std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(value.data()), value.size());
  Cursor cursor(bytes);
  uint32_t number = cursor.number(limit, what);
  cursor.skipSeparators();
  if (!cursor.atEnd()) throw Failure(std::string("the PAM header's ") + what + " is not a number");
  return number;
}

// P7: lines of "KEYWORD value" up to ENDHDR.
Header ReadPamHeader(Cursor& cursor) {
  Header header;
  header.format = '7';
  bool seen[4] = {};
  std::string tupleType;
  while (true) {
    if (cursor.atEnd()) throw Failure("the PAM header has no ENDHDR line");
    std::string line = cursor.line();
    size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line[start] == '#') continue;
    size_t end = line.find_first_of(" \t", start);
    std::string keyword = line.substr(start, end == std::string::npos ? std::string::npos : end - start);
    std::string value;
    if (end != std::string::npos) {
      size_t valueStart = line.find_first_not_of(" \t", end);
      if (valueStart != std::string::npos) value = line.substr(valueStart);
      while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.pop_back();
    }
    if (keyword == "ENDHDR") break;
    if (keyword == "WIDTH") {
      header.width = HeaderNumber(value, kMaxDimension, "width"), seen[0] = true;
    } else if (keyword == "HEIGHT") {
      header.height = HeaderNumber(value, kMaxDimension, "height"), seen[1] = true;
    } else if (keyword == "DEPTH") {
      header.depth = HeaderNumber(value, 0xFFFF, "depth"), seen[2] = true;
    } else if (keyword == "MAXVAL") {
      header.maxval = HeaderNumber(value, 65535, "maxval"), seen[3] = true;
    } else if (keyword == "TUPLTYPE") {
      tupleType += (tupleType.empty() ? "" : " ") + value;
    } else {
      throw Failure("the PAM header has an unknown line \"" + keyword + "\"");
    }
  }
  if (!seen[0] || !seen[1] || !seen[2] || !seen[3])
    throw Failure("the PAM header lacks WIDTH, HEIGHT, DEPTH or MAXVAL");
  if (header.maxval == 0) throw Failure("the PAM maxval is 0");
  CheckDimensions(header);

  header.alpha = tupleType.ends_with("_ALPHA");
  const std::string colour = header.alpha ? tupleType.substr(0, tupleType.size() - 6) : tupleType;
  uint32_t expectedDepth = 0;
  if (colour == "BLACKANDWHITE") {
    if (header.maxval != 1) throw Failure("a " + tupleType + " PAM image must have maxval 1");
    expectedDepth = 1;
  } else if (colour == "GRAYSCALE") {
    expectedDepth = 1;
  } else if (colour == "RGB") {
    expectedDepth = 3;
  } else if (tupleType.empty()) {
    expectedDepth = header.depth == 3 ? 3 : 1;  // an unnamed tuple type: grey or colour by depth
  } else {
    throw Failure("the PAM tuple type " + tupleType +
                  " is not one the tool reads (BLACKANDWHITE, GRAYSCALE, RGB, each also _ALPHA)");
  }
  if (header.alpha) ++expectedDepth;
  if (header.depth != expectedDepth)
    throw Failure("the PAM depth " + std::to_string(header.depth) + " does not fit its tuple type");
  return header;
}

RasterImage EmptyImage(const Header& header) {
  RasterImage image;
  image.width = header.width;
  image.height = header.height;
  image.channels = header.depth;
  image.maxval = header.maxval;
  image.hasAlpha = header.alpha;
  return image;
}

void CheckSample(uint32_t sample, uint32_t maxval) {
  if (sample > maxval) throw Failure("a Netpbm sample is above the image's maxval");
}

// Plain rasters: every sample takes at least one byte of the file, so the file's
// remaining size bounds the count before the buffer is sized.
void ReadPlainRaster(Cursor& cursor, const Header& header, RasterImage& image) {
  const uint64_t rowSamples = uint64_t{header.width} * header.depth;
  // With 2 x 3 colour pixels a row has 6 samples; 17 bytes left give 17 / 6 = 2 rows, fewer than
  // 3, so the image is refused. Separators also take bytes, so the loop must still watch for the
  // end.
  if (header.height > cursor.remaining() / rowSamples) throw Failure("the Netpbm file ends before its last row");
  const uint64_t total = rowSamples * header.height;
  image.samples.resize(total);
  for (uint64_t i = 0; i < total; ++i) {
    if (header.format == '1') {
      cursor.skipSeparators();
      if (cursor.atEnd()) throw Failure("the Netpbm file ends before its last row");
      // Plain PBM digits need no space between them: "0110" is four pixels, which number() would
      // read as one value.
      uint8_t c = cursor.take();
      if (c != '0' && c != '1') throw Failure("a plain PBM raster holds something other than 0 and 1");
      image.samples[i] = c == '1' ? 0 : 1;  // PBM's 1 is black
    } else {
      cursor.skipSeparators();
      // Without this test a file cut short would get number()'s message about an invalid header.
      if (cursor.atEnd()) throw Failure("the Netpbm file ends before its last row");
      uint32_t sample = cursor.number(65535, "sample");
      // number() only keeps the sample within 16 bits; the image's own maxval may be lower.
      CheckSample(sample, header.maxval);
      image.samples[i] = static_cast<uint16_t>(sample);
    }
  }
}

void ReadRawRaster(Cursor& cursor, const Header& header, RasterImage& image) {
  const uint64_t rowSamples = uint64_t{header.width} * header.depth;
  // PBM rows are padded to whole bytes: width 10 takes (10 + 7) / 8 = 2. Other samples take one
  // byte up to maxval 255 and two from 256.
  const uint64_t rowBytes = header.format == '4' ? (uint64_t{header.width} + 7) / 8
                                                 : rowSamples * (header.maxval > 255 ? 2 : 1);
  // Divides instead of multiplying because height times rowBytes can exceed 64 bits at the largest
  // sizes. Passing this test also means that every row read below lies within the input.
  if (header.height > cursor.remaining() / rowBytes) throw Failure("the Netpbm file ends before its last row");
  image.samples.resize(rowSamples * header.height);
  uint16_t* out = image.samples.data();
  for (uint32_t y = 0; y < header.height; ++y) {
    const uint8_t* row = cursor.here();
    if (header.format == '4') {
      // The leftmost pixel is the highest bit: x = 10 reads row[1] shifted right by 5. A set bit
      // is black and becomes sample 0.
      for (uint32_t x = 0; x < header.width; ++x) *out++ = (row[x / 8] >> (7 - x % 8)) & 1 ? 0 : 1;
    } else if (header.maxval > 255) {
      for (uint64_t i = 0; i < rowSamples; ++i) {
        // The high byte comes first: 0x01 0x02 is 258.
        uint32_t sample = (uint32_t{row[2 * i]} << 8) | row[2 * i + 1];
        CheckSample(sample, header.maxval);
        *out++ = static_cast<uint16_t>(sample);
      }
    } else {
      for (uint64_t i = 0; i < rowSamples; ++i) {
        CheckSample(row[i], header.maxval);
        *out++ = row[i];
      }
    }
    // Steps over a PBM row's padding bits too. Bytes after the last row are left unread.
    cursor.skip(rowBytes);
  }
}

}  // namespace

RasterImage ReadNetpbm(std::span<const uint8_t> bytes) {
  Cursor cursor(bytes);
  // The length is tested first because take() does not check the end; two bytes cover both the P
  // and the format digit.
  if (cursor.remaining() < 2 || cursor.take() != 'P') throw Failure("the file is not a Netpbm image");
  const char format = static_cast<char>(cursor.take());
  if (format < '1' || format > '7') throw Failure("the file is not a Netpbm image");
  Header header;
  if (format == '7') {
    if (cursor.atEnd() || cursor.take() != '\n') throw Failure("the PAM signature is not followed by a new line");
    header = ReadPamHeader(cursor);
  } else {
    header = ReadClassicHeader(cursor, format);
  }
  RasterImage image = EmptyImage(header);
  // The format is a character, so '1' to '3' are the plain forms; '7' goes with the raw ones, as a
  // PAM raster is laid out like a raw PGM or PPM.
  if (format <= '3')
    ReadPlainRaster(cursor, header, image);
  else
    ReadRawRaster(cursor, header, image);
  return image;
}

}  // namespace tool
