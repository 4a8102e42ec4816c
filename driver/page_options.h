// The driver options a page is opened with, read from the document's tags.
#pragma once

#include <cstdint>

#include "png/png_options.h"
#include "support/host_tags.h"

// Fills *options from the option tags of the document's set (kPlainOptions
// for a set without them). Answers 0, or -4453 for a tag of a wrong type, an
// unknown bit or a value out of range.
int32_t ReadPageOptions(TagSet documentTags, PngOptions* options);
