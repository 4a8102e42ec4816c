// The driver instance: one open stream, the document's tag set, the
// instance's own stream functions, the reading pages and the image header.
#pragma once

#include <cstdint>

#include "support/host_tags.h"
#include "support/io_fns.h"

// Links of the circular list of reading pages. The list's head sits in the
// document; a page begins with its own links.
struct PageLink {
  PageLink* next;
  PageLink* prev;
};

struct PngDocument {
  int32_t stream;         // handle of the open stream; negative when none is open
  int32_t streamPos;      // position as the driver tracks it; -1 after a failed write
  int32_t fileSize;       // end of the file as far as the driver knows
  uint32_t dataStart;     // offset of the first IDAT chunk's data
  uint32_t headerWritten; // the writer has emitted the signature and the header chunks
  int32_t lastError;      // answered by QelPngError
  PageLink pageList;      // pages open for reading, newest first
  TagSet tags;
  Tag formatTag;          // tag 2311 of tags, or null
  uint32_t ownsTags;      // the instance made tags and frees it
  uint32_t created;       // the open created a new file
  uint32_t imageWritten;  // a writing page of a created file was closed successfully
  IOFns io;
  uint32_t width;
  uint32_t height;
  uint8_t bitDepth;
  uint8_t colourType;
  uint32_t whiteIsZero;   // the two-entry palette read last was white, then black
  // Pages open for writing, which QelPngDocClose leaves to the host; the
  // instance releases any the host left open when it is freed.
  PageLink writingPages;
  // Pages the host still holds from a file the instance has since closed by
  // opening another: they answer failures until the host closes them.
  PageLink detachedPages;
};

inline bool PageListEmpty(const PngDocument* doc) { return doc->pageList.next == &doc->pageList; }
