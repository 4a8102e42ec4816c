// The driver's display name and its write subformats, as the host's format
// registry enumerates them.

#include "driver/format_names.h"

#include <cstddef>
#include <cstring>

#include "driver/qelpng.h"
#include "support/error_codes.h"
#include "support/host_version.h"
#include "support/localisation.h"
#include "support/localised_text.h"

namespace {

// The host library that the registry of this description needs.
constexpr int32_t kRequiredHostMajor = 51;
constexpr int32_t kRequiredHostMinor = 180;
constexpr int32_t kDescriptionLayout = 1;

constexpr const char* kDisplayName = "Portable Network Graphics Format (*.PNG)";
// The format's name, followed by its file pattern as the description holds them.
constexpr char kFormatNames[] = "Portable Network Graphics (*.PNG)\0*.png";
constexpr const char* kFormatName = kFormatNames;

// Tags of a subformat besides those of qelpng.h. 1687 and 1688 are the host's
// own and are 1 for every kind of PNG image.
constexpr int32_t kTagPlanarConfiguration = 284;
constexpr int32_t kTagHost1687 = 1687;
constexpr int32_t kTagHost1688 = 1688;

constexpr uint32_t kBinary = 0;
constexpr uint32_t kGray4 = 0x3000000;
constexpr uint32_t kGray8 = 0x7000000;
constexpr uint32_t kPalette4 = 0x3200000;
constexpr uint32_t kPalette8 = 0x7200000;
constexpr uint32_t kColour24 = 0x7300000;

constexpr SubformatRecord Subformat(const char* name, uint32_t code) { return {name, code, 1, "ZIP", 1, {}}; }

// What each subformat code changes in the template: bits per sample,
// photometric interpretation, samples per pixel, and the number of pairs.
struct SubformatTagValues {
  uint32_t code;
  int32_t bitsPerSample;
  int32_t photometric;
  int32_t samplesPerPixel;
  int32_t count;
};

// Any code not listed here, such as 0 for "Binary", takes the first row.
constexpr SubformatTagValues kTagValuesByCode[] = {
    {kBinary, 1, 1, 1, 6},   {kGray4, 4, 1, 1, 6},    {kPalette4, 4, 3, 1, 6},
    {kGray8, 8, 1, 1, 6},    {kPalette8, 8, 3, 1, 6}, {kColour24, 8, 2, 3, 7},
};

// The template holds 7 pairs; the list that the host supplies has room for at
// least that many and no more is copied.
constexpr int32_t kTemplatePairs = 7;

void SetValue(TagValueList* list, int32_t tag, int32_t value) {
  for (int32_t i = 0; i < kTemplatePairs; ++i)
    if (list->pairs[i].tag == tag) list->pairs[i].value = value;
}

}  // namespace

const FormatDescription kPngFormatDescription = {
    kDescriptionLayout,
    0xFFFF,
    41,
    kFormatNames,
    kPngFormatCode,
    1,
    0,
    6,
    1,
    {
        Subformat("Binary", kBinary),
        Subformat("4 bit Gray", kGray4),
        Subformat("8 bit Gray", kGray8),
        Subformat("4 bit Palette", kPalette4),
        Subformat("8 bit Palette", kPalette8),
        Subformat("24 bit Color", kColour24),
    },
};

const TagValueList kSubformatTagTemplate = {
    kTemplatePairs,
    {{kTagCompression, 1},
     {kTagHost1687, 1},
     {kTagHost1688, 1},
     {kTagSamplesPerPixel, 1},
     {kTagBitsPerSample, 1},
     {kTagPhotometric, 1},
     {kTagPlanarConfiguration, 1}},
};

// Hosts read the description by these offsets.
#if defined(_WIN32) && !defined(_WIN64)
static_assert(offsetof(FormatDescription, layoutVersion) == 0);
static_assert(offsetof(FormatDescription, operations) == 2);
static_assert(offsetof(FormatDescription, formatNumber) == 4);
static_assert(offsetof(FormatDescription, names) == 8);
static_assert(offsetof(FormatDescription, formatCode) == 12);
static_assert(offsetof(FormatDescription, pagesPerFile) == 16);
static_assert(offsetof(FormatDescription, flags) == 20);
static_assert(offsetof(FormatDescription, subformatCount) == 24);
static_assert(offsetof(FormatDescription, writable) == 28);
static_assert(offsetof(FormatDescription, subformats) == 32);
static_assert(sizeof(FormatDescription) == 32 + 6 * 144);
static_assert(offsetof(SubformatRecord, name) == 0);
static_assert(offsetof(SubformatRecord, code) == 4);
static_assert(offsetof(SubformatRecord, writable) == 8);
static_assert(offsetof(SubformatRecord, compression) == 12);
static_assert(offsetof(SubformatRecord, compressionCount) == 16);
#endif

extern "C" {

int32_t QEL_API SubformatTags(const SubformatQuery* info, int32_t, TagValueList* out) {
  if (!info || !out) return kStreamInvalidParameter;
  out->count = kSubformatTagTemplate.count;
  std::memcpy(out->pairs, kSubformatTagTemplate.pairs, kTemplatePairs * sizeof out->pairs[0]);
  // Tag 284 is the seventh pair; only 24-bit colour keeps it.
  out->count = 6;
  SetValue(out, kTagCompression, static_cast<int32_t>(info->compression));
  const SubformatTagValues* values = &kTagValuesByCode[0];
  for (const SubformatTagValues& row : kTagValuesByCode)
    if (row.code == info->subformatCode) values = &row;
  SetValue(out, kTagBitsPerSample, values->bitsPerSample);
  SetValue(out, kTagPhotometric, values->photometric);
  SetValue(out, kTagSamplesPerPixel, values->samplesPerPixel);
  out->count = values->count;
  return 0;
}

int32_t QEL_API QelPngGetName(char* name) {
  // The host's buffer must hold the whole text; no size comes with it.
  if (name) LocTextCopy(name, kDisplayName, LocTextLength(kDisplayName) + 1);
  return 0;
}

int32_t QEL_API QelPngGetFormatCount(int32_t what, int32_t reserved, int16_t* formatNumber) {
  LocalisedText name = LocalisedText::Copied(kFormatName);
  int32_t check = HostVersionCheck(kRequiredHostMajor, kRequiredHostMinor, name.text());
  if (formatNumber) *formatNumber = 0;
  if (check < 0) return 0;
  return FormatListCount(what, reserved, formatNumber, kDescriptionLayout, &kPngFormatDescription);
}

int32_t QEL_API QelPngGetFormatName(int32_t index, int32_t nameSize, int32_t compression, uint8_t* name,
                                    int32_t* tagValues) {
  LocalisedText formatName = LocalisedText::Copied(kFormatName);
  int32_t check = HostVersionCheck(kRequiredHostMajor, kRequiredHostMinor, formatName.text());
  if (tagValues) *tagValues = 0;
  if (name) *name = 0;
  if (check < 0) return check;
  return FormatListName(index, nameSize, compression, name, tagValues, kDescriptionLayout, &kPngFormatDescription,
                        SubformatTags);
}

}  // extern "C"
