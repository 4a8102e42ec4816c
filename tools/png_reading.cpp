#include "tools/png_reading.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "driver/qelpng_options.h"
#include "support/error_codes.h"
#include "tools/failure.h"
#include "tools/file_io.h"
#include "tools/interruption.h"
#include "tools/memory_streams.h"
#include "tools/messages.h"
#include "tools/netpbm_rows.h"

namespace tool {

namespace {

// The rows taken from the driver in one call and written in one piece: large
// enough that calls and writes cost little and that most images are one
// block, small enough that a worker's buffers stay modest.
constexpr size_t kBlockBytes = size_t{4} << 20;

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

// Tag 338: the rows carry an alpha sample after the colour ones, which the
// tool takes only as PAM's, not premultiplied.
bool MarksAlpha(TagSet tags) {
  Tag tag = TagSetFind(tags, kTagExtraSamples);
  if (!tag) return false;
  int32_t value = 0;
  if (TagGetCount(tag) != 1 || TagGetValue(tag, &value) != 0 || value != kExtraSampleUnassociatedAlpha)
    throw Failure("the driver marks an extra sample (tag 338) that is not unassociated alpha");
  return true;
}

PageDescription Describe(TagSet tags) {
  PageDescription page;
  page.width = RequiredValue(tags, kTagImageWidth);
  page.height = RequiredValue(tags, kTagImageLength);
  page.bitsPerSample = RequiredValue(tags, kTagBitsPerSample);
  page.samplesPerPixel = RequiredValue(tags, kTagSamplesPerPixel);
  uint32_t photometric = RequiredValue(tags, kTagPhotometric);
  if (photometric > 3) throw Failure("the driver describes photometric interpretation " + std::to_string(photometric));
  page.photometric = static_cast<Photometric>(photometric);
  page.hasAlpha = MarksAlpha(tags);
  if (Tag map = TagSetFind(tags, kTagColourMap)) page.colourMapEntries = TagGetCount(map) > 0 ? static_cast<uint32_t>(TagGetCount(map)) / 3 : 0;
  page.hasResolution =
      ReadResolution(tags, kTagXResolution, &page.xResolution) && ReadResolution(tags, kTagYResolution, &page.yResolution);
  return page;
}

// A 16-bit colour map value as an 8-bit sample, exact for values of the form
// byte × 257, as the driver makes them.
uint8_t MapValueToByte(uint16_t value) { return static_cast<uint8_t>((uint32_t{value} * 255 + 32767) / 65535); }

// The colour map as red, green, blue of every index a byte can give: those
// beyond the map black, as libpng shows them, so that a look-up never needs a
// check.
std::vector<uint8_t> PaletteOf(TagSet tags, uint32_t entries) {
  std::vector<uint16_t> map(3 * size_t{entries});
  Check(TagGetData(TagSetFind(tags, kTagColourMap), 0, kTagShort, static_cast<int32_t>(map.size()), map.data()));
  std::vector<uint8_t> rgb(3 * 256, 0);
  for (uint32_t i = 0; i < entries && i < 256; ++i)
    for (uint32_t c = 0; c < 3; ++c) rgb[3 * i + c] = MapValueToByte(map[c * size_t{entries} + i]);
  return rgb;
}

bool IsGreyPalette(const std::vector<uint8_t>& rgb, uint32_t entries) {
  for (uint32_t i = 0; i < entries && i < 256; ++i)
    if (rgb[3 * i] != rgb[3 * i + 1] || rgb[3 * i] != rgb[3 * i + 2]) return false;
  return true;
}

// The rows the page delivers, checked to be a layout the tool can write.
// Rows that come from a palette file as something else (RGB the driver
// expanded; 1-bit grey, which is how the driver reads a palette of black and
// white) keep what pngtopnm makes of the palette: grey when it is all grey.
// The file's own IHDR, read only where the tags leave it open, tells a
// palette file from an RGB file with a suggested palette.
DriverRows RowsOf(const PageDescription& page, TagSet tags, const DriverDocument& document) {
  DriverRows rows;
  rows.width = page.width;
  rows.height = page.height;
  rows.bitsPerSample = page.bitsPerSample;
  rows.samplesPerPixel = page.samplesPerPixel;
  rows.photometric = page.photometric;
  rows.hasAlpha = page.hasAlpha;
  const uint32_t bits = page.bitsPerSample;
  if (bits != 1 && bits != 2 && bits != 4 && bits != 8 && bits != 16)
    throw Failure("the driver delivers " + std::to_string(bits) + " bits per sample, which the tool cannot write");
  const bool colour = page.photometric == Photometric::kRgb;
  if (page.samplesPerPixel != (colour ? 3u : 1u) + (page.hasAlpha ? 1u : 0u))
    throw Failure("the driver delivers " + std::to_string(page.samplesPerPixel) + " samples per pixel for a " +
                  PhotometricWords(page.photometric) + " image" + (page.hasAlpha ? " with alpha" : ""));
  if (colour && bits < 8) throw Failure("the driver delivers RGB of " + std::to_string(bits) + " bits per sample");
  if (page.width == 0 || page.height == 0) throw Failure("the image has no pixels");
  if (rows.rowBytes() > 0x7FFFFFFF) throw Failure("the image's rows are too long to read");
  const uint32_t entries = page.colourMapEntries;
  if (page.photometric == Photometric::kPalette) {
    if (bits > 8) throw Failure("the driver delivers palette indexes of " + std::to_string(bits) + " bits");
    if (page.hasAlpha) throw Failure("the driver delivers palette indexes with alpha");
    if (entries == 0) throw Failure("the palette image has no colour map");
    rows.paletteRgb = PaletteOf(tags, entries);
    rows.fromGreyPalette = IsGreyPalette(rows.paletteRgb, entries);
    return rows;
  }
  const bool blackAndWhite = bits == 1 && page.samplesPerPixel == 1;
  const bool expanded = colour && bits == 8;
  if (entries == 0 || !(blackAndWhite || expanded)) return rows;
  std::vector<uint8_t> palette = PaletteOf(tags, entries);
  // An RGB image of a colour palette is written as RGB whatever its file.
  if (expanded && !IsGreyPalette(palette, entries)) return rows;
  if (document.readFacts().colourType != 3) return rows;
  if (blackAndWhite) {
    // The bits are the indexes, whichever way the driver says grey runs.
    rows.photometric = Photometric::kPalette;
    rows.paletteRgb = std::move(palette);
  }
  rows.fromGreyPalette = true;
  return rows;
}

// The system's words for a name the driver could not open, where it is a
// file of this machine: "No such file or directory".
std::string OpenFailureWords(const std::string& name) {
  const std::string path = LocalPath(name);
  if (path.empty() || IsStandardStream(name)) return "";
  errno = 0;
  std::FILE* probe = std::fopen(path.c_str(), "rb");
  if (probe) {
    std::fclose(probe);
    return "";
  }
  return SystemWords();
}

// Opens the document and its page for reading, in words that say why the
// file is refused.
void OpenForReading(const LoadedDriver& driver, DriverDocument& document, std::unique_ptr<DriverPage>& page,
                    const std::string& baseUrl, const DriverReading& reading) {
  try {
    if (!reading.strict) PutTagValue(document.tags(), kQelPngTagOptions, static_cast<int32_t>(reading.options));
    document.openForReading();
    page = std::make_unique<DriverPage>(document, false);
  } catch (const Failure& failure) {
    const int32_t code = failure.code();
    if (code == kQelOpenFailed && !IsUrl(document.name()) && baseUrl.empty()) {
      if (std::string words = OpenFailureWords(document.name()); !words.empty()) throw Failure(code, words);
    } else if (code == kQelNotPng || code == kQelBitDepth || code == kQelShortRead || code == kQelSeekMissed) {
      std::string words = RefusalWords(ReadFactsOf(driver, document.name(), baseUrl), reading.refusals());
      if (!words.empty()) throw Failure(code, words);
    }
    throw;
  }
}

// One worker's buffers, kept from image to image so that a batch maps no
// fresh pages for each.
struct DecodeBuffers {
  std::vector<uint8_t> rows;    // the driver's rows, when they need converting
  std::vector<uint8_t> output;  // the file's rows
};

// Decodes take buffers from here and give them back, so that a batch's
// workers reuse them from image to image. Not thread-local: with mingw-w64's
// threads a thread-local object's destructor may run after the thread's
// storage is gone. The pool lives as long as the process, so that no worker
// can outlive it.
class BufferPool {
 public:
  std::unique_ptr<DecodeBuffers> take() {
    std::lock_guard<std::mutex> hold(mutex_);
    if (spare_.empty()) return std::make_unique<DecodeBuffers>();
    std::unique_ptr<DecodeBuffers> buffers = std::move(spare_.back());
    spare_.pop_back();
    return buffers;
  }
  void giveBack(std::unique_ptr<DecodeBuffers> buffers) {
    std::lock_guard<std::mutex> hold(mutex_);
    spare_.push_back(std::move(buffers));
  }

