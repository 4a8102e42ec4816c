#include "driver/page_options.h"

#include "driver/qelpng_options.h"
#include "png/unfilter.h"
#include "support/error_codes.h"

// The filter numbers of the tag are the PNG filter types the writer uses.
static_assert(kQelPngFilterNone == kFilterNone && kQelPngFilterPaeth == kFilterPaeth &&
              kQelPngFilterAdaptive == kAdaptiveFilter);

namespace {

// The value of an option tag; false for a tag that holds no integer.
bool OptionValue(TagSet tags, int32_t number, bool* present, int32_t* value) {
  Tag tag = tags ? TagSetFind(tags, number) : nullptr;
  *present = tag != nullptr;
  if (!tag) return true;
  return TagGetValue(tag, value) == 0;
}

}  // namespace

int32_t ReadPageOptions(TagSet documentTags, PngOptions* options) {
  *options = kPlainOptions;
  bool present;
  int32_t value = 0;
  if (!OptionValue(documentTags, kQelPngTagOptions, &present, &value)) return kQelNotPng;
  if (present) {
    const auto bits = static_cast<uint32_t>(value);
    if ((bits & ~kQelPngOptionsKnown) != 0) return kQelNotPng;
    options->skipChecks = (bits & kQelPngOptionNoChecks) != 0;
    options->readAll = (bits & kQelPngOptionReadAll) != 0;
    options->scale16 = (bits & kQelPngOptionScale16) != 0;
    options->keepAlpha = (bits & kQelPngOptionKeepAlpha) != 0;
    options->trnsAlpha = (bits & kQelPngOptionTrnsAlpha) != 0;
    options->expandPalette = (bits & kQelPngOptionExpandPalette) != 0;
    options->writeWide = (bits & kQelPngOptionWriteWide) != 0;
  }
  if (!OptionValue(documentTags, kQelPngTagWriteFilter, &present, &value)) return kQelNotPng;
  if (present) {
    if (value < kQelPngFilterNone || value > kQelPngFilterAdaptive) return kQelNotPng;
    options->filter = static_cast<int8_t>(value);
  }
  if (!OptionValue(documentTags, kQelPngTagWriteLevel, &present, &value)) return kQelNotPng;
  if (present) {
    if (value < 0 || value > kQelPngLevelMax) return kQelNotPng;
    options->level = static_cast<int8_t>(value);
  }
  return 0;
}
