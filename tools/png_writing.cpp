#include "tools/png_writing.h"

#include <map>

#include "tools/failure.h"
#include "tools/interruption.h"
#include "tools/messages.h"

namespace tool {

namespace {

// These go into the photometric tag as they are and must agree with the Photometric values that
// the reading side expects.
constexpr uint32_t kPhotometricGrey = 1;
constexpr uint32_t kPhotometricRgb = 2;
constexpr uint32_t kPhotometricPalette = 3;

// The smallest depth PNG holds grey at that keeps every sample: the plain
// writer's 1, 4 and 8 bits under --strict, else 2 and 16 as well.
uint32_t GreyBitsFor(uint32_t maxval, bool strict) {
  if (maxval == 1) return 1;
  if (maxval <= 3 && !strict) return 2;
  if (maxval <= 15) return 4;
  return maxval <= 255 ? 8 : 16;
}

// Colour and alpha: 8 or 16 bits, as PNG holds them.
uint32_t WideBitsFor(uint32_t maxval) { return maxval <= 255 ? 8 : 16; }

// Rounded to the nearest step of the wider scale; the identity when the
// maxvals agree, and never merges two samples, since the target is finer.
uint32_t Rescale(uint32_t sample, uint32_t from, uint32_t to) {
  // Adding from / 2 rounds to nearest: sample 4 of maxval 7 on a scale of 15 gives (60 + 3) / 7 =
  // 9. A sample above its maxval would exceed the target too, and from must not be 0.
  return from == to ? sample : (sample * to + from / 2) / from;
}

// 16-bit samples most significant byte first, as PNG holds them.
void PackSample(std::vector<uint8_t>& rows, size_t rowStart, size_t index, uint32_t bits, uint32_t value) {
  if (bits == 16) {
    rows[rowStart + 2 * index] = static_cast<uint8_t>(value >> 8);
    rows[rowStart + 2 * index + 1] = static_cast<uint8_t>(value);
    return;
  }
  const size_t bit = index * bits;
  rows[rowStart + bit / 8] |= static_cast<uint8_t>(value << (8 - bits - bit % 8));
}

void PlanPalette(const RasterImage& image, PngPlan& plan) {
  // Colours numbered in the order they first appear.
  std::map<uint32_t, uint32_t> indexOf;
  // The depth depends on the number of colours, known only after the last pixel, so the indexes
  // are collected first and packed in a second pass.
  std::vector<uint32_t> colours;
  std::vector<uint32_t> indexes;
  indexes.reserve(size_t{image.width} * image.height);
  const size_t pixels = size_t{image.width} * image.height;
  for (size_t p = 0; p < pixels; ++p) {
    uint32_t rgb = 0;
    for (uint32_t c = 0; c < 3; ++c) {
      // A grey image repeats its one sample for red, green and blue, so it can have a palette too.
      const uint16_t sample = image.samples[p * image.channels + (image.channels == 3 ? c : 0)];
      rgb = (rgb << 8) | Rescale(sample, image.maxval, 255);
    }
    // emplace inserts only a colour not seen before, numbered by the current count; for a known
    // one it returns the existing entry. Either way at->second is the pixel's index.
    auto [at, added] = indexOf.emplace(rgb, static_cast<uint32_t>(colours.size()));
    if (added) {
      // Tested before the new colour is added, so exactly 256 colours pass, the 257th throws, and
      // indexes stay within 0 to 255.
      if (colours.size() == 256) throw Failure("the image has more than 256 colours, more than a palette holds");
      colours.push_back(rgb);
    }
    indexes.push_back(at->second);
  }
  // 16 colours fit in 4 bits and 17 need 8. An image of two colours still gets 4.
  plan.bitsPerSample = colours.size() <= 16 ? 4 : 8;
  plan.samplesPerPixel = 1;
  plan.photometric = kPhotometricPalette;
  // The map has the full length for its depth, 48 values for 4 bits or 768 for 8, and unused
  // entries stay black.
  const size_t entries = size_t{1} << plan.bitsPerSample;
  plan.colourMap.assign(3 * entries, 0);
  // The shifts 16, 8 and 0 pick red, green and blue. Multiplying by 257 repeats the byte in both
  // halves, 0x80 becoming 0x8080, so the full 8-bit range maps onto the full 16-bit one.
  for (size_t i = 0; i < colours.size(); ++i)
    for (uint32_t c = 0; c < 3; ++c) plan.colourMap[c * entries + i] = static_cast<uint16_t>(((colours[i] >> (16 - 8 * c)) & 0xFF) * 257);
  plan.rowBytes = (size_t{image.width} * plan.bitsPerSample + 7) / 8;
  plan.rows.assign(plan.rowBytes * image.height, 0);
  for (size_t p = 0; p < pixels; ++p)
    PackSample(plan.rows, (p / image.width) * plan.rowBytes, p % image.width, plan.bitsPerSample, indexes[p]);
}

void PlanDirect(const RasterImage& image, PngPlan& plan, bool strict) {
  const bool colour = image.colourChannels() == 3;
  // PNG holds colour and alpha samples at 8 or 16 bits only.
  plan.bitsPerSample = colour || image.hasAlpha ? WideBitsFor(image.maxval) : GreyBitsFor(image.maxval, strict);
  plan.samplesPerPixel = image.channels;
  plan.photometric = colour ? kPhotometricRgb : kPhotometricGrey;
  plan.alpha = image.hasAlpha;
  const uint32_t targetMaxval = (1u << plan.bitsPerSample) - 1;
  const size_t rowSamples = image.rowSamples();
  plan.rowBytes = (rowSamples * plan.bitsPerSample + 7) / 8;
  plan.rows.assign(plan.rowBytes * image.height, 0);
  for (uint32_t y = 0; y < image.height; ++y)
    for (size_t i = 0; i < rowSamples; ++i)
      PackSample(plan.rows, y * plan.rowBytes, i, plan.bitsPerSample,
                 Rescale(image.samples[y * rowSamples + i], image.maxval, targetMaxval));
}

void PutResolution(TagSet tags, int32_t number, uint32_t dotsPerInch) {
  Tag tag = TagSetFind(tags, number);
  if (!tag) {
    tag = TagCreate(number, kTagRational, 0);
    if (!tag) throw Failure(kTagNoMemory);
    if (int32_t status = TagSetAdd(tags, tag); status != 0) {
      // A tag that could not be added is in no set, so it has to be freed here before the throw.
      TagFree(tag);
      throw Failure(status);
    }
  }
  const uint32_t pair[2] = {dotsPerInch, 1};
  Check(TagPutData(tag, 0, kTagRational, 1, pair));
}

}  // namespace

PngPlan PlanPng(const RasterImage& image, const EncodeOptions& options) {
  const std::string maxval = std::to_string(image.maxval);
  if (options.strict && image.maxval > 255)
    throw Failure("the image has samples of more than 8 bits (maxval " + maxval +
                  "), which the plain writer does not write; without --strict it is written");
  if (options.strict && image.hasAlpha)
    throw Failure("the image has an alpha channel, which the plain writer does not write; without --strict it is written");
  if (image.colourChannels() != 1 && image.colourChannels() != 3) throw Failure("the image is neither grey nor RGB");
  if (options.palette && image.hasAlpha)
    throw Failure("the image has an alpha channel, which a palette image of the driver's does not hold (leave out --palette)");
  if (options.palette && image.maxval > 255)
    throw Failure("the image has samples of more than 8 bits (maxval " + maxval +
                  "), and a palette holds 8-bit colours (leave out --palette)");
  if (image.width == 0 || image.height == 0) throw Failure("the image has no pixels");
  const uint64_t widestRow = uint64_t{image.width} * 8;  // RGB and alpha at 16 bits
  if (widestRow > 0x7FFFFFFF) throw Failure("the image is too wide for the driver's rows");
  PngPlan plan;
  plan.width = image.width;
  plan.height = image.height;
  if (options.palette)
    PlanPalette(image, plan);
  else
    PlanDirect(image, plan, options.strict);
  return plan;
}

namespace {

// The writer's options in the document's set, read when the page opens:
// every row filtered as asked, compressed at the level asked, and images with
// alpha taken. None under --strict.
void AskTheWriter(DriverDocument& document, const EncodeOptions& options) {
  if (options.strict) return;
  PutTagValue(document.tags(), kQelPngTagOptions, static_cast<int32_t>(kQelPngOptionWriteWide));
  PutTagValue(document.tags(), kQelPngTagWriteFilter, options.filter);
  PutTagValue(document.tags(), kQelPngTagWriteLevel, options.level);
}

void WriteImage(DriverDocument& document, const PngPlan& plan, const EncodeOptions& options) {
  AskTheWriter(document, options);
  DriverPage page(document, true);
  TagSet tags = page.tags();
  PutTagValue(tags, kTagImageWidth, static_cast<int32_t>(plan.width));
  PutTagValue(tags, kTagImageLength, static_cast<int32_t>(plan.height));
  PutTagValue(tags, kTagBitsPerSample, static_cast<int32_t>(plan.bitsPerSample));
  PutTagValue(tags, kTagSamplesPerPixel, static_cast<int32_t>(plan.samplesPerPixel));
  PutTagValue(tags, kTagPhotometric, static_cast<int32_t>(plan.photometric));
  if (plan.alpha) PutTagValue(tags, kTagExtraSamples, kExtraSampleUnassociatedAlpha);
  if (!plan.colourMap.empty()) {
    Tag map = TagSetFind(tags, kTagColourMap);
    if (!map) throw Failure("the driver's writing page has no colour map tag");
    Check(TagPutData(map, 0, kTagShort, static_cast<int32_t>(plan.colourMap.size()), plan.colourMap.data()));
  }
  if (options.dotsPerInch) {
    PutResolution(tags, kTagXResolution, options.dotsPerInch);
    PutResolution(tags, kTagYResolution, options.dotsPerInch);
  }
  for (uint32_t y = 0; y < plan.height; ++y) {
    int32_t answer = document.ops().PageWrite(page.get(), plan.rows.data() + y * plan.rowBytes,
                                              static_cast<int32_t>(plan.rowBytes));
    if (answer < 0) throw WritingFailure(document.lastError(answer));
    ThrowIfInterrupted();
  }
  page.close();
}

}  // namespace

void WritePng(const LoadedDriver& driver, const PngPlan& plan, const EncodeOptions& options, const std::string& name) {
  DriverDocument document(driver, name);
  // Creation stays outside the try block, so removeFile is called only for a document that was
  // created.
  document.create();
  try {
    WriteImage(document, plan, options);
  } catch (...) {
    document.removeFile();
    throw;
  }
}

}  // namespace tool