 private:
  std::mutex mutex_;
  std::vector<std::unique_ptr<DecodeBuffers>> spare_;
};

BufferPool& Pool() {
  static BufferPool* pool = new BufferPool;
  return *pool;
}

// One decode's hold on a pool's buffers.
class PooledBuffers {
 public:
  PooledBuffers() : buffers_(Pool().take()) {}
  ~PooledBuffers() { Pool().giveBack(std::move(buffers_)); }
  PooledBuffers(const PooledBuffers&) = delete;
  PooledBuffers& operator=(const PooledBuffers&) = delete;
  DecodeBuffers& operator*() { return *buffers_; }

 private:
  std::unique_ptr<DecodeBuffers> buffers_;
};

uint8_t* Room(std::vector<uint8_t>& buffer, size_t bytes) {
  if (buffer.size() < bytes) buffer.resize(bytes);
  return buffer.data();
}

// Fills count bytes from the page; a failure names what the driver found.
void ReadRows(const DriverDocument& document, const DriverPage& page, uint8_t* into, size_t count) {
  size_t filled = 0;
  while (filled < count) {
    const int32_t ask = static_cast<int32_t>(std::min<size_t>(count - filled, 0x7FFFFFFF));
    int32_t got = document.ops().PageRead(page.get(), into + filled, ask);
    if (got < 0) throw ReadingFailure(document.lastError(got));
    if (got == 0) {
      // The data ended inside these rows; the driver says why on the next read.
      got = document.ops().PageRead(page.get(), into + filled, ask);
      throw ReadingFailure(got < 0 ? document.lastError(got) : kQelDataUsedUp);
    }
    filled += static_cast<size_t>(got);
  }
}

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
  if (!IsStandardStream(name)) {
    CheckSourceIsAFile(name);
    return;
  }
  if (standardInputTaken) return;
  PutMemoryFile(name, ReadWholeInput(name));
  standardInputTaken = true;
}

PngFacts ReadFactsOf(const LoadedDriver& driver, const std::string& name, const std::string& baseUrl) {
  try {
    DriverDocument document(driver, name, baseUrl);
    return document.readFacts();
  } catch (const Failure&) {
    return PngFacts{};
  }
}

DriverReading DecodeReading(bool strict, bool alpha) {
  if (strict) return DriverReading{true, 0};
  uint32_t options = kQelPngOptionReadAll | kQelPngOptionExpandPalette;
  if (alpha) options |= kQelPngOptionKeepAlpha | kQelPngOptionTrnsAlpha;
  return DriverReading{false, options};
}

DriverReading InfoReading(bool strict) {
  if (strict) return DriverReading{true, 0};
  return DriverReading{false, kQelPngOptionReadAll | kQelPngOptionKeepAlpha};
}

PageDescription DescribePng(const LoadedDriver& driver, const std::string& name, const std::string& baseUrl,
                            const DriverReading& reading) {
  DriverDocument document(driver, name, baseUrl);
  std::unique_ptr<DriverPage> page;
  OpenForReading(driver, document, page, baseUrl, reading);
  PageDescription description = Describe(page->tags());
  description.fileSize = document.fileSize();
  return description;
}

std::string DecodePngToNetpbm(const LoadedDriver& driver, const std::string& name, const std::string& baseUrl,
                              const DecodeRequest& request, const std::function<std::string(NetpbmKind)>& outputFor) {
  DriverDocument document(driver, name, baseUrl);
  std::unique_ptr<DriverPage> page;
  OpenForReading(driver, document, page, baseUrl, DecodeReading(request.strict, request.alpha));
  const DriverRows rows = RowsOf(Describe(page->tags()), page->tags(), document);
  const NetpbmKind kind = request.alpha && request.kind == NetpbmKind::kNatural ? NetpbmKind::kPam : request.kind;
  NetpbmRowWriter writer(rows, kind, request.alpha);
  const std::string output = outputFor(NaturalKind(rows, kind));
  OutputStream out(output);
  PooledBuffers held;
  DecodeBuffers& buffers = *held;
  const std::string& header = writer.header();
  const size_t rowBytes = rows.rowBytes(), outputRowBytes = writer.outputRowBytes();
  const size_t rowsPerBlock = std::min<size_t>(std::max<size_t>(1, kBlockBytes / std::max(rowBytes, outputRowBytes)), rows.height);
  // The header goes out with the first block of rows, so that an image of
  // one block reaches even standard output whole or not at all.
  uint8_t* block = Room(buffers.output, header.size() + rowsPerBlock * outputRowBytes);
  std::memcpy(block, header.data(), header.size());
  size_t waiting = header.size();
  uint8_t* converted = writer.takesRowsAsTheyAre() ? nullptr : Room(buffers.rows, rowsPerBlock * rowBytes);
  for (uint32_t y = 0; y < rows.height;) {
    ThrowIfInterrupted();
    const size_t count = std::min<size_t>(rowsPerBlock, rows.height - y);
    uint8_t* fileRows = block + waiting;
    ReadRows(document, *page, converted ? converted : fileRows, count * rowBytes);
    if (converted)
      for (size_t i = 0; i < count; ++i) writer.convert(converted + i * rowBytes, fileRows + i * outputRowBytes);
    out.write(std::span<const uint8_t>(block, waiting + count * outputRowBytes));
    waiting = 0;
    y += static_cast<uint32_t>(count);
  }
  out.finish();
  return output;
}

}  // namespace tool
