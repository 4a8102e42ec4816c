// The steps of the document and page lifecycles that one operation takes
// inside another: closing a document (QelPngDocOpen, QelPngFree), closing its
// pages (QelPngDocClose), counting its pages (QelPngPageOpen), and releasing
// or detaching pages. The operations look their pointers up in the record of
// live objects once, on entry; these steps take objects known to be live and
// look nothing up.
#pragma once

#include "png/png_page.h"

// QelPngDocClose's work: every reading page closed, newest first, then the
// stream. Answers 0.
int32_t CloseDocument(PngDocument* doc);
// QelPngDocPageCount's answer.
int32_t PageCount(const PngDocument* doc);

// QelPngPageClose's work: a writing page finishes its image, then the page is
// released.
int32_t ClosePage(PngPage* page);
// Releasing a page: out of the record of live objects and of whichever list
// of its document it is in, its tag set, buffers and engine freed, then the
// record. Nothing is written.
void ReleasePage(PngPage* page);
// Before the document opens another file: the pages the host holds, reading
// and writing, leave the document's lists for its list of detached pages.
// They stay valid until the host closes them (or frees the instance), and
// every request on them fails, since their file is gone.
void DetachPages(PngDocument* doc);
