// PNG images read through the driver: what a page's tags say, and its rows
// written into a Netpbm file as they arrive.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "tools/driver_rows.h"
#include "tools/driver_session.h"
#include "tools/netpbm.h"
#include "tools/png_facts.h"

namespace tool {

struct PageDescription {
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t bitsPerSample = 0;
  uint32_t samplesPerPixel = 0;
  Photometric photometric = Photometric::kGrey;
  bool hasAlpha = false;          // the last sample of a pixel is alpha (tag 338)
  uint32_t colourMapEntries = 0;  // 0 without a colour map
  bool hasResolution = false;
  uint32_t xResolution = 0;  // pixels per inch, as the driver gives them
  uint32_t yResolution = 0;
  int64_t fileSize = -1;  // -1 when the stream functions give none
};

// What the tool asks of the driver when it reads: every PNG, with the
// options (tag 65000) that a command's output needs; with --strict no option
// tag at all, so that the plain driver reads, code for code.
struct DriverReading {
  bool strict = false;
  uint32_t options = 0;  // tag 65000's bits; none when strict

  Reading refusals() const { return strict ? Reading::kPlainImagesByStrict : Reading::kEveryPng; }
};

// decode: every PNG, samples as stored and palettes as RGB, as pngtopnm
// writes them; with alpha, alpha samples kept and tRNS made into alpha, as
// pngtopam -alphapam writes them.
DriverReading DecodeReading(bool strict, bool alpha);
// info: every PNG, its alpha sample counted, a palette kept a palette.
DriverReading InfoReading(bool strict);

// What decode makes of an image.
struct DecodeRequest {
  NetpbmKind kind = NetpbmKind::kNatural;  // kNatural: as pngtopnm chooses it
  bool alpha = false;                      // PAM with alpha, as pngtopam -alphapam writes it
  bool strict = false;                     // the plain driver reads
};

// For "-": reads all of standard input (within MaxInputBytes()) into the
// memory file of that name, once, so that the driver reads it through the
// memory stream functions. For a named source, refuses what is no regular
// file. Throws Failure.
void PrepareSource(const std::string& name);

// Opens the image named (a path, "-" for standard input already put into
// memory, or any name of the driver's stream functions, relative to baseUrl
// when one is given). Throws Failure, in words that say why the file is
// refused where its own chunks tell.
PageDescription DescribePng(const LoadedDriver& driver, const std::string& name, const std::string& baseUrl,
                            const DriverReading& reading);

// The file's own facts, read through the stream functions the driver would
// use for the name; facts of no PNG when it cannot be read.
PngFacts ReadFactsOf(const LoadedDriver& driver, const std::string& name, const std::string& baseUrl = "");

// Decodes the image named into a Netpbm file as asked, written to the name
// that outputFor answers for the kind resolved, once the image is known to
// fit it. Answers that name. Throws Failure; nothing is left under the name
// after a failure.
std::string DecodePngToNetpbm(const LoadedDriver& driver, const std::string& name, const std::string& baseUrl,
                              const DecodeRequest& request, const std::function<std::string(NetpbmKind)>& outputFor);

}  // namespace tool
