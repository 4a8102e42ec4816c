// Netpbm files made from the driver's rows as they arrive, a row at a time,
// with the conversion for the pair of row layout and Netpbm kind chosen once:
// rows whose bytes already are the Netpbm raster (8-bit grey as PGM, 8- and
// 16-bit RGB as PPM) are taken as they are; the others are unpacked, inverted
// or expanded a whole row at once, never sample by sample through a wider
// form.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/driver_rows.h"
#include "tools/netpbm.h"

namespace tool {

// The kind kNatural stands for, as pngtopnm chooses it: PBM for 1-bit grey,
// PGM for other grey, PPM for colour and for palette images (also those the
// driver delivers as grey, which paletteFile tells). Other kinds unchanged.
NetpbmKind NaturalKind(const DriverRows& rows, NetpbmKind kind, bool paletteFile);

class NetpbmRowWriter {
 public:
  // Throws Failure when the kind cannot hold the image without loss.
  NetpbmRowWriter(const DriverRows& rows, NetpbmKind kind);

  const std::string& header() const { return header_; }
  size_t outputRowBytes() const { return outputRowBytes_; }
  // True when a row of the driver is already a row of the file.
  bool takesRowsAsTheyAre() const { return conversion_ == Conversion::kNone; }
  // One row of the driver into one row of the file.
  void convert(const uint8_t* row, uint8_t* out);

 private:
  enum class Conversion { kNone, kInvert, kToPbm, kUnpack, kGreyToRgb, kPaletteToRgb };

  // The driver's grey or index samples of a row as whole bytes (two for 16
  // bits), into out; inverted for white-is-zero.
  void wholeSamples(const uint8_t* row, uint8_t* out) const;

  DriverRows rows_;
  Conversion conversion_ = Conversion::kNone;
  bool invert_ = false;
  std::string header_;
  size_t outputRowBytes_ = 0;
  std::vector<uint8_t> scratch_;  // one row of whole samples
};

}  // namespace tool
