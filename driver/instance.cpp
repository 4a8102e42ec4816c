// Making, freeing and configuring driver instances.

#include <cstring>

#include "driver/lifecycle.h"
#include "driver/live_objects.h"
#include "driver/qelpng.h"
#include "io/stream_functions.h"
#include "png/png_document.h"
#include "support/error_codes.h"
#include "support/memory_blocks.h"
#include "support/refused_tag.h"

namespace {

// Adds a new tag to the set, with a value when it is an integer tag. On
// failure the tag does not survive; the caller frees the set.
int32_t AddTag(TagSet set, int32_t number, int32_t type, bool hasValue, int32_t value) {
  Tag tag = TagCreate(number, type, 0);
  if (!tag) return kQelNoMemory;
  int32_t status = TagSetAdd(set, tag);
  if (status != 0) {
    ReleaseRefusedTag(tag);
    return status;
  }
  return hasValue ? TagPutValue(tag, value) : 0;
}

}  // namespace

extern "C" {

// Operations given a null record, or an instance or page that is not live
// (null, released already, or never one of the driver's), answer -4501 and
// touch nothing: there is no instance to record the failure on.

int32_t QEL_API QelPngNew(PngDocument** out) {
  if (!out) return kQelBadArgument;
  TagSet set = nullptr;
  int32_t status = TagSetCreate(&set);
  if (status != 0) return status;
  // The file name, the open mode (2: read and write, shared) and the format
  // code, which a create must be able to carry.
  if ((status = AddTag(set, kTagFileName, kTagAscii, false, 0)) != 0 ||
      (status = AddTag(set, kTagOpenMode, kTagLong, true, 2)) != 0 ||
      (status = AddTag(set, kTagFormatCode, kTagLong, true, 0)) != 0 || (status = QelPngNew2(out, set)) != 0) {
    TagSetFree(set);
    return status;
  }
  (*out)->ownsTags = 1;
  return 0;
}

int32_t QEL_API QelPngNew2(PngDocument** out, TagSet tags) {
  if (!out) return kQelBadArgument;
  auto* doc = static_cast<PngDocument*>(RecordAlloc(sizeof(PngDocument)));
  if (!doc) return kQelNoMemory;
  doc->stream = -1;
  doc->pageList.next = doc->pageList.prev = &doc->pageList;
  doc->writingPages.next = doc->writingPages.prev = &doc->writingPages;
  doc->tags = tags;
  doc->formatTag = TagSetFind(tags, kTagFormatCode);
  doc->detachedPages.next = doc->detachedPages.prev = &doc->detachedPages;
  DefaultIOFns(&doc->io);
  if (!RecordLiveDocument(doc)) {
    RecordFree(doc);
    return kQelNoMemory;
  }
  *out = doc;
  return 0;
}

int32_t QEL_API QelPngFree(PngDocument* doc) {
  if (!doc) return 0;  // as free does
  if (!IsLiveDocument(doc)) return kQelBadArgument;
  CloseDocument(doc);
  // A writing page the host never closed is released unfinished: its image
  // was not given whole. So are the pages of files the instance closed by
  // opening another.
  while (doc->writingPages.next != &doc->writingPages) ReleasePage(WritingPageOfLink(doc->writingPages.next));
  while (doc->detachedPages.next != &doc->detachedPages) ReleasePage(PageOfLink(doc->detachedPages.next));
  if (doc->tags && doc->ownsTags) TagSetFree(doc->tags);
  ForgetLiveDocument(doc);
  RecordFree(doc);
  return 0;
}

int32_t QEL_API QelPngError(PngDocument* doc) { return IsLiveDocument(doc) ? doc->lastError : kQelBadArgument; }

int32_t QEL_API QelPngSetIOFns(PngDocument* doc, const IOFns* fns) {
  if (!fns || !IsLiveDocument(doc)) return kQelBadArgument;
  std::memcpy(&doc->io, fns, sizeof doc->io);
  return 0;
}

int32_t QEL_API QelPngGetIOFns(PngDocument* doc, IOFns* fns) {
  if (!fns || !IsLiveDocument(doc)) return kQelBadArgument;
  std::memcpy(fns, &doc->io, sizeof doc->io);
  return 0;
}

}  // extern "C"
