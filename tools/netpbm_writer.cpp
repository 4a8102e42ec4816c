// Writing Netpbm files: raw PBM, PGM, PPM and PAM, refusing a kind that would
// lose part of the image.

#include <algorithm>
#include <cctype>
#include <string>

#include "tools/failure.h"
#include "tools/netpbm.h"

namespace tool {

namespace {

void Append(std::vector<uint8_t>& out, const std::string& text) { out.insert(out.end(), text.begin(), text.end()); }

// Samples above 8 bits go out high byte first, as Netpbm requires: with maxval 300, a sample of
// 258 becomes the bytes 1 and 2. With greyToRgb each grey sample is written three times, so 7
// becomes 7 7 7.
void AppendSamples(std::vector<uint8_t>& out, const RasterImage& image, bool greyToRgb) {
  const bool wide = image.maxval > 255;
  const int copies = greyToRgb ? 3 : 1;
  for (uint16_t sample : image.samples)
    for (int i = 0; i < copies; ++i) {
      if (wide) out.push_back(static_cast<uint8_t>(sample >> 8));
      out.push_back(static_cast<uint8_t>(sample));
    }
}

// PBM's 1 is black: a bit is set where the sample is 0.
void AppendBits(std::vector<uint8_t>& out, const RasterImage& image) {
  // Rows are padded to whole bytes: a width of 10 gives (10 + 7) / 8 = 2 bytes, and the last six
  // bits stay 0.
  const size_t rowBytes = (static_cast<size_t>(image.width) + 7) / 8;
  for (uint32_t y = 0; y < image.height; ++y) {
    const uint16_t* row = image.samples.data() + static_cast<size_t>(y) * image.width;
    size_t start = out.size();
    // The new bytes start at zero, so the loop only has to set the bits of black pixels. Pixel 9
    // lands in byte 1 with the mask 0x80 >> 1 = 0x40.
    out.resize(start + rowBytes, 0);
    for (uint32_t x = 0; x < image.width; ++x)
      if (row[x] == 0) out[start + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
  }
}

// In PAM's BLACKANDWHITE a 1 is white, the opposite of PBM, which is why WriteNetpbm sends such
// samples through AppendSamples unchanged and not through AppendBits.
const char* TupleType(const RasterImage& image) {
  if (image.channels == 3) return "RGB";
  return image.isBlackAndWhite() ? "BLACKANDWHITE" : "GRAYSCALE";
}

}  // namespace

// An explicit kind comes back unchecked, even if the image does not fit it; WriteNetpbm does the
// refusing. Only kNatural is decided here, from the channels and maxval, without looking at the
// samples.
NetpbmKind ResolveKind(const RasterImage& image, NetpbmKind kind) {
  if (kind != NetpbmKind::kNatural) return kind;
  if (image.channels == 3) return NetpbmKind::kPpm;
  return image.isBlackAndWhite() ? NetpbmKind::kPbm : NetpbmKind::kPgm;
}

std::string NetpbmHeader(NetpbmKind kind, uint32_t width, uint32_t height, uint32_t depth, uint32_t maxval,
                         const char* tupleType) {
  const std::string size = std::to_string(width) + " " + std::to_string(height) + "\n";
  switch (kind) {
    case NetpbmKind::kPbm: return "P4\n" + size;
    case NetpbmKind::kPgm: return "P5\n" + size + std::to_string(maxval) + "\n";
    case NetpbmKind::kPpm: return "P6\n" + size + std::to_string(maxval) + "\n";
    case NetpbmKind::kPam:
    case NetpbmKind::kNatural: break;
  }
  return "P7\nWIDTH " + std::to_string(width) + "\nHEIGHT " + std::to_string(height) + "\nDEPTH " +
         std::to_string(depth) + "\nMAXVAL " + std::to_string(maxval) + "\nTUPLTYPE " + tupleType + "\nENDHDR\n";
}

std::vector<uint8_t> WriteNetpbm(const RasterImage& image, NetpbmKind kind) {
  kind = ResolveKind(image, kind);
  std::vector<uint8_t> out;
  if (kind == NetpbmKind::kPbm && !image.isBlackAndWhite())
    throw Failure("a PBM file holds only black and white, and this image has more (use .pgm, .ppm or .pam)");
  if (kind == NetpbmKind::kPgm && image.channels != 1)
    throw Failure("a PGM file holds only grey, and this image has colour (use .ppm or .pam)");
  Append(out, NetpbmHeader(kind, image.width, image.height, image.channels, image.maxval, TupleType(image)));
  switch (kind) {
    case NetpbmKind::kPbm: AppendBits(out, image); break;
    case NetpbmKind::kPpm: AppendSamples(out, image, image.channels == 1); break;
    default: AppendSamples(out, image, false); break;
  }
  return out;
}

const char* KindExtension(NetpbmKind kind) {
  switch (kind) {
    case NetpbmKind::kPam: return ".pam";
    case NetpbmKind::kPbm: return ".pbm";
    case NetpbmKind::kPgm: return ".pgm";
    case NetpbmKind::kPpm: return ".ppm";
    case NetpbmKind::kNatural: return ".pnm";
  }
  return ".pnm";
}

// Compares without regard to case and without the dot, which the + 1 skips: "PGM" gives kPgm and
// "pnm" gives kNatural. When nothing matches, *kind keeps its old value.
bool KindFromName(std::string_view name, NetpbmKind* kind) {
  std::string lower(name);
  // Taking the character as unsigned char matters: std::tolower is undefined for negative values
  // other than EOF, which bytes above 127 could otherwise become.
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  for (NetpbmKind candidate : {NetpbmKind::kPam, NetpbmKind::kPbm, NetpbmKind::kPgm, NetpbmKind::kPpm,
                               NetpbmKind::kNatural})
    if (lower == KindExtension(candidate) + 1) {
      *kind = candidate;
      return true;
    }
  return false;
}

bool KindFromExtension(std::string_view name, NetpbmKind* kind) {
  size_t dot = name.find_last_of('.');
  size_t slash = name.find_last_of("/\\");
  // A dot before the last separator belongs to a directory, so "out.d/image" has no extension.
  // Both slash and backslash count as separators on every platform.
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return false;
  return KindFromName(name.substr(dot + 1), kind);
}

}  // namespace tool
