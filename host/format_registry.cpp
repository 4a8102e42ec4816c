// The host's format registry: it counts and names what a driver's static
// FormatDescription holds, and asks the driver's callback for the tag values
// of one write subformat.

#include <cstring>

#include "support/format_registry.h"

namespace {

constexpr int32_t kDescriptionLayout = 1;

// Both the version passed in and the one inside the description must be 1. The count is checked
// against the array's length, so that later indexing by it stays within the array.
bool Usable(int32_t version, const FormatDescription* description) {
  return description && version == kDescriptionLayout && description->layoutVersion == kDescriptionLayout &&
         description->subformatCount <= sizeof description->subformats / sizeof description->subformats[0];
}

// Copies at most size - 1 bytes and always ends them with a zero: "ABCDE" into 4 bytes gives
// "ABC". A null text gives an empty string, and no room means no write.
void CopyCut(uint8_t* to, int32_t size, const char* text) {
  if (!to || size <= 0) return;
  size_t length = text ? std::strlen(text) : 0;
  if (length > static_cast<size_t>(size - 1)) length = static_cast<size_t>(size - 1);
  if (length) std::memcpy(to, text, length);
  to[length] = 0;
}

}  // namespace

extern "C" {

int32_t QEL_API FormatListCount(int32_t what, int32_t, int16_t* formatNumber, int32_t version,
                                const FormatDescription* description) {
  if (!Usable(version, description)) return kFormatBadDescription;
  if (formatNumber) *formatNumber = static_cast<int16_t>(description->formatNumber);
  switch (what) {
    case 0: return 1;
    case 1: return static_cast<int32_t>(description->subformatCount);
    default: return kFormatNoSuchEntry;
  }
}

int32_t QEL_API FormatListName(int32_t index, int32_t nameSize, int32_t compression, uint8_t* name,
                               int32_t* tagValues, int32_t version, const FormatDescription* description,
                               SubformatTagsCallback callback) {
  if (!Usable(version, description)) return kFormatBadDescription;
  if (index == -1) {
    CopyCut(name, nameSize, description->names);
    return 0;
  }
  if (index < 0 || static_cast<uint32_t>(index) >= description->subformatCount) return kFormatNoSuchEntry;
  const SubformatRecord& record = description->subformats[index];
  CopyCut(name, nameSize, record.name);
  if (!tagValues || !callback) return 0;
  SubformatQuery query = {};
  query.formatCode = description->formatCode;
  query.subformatIndex = index;
  query.subformatCode = record.code;
  query.compression = static_cast<uint32_t>(compression);
  return callback(&query, 0, reinterpret_cast<TagValueList*>(tagValues));
}

}  // extern "C"
