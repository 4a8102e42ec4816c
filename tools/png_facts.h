// What a PNG file says about itself in its own chunks, read by the tool on its
// own: the signature, IHDR, and the PLTE and tRNS chunks before the image
// data. The tool uses it to say why the driver refused a file (which feature
// the file has that is not read), and to report the file's true depth,
// interlace, alpha and transparency whatever the driver delivers.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>

namespace tool {

struct PngFacts {
  bool isPng = false;      // the signature is PNG's
  bool hasHeader = false;  // an IHDR chunk of 13 bytes came first
  uint32_t width = 0;
  uint32_t height = 0;
  uint8_t bitDepth = 0;
  uint8_t colourType = 0;
  uint8_t compression = 0;
  uint8_t filter = 0;
  uint8_t interlace = 0;
  uint32_t paletteEntries = 0;    // PLTE's, 0 without one
  bool hasTransparency = false;   // a tRNS chunk before the image data
  std::string damagedChunk;       // the first chunk read whose CRC does not match, or that the file cuts off
  bool reachedImageData = false;  // the walk came to the first IDAT chunk
  bool endsBeforeImageData = false;  // it came to IEND first

  bool hasAlpha() const { return colourType == 4 || colourType == 6; }
  bool isInterlaced() const { return interlace != 0; }
  // The colour type and bit depth are a pair PNG allows, and the methods are known.
  bool headerIsValid() const;
};

// Reads at most count bytes into buffer; answers how many (0 at the end).
using ReadBytes = std::function<size_t(uint8_t* buffer, size_t count)>;
// Moves count bytes on; false when that cannot be done.
using SkipBytes = std::function<bool(uint32_t count)>;

// Walks the chunks from the start of the file to the first IDAT, reading
// only the chunks it looks at and skipping the rest.
PngFacts ReadPngFacts(const ReadBytes& read, const SkipBytes& skip);
PngFacts ReadPngFacts(std::span<const uint8_t> bytes);

// What the driver was asked to read: the plain driver's images only
// (non-interlaced, 1, 4 and 8 bits), because --strict asked for the plain
// driver; or every valid PNG.
enum class Reading { kPlainImagesByStrict, kEveryPng };

// Why the driver refuses the file, from its facts: not a PNG file, a damaged
// chunk, a header PNG does not allow, a palette image without its palette,
// or a feature the plain driver does not read (the bit depth with its
// number, interlace), with "without --strict it is read". Empty when the
// facts show nothing.
std::string RefusalWords(const PngFacts& facts, Reading reading);

}  // namespace tool
