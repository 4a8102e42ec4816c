// One open image of a document, for reading or for writing.
#pragma once

#include <cstdint>

#include "driver/png_document.h"

struct PngPage {
  PageLink link;  // nextPage, prevPage: in the document's pageList, or to itself
  PngDocument* document;
};

inline PngPage* PageOfLink(PageLink* link) { return reinterpret_cast<PngPage*>(link); }
