// Releasing a page: out of whichever list of its document it is in, its tag
// set, buffers and engine freed, then the record. Nothing is written.
#pragma once

#include "png/png_page.h"

void ReleasePage(PngPage* page);
