/*
 * Reads PNG images through the driver, either just their properties or the whole picture as a
 * RasterImage. Both ways open a document and a reading page and gather the tags through Describe.
 * Decoding then refuses layouts it cannot convert, before any row is read, and fills one packed
 * row at a time, which RowConverter unpacks and appends to the image. Problems surface as thrown
 * Failures. When the name is "-", PrepareSource has to run before either way is taken.
 */
#include "tools/png_reading.h"

#include <vector>

#include "support/error_codes.h"
#include "tools/failure.h"
#include "tools/file_io.h"
#include "tools/memory_streams.h"

namespace tool {

namespace {

// The tag values are signed and the page's fields are not, so a negative value is refused before
// the cast could turn −1 into 4294967295.
uint32_t RequiredValue(TagSet tags, int32_t number) {
  Tag tag = TagSetFind(tags, number);
  if (!tag) throw Failure("the driver's page has no tag " + std::to_string(number));
  int32_t value = 0;
  Check(TagGetValue(tag, &value));
  if (value < 0) throw Failure("the driver's tag " + std::to_string(number) + " holds a negative value");
  return static_cast<uint32_t>(value);
}

// RATIONAL values as numerator and denominator; absent or unreadable is none.
bool ReadResolution(TagSet tags, int32_t number, uint32_t* perInch) {
  Tag tag = TagSetFind(tags, number);
  uint32_t pair[2] = {};
  // The order of the tests matters: the tag must exist before it is read, and the denominator must
  // be non-zero before the division below. That division drops the fraction, so 7201/100 gives 72.
  // On false, *perInch is left alone.
  if (!tag || TagGetData(tag, 0, kTagRational, 1, pair) != 0 || pair[1] == 0) return false;
  *perInch = pair[0] / pair[1];
  return true;
}

PageDescription Describe(TagSet tags) {
  PageDescription page;
  page.width = RequiredValue(tags, kTagImageWidth);
  page.height = RequiredValue(tags, kTagImageLength);
  page.bitsPerSample = RequiredValue(tags, kTagBitsPerSample);
  page.samplesPerPixel = RequiredValue(tags, kTagSamplesPerPixel);
  uint32_t photometric = RequiredValue(tags, kTagPhotometric);
  // Photometric has enumerators for 0 to 3 only, so the range is checked before the cast.
  if (photometric > 3) throw Failure("the driver describes photometric interpretation " + std::to_string(photometric));
  page.photometric = static_cast<Photometric>(photometric);
  // Each entry takes three values, so a count of 768 means 256 entries. An empty map gives 0,
  // which CheckConvertible later refuses for a palette image.
  if (Tag map = TagSetFind(tags, kTagColourMap)) page.colourMapEntries = TagGetCount(map) > 0 ? static_cast<uint32_t>(TagGetCount(map)) / 3 : 0;
  // Both directions are needed. If only the vertical one fails, xResolution is already filled in,
  // so hasResolution must be consulted before either value is used.
  page.hasResolution =
      ReadResolution(tags, kTagXResolution, &page.xResolution) && ReadResolution(tags, kTagYResolution, &page.yResolution);
  return page;
}

// The combinations whose rows the tool can turn into samples.
void CheckConvertible(const PageDescription& page) {
  // Each accepted depth divides 8, so no sample straddles two bytes. RowConverter::append relies
  // on that.
  const uint32_t bits = page.bitsPerSample;
  if (bits != 1 && bits != 2 && bits != 4 && bits != 8)
    throw Failure("the driver delivers " + std::to_string(bits) + " bits per sample, which the tool cannot convert");
  const bool colour = page.photometric == Photometric::kRgb;
  if (page.samplesPerPixel != (colour ? 3u : 1u))
    throw Failure("the driver delivers " + std::to_string(page.samplesPerPixel) + " samples per pixel for a " +
                  PhotometricWords(page.photometric) + " image");
  if (page.width == 0 || page.height == 0) throw Failure("the image has no pixels");
  if (page.photometric == Photometric::kPalette && page.colourMapEntries == 0)
    throw Failure("the palette image has no colour map");
}

// A 16-bit colour map value as an 8-bit sample, exact for values of the form
// byte × 257, as the driver makes them.
uint16_t MapValueToByte(uint16_t value) { return static_cast<uint16_t>((uint32_t{value} * 255 + 32767) / 65535); }

// Built once per image, after CheckConvertible has passed: the shifts need its limits on the
// depth, and a palette image needs a colour map. The palette is converted in the constructor, so
// each pixel costs only a lookup.
class RowConverter {
 public:
  RowConverter(const PageDescription& page, TagSet tags) : page_(page), maxval_((1u << page.bitsPerSample) - 1) {
    if (page.photometric == Photometric::kPalette) {
      const uint32_t entries = page.colourMapEntries;
      std::vector<uint16_t> map(3 * size_t{entries});
      Check(TagGetData(TagSetFind(tags, kTagColourMap), 0, kTagShort, static_cast<int32_t>(map.size()), map.data()));
      // Indexes beyond the map show black, as libpng shows them.
      palette_.assign(3 * size_t{maxval_ + 1}, 0);
      // The driver's map holds all reds, then all greens, then all blues, while palette_ keeps
      // each colour together. With 16 entries, the green of entry 2 moves from map[18] to
      // palette_[7]. Entries that the bit depth cannot index are skipped.
      for (uint32_t i = 0; i < entries && i <= maxval_; ++i)
        for (uint32_t c = 0; c < 3; ++c) palette_[3 * i + c] = MapValueToByte(map[c * size_t{entries} + i]);
    }
  }

