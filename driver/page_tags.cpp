#include "driver/page_tags.h"

#include "support/error_codes.h"
#include "support/refused_tag.h"

namespace {

// A new tag in the set; on failure the tag does not survive.
int32_t AddTag(TagSet tags, int32_t number, int32_t type, Tag* out) {
  Tag tag = TagCreate(number, type, 0);
  if (!tag) return kQelEngineFailed;
  int32_t status = TagSetAdd(tags, tag);
  // Until the set accepts the tag, it belongs to no set, so a refused one has to be released here.
  // The caller's handle is written only on success.
  if (status != 0) {
    ReleaseRefusedTag(tag);
    return status;
  }
  *out = tag;
  return 0;
}

// The handle goes out only once the value is stored. If storing fails, the tag is already in the
// set and stays there without a handle being reported.
int32_t AddValue(TagSet tags, int32_t number, int32_t type, int32_t value, Tag* out = nullptr) {
  Tag tag;
  int32_t status = AddTag(tags, number, type, &tag);
  if (status == 0) status = TagPutValue(tag, value);
  if (status == 0 && out) *out = tag;
  return status;
}

// Stores the resolution as numerator and denominator, so 300 becomes the pair 300, 1. The handle
// must not be null, because the value is put through it.
int32_t AddResolution(TagSet tags, int32_t number, uint16_t value, Tag* out) {
  int32_t status = AddTag(tags, number, kTagRational, out);
  const uint32_t rational[2] = {value, 1};
  return status == 0 ? TagPutData(*out, 0, kTagRational, 1, rational) : status;
}

int32_t FindOrAdd(TagSet tags, int32_t number, int32_t type, Tag* out) {
  Tag tag = TagSetFind(tags, number);
  if (tag) {
    *out = tag;
    return 0;
  }
  return AddTag(tags, number, type, out);
}

}  // namespace

int32_t BuildReadingTags(PngDocument* doc, PngPage* page) {
  // The header reader has planned what the rows hold (read_layout.h).
  const DeliveredRows& rows = page->delivered;
  TagSet tags = page->tags;
  int32_t status;
  if ((status = AddValue(tags, kTagColourCount, kTagLong, 0, &page->colourCountTag)) != 0 ||
      (status = AddValue(tags, kTagPhotometric, kTagLong, rows.photometric, &page->photometricTag)) != 0 ||
      (status = AddValue(tags, kTagBitsPerSample, kTagLong, rows.bitDepth, &page->bitsTag)) != 0 ||
      (status = AddValue(tags, kTagSamplesPerPixel, kTagLong, rows.samples)) != 0 ||
      (status = AddValue(tags, kTagImageWidth, kTagLong, static_cast<int32_t>(doc->width), &page->widthTag)) != 0 ||
      (status = AddValue(tags, kTagImageLength, kTagLong, static_cast<int32_t>(doc->height), &page->lengthTag)) != 0 ||
      (status = AddValue(tags, kTagCompression, kTagLong, 1)) != 0 ||  // the rows reach the host uncompressed
      (status = AddValue(tags, kTagOrientation, kTagShort, 1)) != 0)
    return status;
  if (page->xResolution != 0 && page->yResolution != 0) {
    if ((status = AddResolution(tags, kTagXResolution, page->xResolution, &page->xResolutionTag)) != 0 ||
        (status = AddResolution(tags, kTagYResolution, page->yResolution, &page->yResolutionTag)) != 0)
      return status;
  }
  // Delivered alpha is marked as TIFF marks it: one extra sample, unassociated.
  if (rows.alpha && (status = AddValue(tags, kTagExtraSamples, kTagShort, kExtraSampleUnassociatedAlpha)) != 0)
    return status;
  return 0;
}

int32_t BuildWritingTags(PngPage* page) {
  TagSet tags = page->tags;
  Tag compression, orientation;
  int32_t status;
  if ((status = FindOrAdd(tags, kTagColourCount, kTagLong, &page->colourCountTag)) != 0 ||
      (status = FindOrAdd(tags, kTagColourMap, kTagShort, &page->colourMapTag)) != 0 ||
      (status = FindOrAdd(tags, kTagPhotometric, kTagLong, &page->photometricTag)) != 0 ||
      (status = FindOrAdd(tags, kTagBitsPerSample, kTagLong, &page->bitsTag)) != 0 ||
      (status = FindOrAdd(tags, kTagImageWidth, kTagLong, &page->widthTag)) != 0 ||
      (status = FindOrAdd(tags, kTagImageLength, kTagLong, &page->lengthTag)) != 0 ||
      (status = FindOrAdd(tags, kTagCompression, kTagLong, &compression)) != 0 ||
      (status = FindOrAdd(tags, kTagOrientation, kTagShort, &orientation)) != 0 ||
      (status = FindOrAdd(tags, kTagSamplesPerPixel, kTagLong, &page->samplesTag)) != 0 ||
      (status = FindOrAdd(tags, kTagXResolution, kTagRational, &page->xResolutionTag)) != 0 ||
      (status = FindOrAdd(tags, kTagYResolution, kTagRational, &page->yResolutionTag)) != 0)
    return status;
  // A page that may write alpha has the tag that marks it, for the host to fill.
  Tag extraSamples;
  if (page->options.writeWide && (status = FindOrAdd(tags, kTagExtraSamples, kTagShort, &extraSamples)) != 0)
    return status;
  return 0;
}

void ClearChangedFlags(TagSet tags) {
  // The size is taken once, which holds because the loop neither adds nor removes tags. An empty
  // set starts at -1 and does nothing.
  for (int32_t i = TagSetSize(tags) - 1; i >= 0; --i) {
    Tag tag = TagSetAt(tags, i);
    uint32_t flags = 0;
    // The other flag bits are written back as they were; a tag whose flags cannot be read is
    // passed over.
    if (TagGetFlags(tag, &flags) == 0) TagPutFlags(tag, flags & ~kTagFlagChanged);
  }
}
