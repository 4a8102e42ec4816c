// What the driver tells the host's format registry about itself: the static
// description of the PNG format with its six write subformats, and the
// callback that gives the tag values of one subformat.
#pragma once

#include "support/format_registry.h"

extern const FormatDescription kPngFormatDescription;

// The tag values that every subformat starts from; it never changes.
extern const TagValueList kSubformatTagTemplate;

extern "C" int32_t QEL_API SubformatTags(const SubformatQuery* info, int32_t unused, TagValueList* out);
