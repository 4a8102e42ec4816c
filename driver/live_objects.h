// The record of the live documents and pages of the process: every instance
// from QelPngNew2 to QelPngFree and every page from QelPngPageOpen to its
// release is in it. Each operation that takes a document or a page looks its
// pointer up once, at its start, so that a pointer the host kept after the
// object was released (a page closed twice, a page its document's close
// closed, a freed instance) is answered as no object at all, instead of being
// followed into freed memory. Nothing is looked up per row or per byte.
//
// Addresses are what the host holds, so an address that the heap has handed
// to a new object of the same kind names that object again: the record tells
// live from released, not one object from its successor.
#pragma once

#include "png/png_document.h"
#include "png/png_page.h"

// False when there is no memory to record it; the object is then not live.
bool RecordLiveDocument(const PngDocument* doc);
bool RecordLivePage(const PngPage* page);
// Before the object is freed.
void ForgetLiveDocument(const PngDocument* doc);
void ForgetLivePage(const PngPage* page);

// Null is never live; a page is not a live document, nor a document a page.
bool IsLiveDocument(const PngDocument* doc);
bool IsLivePage(const PngPage* page);
