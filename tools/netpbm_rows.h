// Netpbm files made from the driver's rows as they arrive, a row at a time,
// with the conversion for the pair of row layout and Netpbm kind chosen once:
// rows whose bytes already are the Netpbm raster (8- and 16-bit grey as PGM,
// RGB as PPM, either with alpha as PAM) are taken as they are; the others go
// through at most two passes over a row, one that makes whole samples of
// packed or inverted ones and one that makes the file's pixels of them
// (palette colours, grey as RGB, an alpha sample added), never sample by
// sample through a wider form.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/driver_rows.h"
#include "tools/netpbm.h"

namespace tool {

// The kind kNatural stands for, as pngtopnm chooses it: PBM for 1-bit grey,
// PGM for other grey and for the images of a palette that is all grey, PPM
// for colour and other palette images. Other kinds unchanged.
NetpbmKind NaturalKind(const DriverRows& rows, NetpbmKind kind);

class NetpbmRowWriter {
 public:
  // withAlpha writes PAM with an alpha sample for every pixel, as pngtopam
  // -alphapam does: the rows' own, else opaque (the maxval). Throws Failure
  // when the kind cannot hold the image without loss.
  NetpbmRowWriter(const DriverRows& rows, NetpbmKind kind, bool withAlpha = false);

  const std::string& header() const { return header_; }
  size_t outputRowBytes() const { return outputRowBytes_; }
  // True when a row of the driver is already a row of the file.
  bool takesRowsAsTheyAre() const { return !toPbm_ && !unpack_ && !invert_ && !mapPixels_; }
  // One row of the driver into one row of the file.
  void convert(const uint8_t* row, uint8_t* out);

 private:
  void setUpPbm();
  // The driver's samples of a row as whole bytes (two for 16 bits), into
  // out; inverted for white-is-zero.
  void wholeSamples(const uint8_t* row, uint8_t* out) const;
  // Whole samples (palette indexes, or colour and alpha) into the file's pixels.
  void mapPixels(const uint8_t* samples, uint8_t* out) const;

  DriverRows rows_;
  bool toPbm_ = false;
  bool unpack_ = false;     // samples of 1, 2 or 4 bits made whole
  bool invert_ = false;     // white-is-zero made black-is-zero (for PBM: grey made PBM's black-is-one)
  bool mapPixels_ = false;  // the file's pixels differ from the rows' whole samples
  uint32_t sampleBytes_ = 1;
  uint32_t maxval_ = 255;
  uint32_t outColours_ = 1;
  bool outAlpha_ = false;
  std::string header_;
  size_t outputRowBytes_ = 0;
  std::vector<uint8_t> scratch_;  // one row of whole samples
};

}  // namespace tool
