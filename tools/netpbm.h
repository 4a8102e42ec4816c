// Netpbm files: P1 to P6 (PBM, PGM, PPM, plain and raw) and P7 (PAM with the
// tuple types BLACKANDWHITE, GRAYSCALE and RGB) are read; raw PBM, PGM, PPM and
// PAM are written.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tools/raster_image.h"

namespace tool {

enum class NetpbmKind {
  kPam,
  kPbm,
  kPgm,
  kPpm,
  kNatural,  // PBM, PGM or PPM, whichever holds the image as it is
};

// The first image of the bytes. Throws Failure when they are not a Netpbm
// image the tool reads.
RasterImage ReadNetpbm(std::span<const uint8_t> bytes);

// The file's bytes. Throws Failure when the kind cannot hold the image
// without loss (a grey image as PBM, a colour image as PGM).
std::vector<uint8_t> WriteNetpbm(const RasterImage& image, NetpbmKind kind);

// The header of a raw Netpbm file: P4, P5 or P6 as Netpbm's own tools write
// them, or P7 with the tuple type. depth and tupleType count for PAM only.
std::string NetpbmHeader(NetpbmKind kind, uint32_t width, uint32_t height, uint32_t depth, uint32_t maxval,
                         const char* tupleType);

// The kind that kNatural resolves to for this image; other kinds unchanged.
NetpbmKind ResolveKind(const RasterImage& image, NetpbmKind kind);
// ".pam", ".pbm", ".pgm", ".ppm" (".pnm" for kNatural).
const char* KindExtension(NetpbmKind kind);
// The kind named by a file name's extension (any case), or false.
bool KindFromExtension(std::string_view name, NetpbmKind* kind);
// The kind named by "pam", "pbm", "pgm", "ppm" or "pnm", or false.
bool KindFromName(std::string_view name, NetpbmKind* kind);

}  // namespace tool