  // Gives the image its shape but no samples; append adds those row by row. A palette image
  // becomes RGB with maxval 255, whatever the depth of its indexes.
  RasterImage emptyImage() const {
    RasterImage image;
    image.width = page_.width;
    image.height = page_.height;
    const bool palette = page_.photometric == Photometric::kPalette;
    image.channels = palette ? 3 : page_.samplesPerPixel;
    image.maxval = palette ? 255 : maxval_;
    return image;
  }

  // Packed samples, leftmost in the most significant bits, as in PNG.
  void append(const uint8_t* row, RasterImage& image) const {
    const uint32_t bits = page_.bitsPerSample;
    const size_t count = size_t{page_.width} * page_.samplesPerPixel;
    for (size_t i = 0; i < count; ++i) {
      const size_t bit = i * bits;
      // At 4 bits, sample 3 starts at bit 12: byte 1, shifted right by 8 − 4 − 4 = 0, which is the
      // low half. The mask removes the neighbours to the left.
      const uint32_t sample = (row[bit / 8] >> (8 - bits - bit % 8)) & maxval_;
      switch (page_.photometric) {
        // RasterImage wants 0 to be black, so the scale is turned round: at 4 bits, 15 becomes 0
        // and 0 becomes 15.
        case Photometric::kWhiteIsZero: image.samples.push_back(static_cast<uint16_t>(maxval_ - sample)); break;
        case Photometric::kPalette:
          // The masked sample is at most maxval_, and palette_ has a colour for each index up to
          // that, so the lookup stays in range.
          for (uint32_t c = 0; c < 3; ++c) image.samples.push_back(palette_[3 * sample + c]);
          break;
        default: image.samples.push_back(static_cast<uint16_t>(sample)); break;
      }
    }
  }

 private:
  // Only a reference is kept, so the description must outlive the converter.
  const PageDescription& page_;
  uint32_t maxval_;
  std::vector<uint16_t> palette_;  // red, green, blue of each index, 8-bit
};

}  // namespace

const char* PhotometricWords(Photometric photometric) {
  switch (photometric) {
    case Photometric::kWhiteIsZero: return "white is zero";
    case Photometric::kGrey: return "grey";
    case Photometric::kRgb: return "RGB";
    case Photometric::kPalette: return "palette";
  }
  return "unknown";
}

void PrepareSource(const std::string& name) {
  static bool standardInputTaken = false;
  if (!IsStandardStream(name) || standardInputTaken) return;
  PutMemoryFile(name, ReadWholeInput(name));
  // Set only after the memory file is in place, so a read that throws does not count as done. Once
  // set, later calls keep the stored bytes and do not read the used-up stream again.
  standardInputTaken = true;
}

PageDescription DescribePng(const LoadedDriver& driver, const std::string& name, const std::string& baseUrl) {
  DriverDocument document(driver, name, baseUrl);
  document.openForReading();
  DriverPage page(document, false);
  PageDescription description = Describe(page.tags());
  // The size comes from the document, not from a tag, so Describe cannot fill it in.
  description.fileSize = document.fileSize();
  return description;
}

RasterImage DecodePng(const LoadedDriver& driver, const std::string& name, const std::string& baseUrl) {
  DriverDocument document(driver, name, baseUrl);
  document.openForReading();
  DriverPage page(document, false);
  const PageDescription description = Describe(page.tags());
  CheckConvertible(description);
  // Computed in 64 bits and rounded up to whole bytes: 10 pixels of 1 bit take 2 bytes. The limit
  // below is there because PageRead takes its length as an int32_t.
  const uint64_t rowBytes = (uint64_t{description.bitsPerSample} * description.width * description.samplesPerPixel + 7) / 8;
  if (rowBytes > 0x7FFFFFFF) throw Failure("the image's rows are too long to read");

  RowConverter converter(description, page.tags());
  RasterImage image = converter.emptyImage();
  std::vector<uint8_t> row(rowBytes);
  // The samples grow with the rows that arrive, not with what the header claims.
  for (uint32_t y = 0; y < description.height; ++y) {
    // PageRead may deliver less than a full row, so reading continues at the offset reached until
    // the row is complete. Only whole rows go to the converter.
    size_t filled = 0;
    while (filled < rowBytes) {
      int32_t got = document.ops().PageRead(page.get(), row.data() + filled, static_cast<int32_t>(rowBytes - filled));
      if (got < 0) throw Failure(document.lastError(got));
      if (got == 0) {
        // The data ended inside this row; the driver says why on the next read.
        got = document.ops().PageRead(page.get(), row.data() + filled, static_cast<int32_t>(rowBytes - filled));
        // If the second read reports no error either, kQelDataUsedUp is thrown in its place, so a
        // truncated image never comes back as a success.
        throw Failure(got < 0 ? document.lastError(got) : kQelDataUsedUp);
      }
      filled += static_cast<size_t>(got);
    }
    converter.append(row.data(), image);
  }
  return image;
}

}  // namespace tool
