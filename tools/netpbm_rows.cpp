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

const char* TupleType(const DriverRows& rows, uint32_t depth) {
  if (depth >= 3) return rows.hasAlpha ? "RGB_ALPHA" : "RGB";
  if (rows.bitsPerSample == 1 && !rows.hasAlpha) return "BLACKANDWHITE";
  return rows.hasAlpha ? "GRAYSCALE_ALPHA" : "GRAYSCALE";
}

}  // namespace

NetpbmKind NaturalKind(const DriverRows& rows, NetpbmKind kind, bool paletteFile) {
  if (kind != NetpbmKind::kNatural) return kind;
  if (!IsGrey(rows) || paletteFile) return NetpbmKind::kPpm;
  return rows.bitsPerSample == 1 ? NetpbmKind::kPbm : NetpbmKind::kPgm;
}

NetpbmRowWriter::NetpbmRowWriter(const DriverRows& rows, NetpbmKind kind) : rows_(rows) {
  const uint32_t bits = rows.bitsPerSample;
  const bool grey = IsGrey(rows), palette = rows.photometric == Photometric::kPalette;
  const bool wide = bits == 16;
  kind = NaturalKind(rows, kind, false);
  invert_ = rows.photometric == Photometric::kWhiteIsZero;
  uint32_t depth = palette ? 3 : rows.colourSamples();
  uint32_t maxval = palette ? 255 : (bits == 16 ? 65535u : (1u << bits) - 1);
  if (kind == NetpbmKind::kPam && rows.hasAlpha) ++depth;

  switch (kind) {
    case NetpbmKind::kPbm:
      if (!grey || bits != 1 || rows.hasAlpha)
        throw Failure("a PBM file holds only black and white, and this image has more (use .pgm, .ppm or .pam)");
      // PBM's set bits are black: grey's are white.
      conversion_ = Conversion::kToPbm;
      invert_ = !invert_;
      outputRowBytes_ = (size_t{rows.width} + 7) / 8;
      break;
    case NetpbmKind::kPgm:
      if (!grey) throw Failure("a PGM file holds only grey, and this image has colour (use .ppm or .pam)");
      [[fallthrough]];
    case NetpbmKind::kPam:
    case NetpbmKind::kNatural:
      if (palette) conversion_ = Conversion::kPaletteToRgb;
      else if (bits < 8) conversion_ = Conversion::kUnpack;
      else if (invert_) conversion_ = Conversion::kInvert;
      else conversion_ = Conversion::kNone;
      if (kind == NetpbmKind::kPgm) depth = 1;
      break;
    case NetpbmKind::kPpm:
      if (grey) conversion_ = Conversion::kGreyToRgb;
      else if (palette) conversion_ = Conversion::kPaletteToRgb;
      else conversion_ = Conversion::kNone;
      depth = 3;
      break;
  }
  if (rows.hasAlpha && kind != NetpbmKind::kPam && conversion_ != Conversion::kToPbm)
    throw Failure("the tool writes an image with alpha as PAM only (use .pam)");
  if (kind != NetpbmKind::kPbm) outputRowBytes_ = size_t{rows.width} * depth * (wide ? 2 : 1);
  header_ = NetpbmHeader(kind, rows.width, rows.height, depth, maxval, TupleType(rows, depth));
  // Whole samples of a row, with room for the padding samples of its last byte.
  if (conversion_ != Conversion::kNone && conversion_ != Conversion::kInvert && conversion_ != Conversion::kToPbm)
    scratch_.resize(rows.rowBytes() * (bits < 8 ? 8 / bits : 1) + 8);
}

void NetpbmRowWriter::wholeSamples(const uint8_t* row, uint8_t* out) const {
  const uint32_t bits = rows_.bitsPerSample;
  const size_t rowBytes = rows_.rowBytes();
  if (bits >= 8) {
    if (!invert_) {
      std::memcpy(out, row, rowBytes);
    } else {
      // maxval − sample is the sample's complement, at every depth.
      for (size_t i = 0; i < rowBytes; ++i) out[i] = static_cast<uint8_t>(~row[i]);
    }
    return;
  }
  const UnpackTable& table = TableFor(bits);
  const uint8_t flip = invert_ ? 0xFF : 0x00;
  const size_t perByte = 8 / bits;
  for (size_t i = 0; i < rowBytes; ++i) std::memcpy(out + i * perByte, table[static_cast<uint8_t>(row[i] ^ flip)], perByte);
}

void NetpbmRowWriter::convert(const uint8_t* row, uint8_t* out) {
  const size_t width = rows_.width;
  switch (conversion_) {
    case Conversion::kNone: std::memcpy(out, row, outputRowBytes_); break;
    case Conversion::kInvert: wholeSamples(row, out); break;
    case Conversion::kToPbm: {
      for (size_t i = 0; i < outputRowBytes_; ++i) out[i] = static_cast<uint8_t>(invert_ ? ~row[i] : row[i]);
      // The padding bits of the last byte are 0, whatever the row held there.
      if (width % 8) out[outputRowBytes_ - 1] &= static_cast<uint8_t>(0xFF00u >> (width % 8));
      break;
    }
    case Conversion::kUnpack:
      wholeSamples(row, scratch_.data());
      std::memcpy(out, scratch_.data(), outputRowBytes_);
      break;
    case Conversion::kGreyToRgb: {
      const size_t sampleBytes = rows_.bitsPerSample == 16 ? 2 : 1;
      wholeSamples(row, scratch_.data());
      const uint8_t* sample = scratch_.data();
      for (size_t x = 0; x < width; ++x, sample += sampleBytes, out += 3 * sampleBytes)
        for (size_t c = 0; c < 3; ++c) std::memcpy(out + c * sampleBytes, sample, sampleBytes);
      break;
    }
    case Conversion::kPaletteToRgb: {
      const uint8_t* indexes = row;
      if (rows_.bitsPerSample < 8) {
        wholeSamples(row, scratch_.data());
        indexes = scratch_.data();
      }
      const uint8_t* palette = rows_.paletteRgb.data();
      for (size_t x = 0; x < width; ++x, out += 3) std::memcpy(out, palette + 3 * size_t{indexes[x]}, 3);
      break;
    }
  }
}

}  // namespace tool
