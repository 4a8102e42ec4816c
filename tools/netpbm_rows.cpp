#include "tools/netpbm_rows.h"

#include <array>
#include <cstring>

#include "tools/failure.h"

namespace tool {

namespace {

bool IsGrey(const DriverRows& rows) {
  return rows.photometric == Photometric::kGrey || rows.photometric == Photometric::kWhiteIsZero;
}

// Each byte of packed samples of 1, 2 or 4 bits as 8 / bits whole bytes,
// leftmost sample first: one table look-up a byte.
class UnpackTable {
 public:
  explicit UnpackTable(uint32_t bits) {
    const uint32_t perByte = 8 / bits, mask = (1u << bits) - 1;
    for (uint32_t byte = 0; byte < 256; ++byte)
      for (uint32_t k = 0; k < perByte; ++k) samples_[byte][k] = static_cast<uint8_t>((byte >> (8 - bits * (k + 1))) & mask);
  }
  const uint8_t* operator[](uint8_t byte) const { return samples_[byte].data(); }

 private:
  std::array<std::array<uint8_t, 8>, 256> samples_{};
};

const UnpackTable& TableFor(uint32_t bits) {
  static const UnpackTable one(1), two(2), four(4);
  return bits == 1 ? one : bits == 2 ? two : four;
}

const char* TupleType(uint32_t colours, bool alpha, uint32_t maxval) {
  if (colours == 3) return alpha ? "RGB_ALPHA" : "RGB";
  if (alpha) return "GRAYSCALE_ALPHA";
  return maxval == 1 ? "BLACKANDWHITE" : "GRAYSCALE";
}

bool IsBlack(const uint8_t* rgb) { return rgb[0] == 0 && rgb[1] == 0 && rgb[2] == 0; }
bool IsWhite(const uint8_t* rgb) { return rgb[0] == 255 && rgb[1] == 255 && rgb[2] == 255; }

}  // namespace

NetpbmKind NaturalKind(const DriverRows& rows, NetpbmKind kind) {
  if (kind != NetpbmKind::kNatural) return kind;
  if (IsGrey(rows)) return rows.bitsPerSample == 1 ? NetpbmKind::kPbm : NetpbmKind::kPgm;
  return rows.fromGreyPalette ? NetpbmKind::kPgm : NetpbmKind::kPpm;
}

NetpbmRowWriter::NetpbmRowWriter(const DriverRows& rows, NetpbmKind kind, bool withAlpha) : rows_(rows) {
  kind = NaturalKind(rows, kind);
  const uint32_t bits = rows.bitsPerSample;
  const bool palette = rows.photometric == Photometric::kPalette;
  const bool greyPicture = IsGrey(rows) || rows.fromGreyPalette;
  if ((withAlpha || rows.hasAlpha) && kind != NetpbmKind::kPam)
    throw Failure("the tool writes an image with alpha as PAM only (use .pam)");
  if (rows.photometric == Photometric::kWhiteIsZero && rows.hasAlpha)
    throw Failure("the driver delivers white-is-zero grey with alpha, which the tool does not write");
  sampleBytes_ = bits == 16 ? 2 : 1;
  maxval_ = palette ? 255 : bits == 16 ? 65535u : (1u << bits) - 1;

  if (kind == NetpbmKind::kPbm) {
    setUpPbm();
    header_ = NetpbmHeader(kind, rows.width, rows.height, 1, 1, "");
    return;
  }
  switch (kind) {
    case NetpbmKind::kPgm:
      if (!greyPicture) throw Failure("a PGM file holds only grey, and this image has colour (use .ppm or .pam)");
      outColours_ = 1;
      break;
    case NetpbmKind::kPpm: outColours_ = 3; break;
    default: outColours_ = greyPicture ? 1 : 3; break;
  }
  outAlpha_ = kind == NetpbmKind::kPam && (withAlpha || rows.hasAlpha);
  const uint32_t depth = outColours_ + (outAlpha_ ? 1 : 0);
  outputRowBytes_ = size_t{rows.width} * depth * sampleBytes_;
  header_ = NetpbmHeader(kind, rows.width, rows.height, depth, maxval_, TupleType(outColours_, outAlpha_, maxval_));

  unpack_ = bits < 8;
  invert_ = rows.photometric == Photometric::kWhiteIsZero;
  mapPixels_ = palette || outColours_ != rows.colourSamples() || outAlpha_ != rows.hasAlpha;
  // Whole samples of a row, with room for the padding samples of its last byte.
  if (unpack_ || (invert_ && mapPixels_)) scratch_.resize(rows.rowBytes() * (bits < 8 ? 8 / bits : 1) + 8);
}

// PBM's set bits are black: the rows' 1-bit samples as they are, or inverted.
void NetpbmRowWriter::setUpPbm() {
  const char* refusal = "a PBM file holds only black and white, and this image has more (use .pgm, .ppm or .pam)";
  if (rows_.bitsPerSample != 1 || rows_.samplesPerPixel != 1) throw Failure(refusal);
  if (rows_.photometric == Photometric::kPalette) {
    const uint8_t* first = rows_.paletteRgb.data();
    const uint8_t* second = first + 3;
    if (IsBlack(first) && IsWhite(second)) invert_ = true;
    else if (!(IsWhite(first) && IsBlack(second))) throw Failure(refusal);
  } else if (rows_.photometric == Photometric::kGrey) {
    invert_ = true;  // grey's set bits are white
  } else if (rows_.photometric != Photometric::kWhiteIsZero) {
    throw Failure(refusal);
  }
  toPbm_ = true;
  outputRowBytes_ = (size_t{rows_.width} + 7) / 8;
}

void NetpbmRowWriter::wholeSamples(const uint8_t* row, uint8_t* out) const {
  const uint32_t bits = rows_.bitsPerSample;
  const size_t rowBytes = rows_.rowBytes();
  if (bits >= 8) {
    // maxval − sample is the sample's complement, at every depth.
    for (size_t i = 0; i < rowBytes; ++i) out[i] = static_cast<uint8_t>(~row[i]);
    return;
  }
  const UnpackTable& table = TableFor(bits);
  const uint8_t flip = invert_ ? 0xFF : 0x00;
  const size_t perByte = 8 / bits;
  for (size_t i = 0; i < rowBytes; ++i) std::memcpy(out + i * perByte, table[static_cast<uint8_t>(row[i] ^ flip)], perByte);
}

void NetpbmRowWriter::mapPixels(const uint8_t* samples, uint8_t* out) const {
  const size_t width = rows_.width;
  if (rows_.photometric == Photometric::kPalette) {
    // Every index of a byte has an entry, so a look-up never needs a check.
    const uint8_t* palette = rows_.paletteRgb.data();
    for (size_t x = 0; x < width; ++x) {
      const uint8_t* rgb = palette + 3 * size_t{samples[x]};
      std::memcpy(out, rgb, outColours_);  // a grey palette's red is its grey
      out += outColours_;
      if (outAlpha_) *out++ = 255;
    }
    return;
  }
  const size_t sampleBytes = sampleBytes_, inColours = rows_.colourSamples();
  const size_t pixelBytes = rows_.samplesPerPixel * sampleBytes;
  const uint8_t opaque[2] = {static_cast<uint8_t>(maxval_ >> (sampleBytes == 2 ? 8 : 0)), static_cast<uint8_t>(maxval_)};
  for (size_t x = 0; x < width; ++x, samples += pixelBytes) {
    if (outColours_ == inColours) {
      std::memcpy(out, samples, inColours * sampleBytes);
    } else if (outColours_ == 3) {  // grey as RGB
      for (size_t c = 0; c < 3; ++c) std::memcpy(out + c * sampleBytes, samples, sampleBytes);
    } else {  // the RGB the driver made of a grey palette: red is grey
      std::memcpy(out, samples, sampleBytes);
    }
    out += outColours_ * sampleBytes;
    if (outAlpha_) {
      std::memcpy(out, rows_.hasAlpha ? samples + inColours * sampleBytes : opaque, sampleBytes);
      out += sampleBytes;
    }
  }
}

void NetpbmRowWriter::convert(const uint8_t* row, uint8_t* out) {
  if (toPbm_) {
    for (size_t i = 0; i < outputRowBytes_; ++i) out[i] = static_cast<uint8_t>(invert_ ? ~row[i] : row[i]);
    // The padding bits of the last byte are 0, whatever the row held there.
    if (rows_.width % 8) out[outputRowBytes_ - 1] &= static_cast<uint8_t>(0xFF00u >> (rows_.width % 8));
    return;
  }
  if (takesRowsAsTheyAre()) {
    std::memcpy(out, row, outputRowBytes_);
    return;
  }
  const uint8_t* samples = row;
  if (unpack_ || invert_) {
    // Unpacked rows hold padding samples beyond the last pixel: they go to
    // the scratch row first, never past the end of out.
    uint8_t* whole = scratch_.empty() ? out : scratch_.data();
    wholeSamples(row, whole);
    if (!mapPixels_) {
      if (whole != out) std::memcpy(out, whole, outputRowBytes_);
      return;
    }
    samples = whole;
  }
  mapPixels(samples, out);
}

}  // namespace tool
