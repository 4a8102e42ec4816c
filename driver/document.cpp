// Documents: the file behind an instance, and the host's questions about its
// one page.

#include <cstring>

#include "driver/lifecycle.h"
#include "driver/live_objects.h"
#include "driver/qelpng.h"
#include "png/chunk_io.h"
#include "png/png_page.h"
#include "png/signature.h"
#include "support/error_codes.h"

namespace {

constexpr int32_t kModeCreate = 0x10000;    // create the file when it cannot be opened
constexpr int32_t kModeNeverOpen = 0x20000; // do not try to open an existing file
constexpr int32_t kFileNameCount = 261;     // bytes asked of tag 4104, the NUL included
constexpr size_t kFileNameBufferSize = 264;

// A caller's set may lack a tag; its value then counts as 0.
int32_t ValueOr0(TagSet tags, int32_t number) {
  int32_t value = 0;
  Tag tag = TagSetFind(tags, number);
  if (tag) TagGetValue(tag, &value);
  return value;
}

int32_t Record(PngDocument* doc, int32_t code) {
  doc->lastError = code;
  return code;
}

// An existing file: its signature is checked and its size noted.
int32_t OpenedExisting(PngDocument* doc) {
  doc->created = 0;
  int32_t status = CheckSignature(doc);
  if (status != 0) {
    CloseDocument(doc);
    return Record(doc, status);
  }
  if (doc->formatTag) TagPutValue(doc->formatTag, static_cast<int32_t>(kPngFormatCode));
  // The size bounds every later read: a seek that cannot tell it, or cannot
  // go back, leaves nothing to read by.
  const int32_t position = doc->streamPos;
  doc->fileSize = DocSeek(doc, 0, 2);
  if (doc->fileSize < 0 || DocSeek(doc, position, 0) != position) {
    CloseDocument(doc);
    doc->fileSize = 0;
    return Record(doc, kQelSeekMissed);
  }
  return 0;
}

}  // namespace

int32_t CloseDocument(PngDocument* doc) {
  // Closing a page takes it out of the list: newest first.
  while (!PageListEmpty(doc)) ClosePage(PageOfLink(doc->pageList.next));
  if (doc->stream >= 0) {
    if (doc->io.close) doc->io.close(doc->stream);
    doc->stream = -1;
  }
  return 0;
}

int32_t PageCount(const PngDocument* doc) { return doc->created && !doc->imageWritten ? 0 : 1; }

extern "C" {

int32_t QEL_API QelPngDocOpen(PngDocument* doc) {
  if (!IsLiveDocument(doc)) return kQelBadArgument;
  Tag refuse = TagSetFind(doc->tags, kTagRefuse);
  int32_t refused = 0;
  if (refuse && TagGetValue(refuse, &refused) == 0 && refused != 0) return kQelNotPng;
  // A host that opens another file without closing the last one would lose
  // its stream and leave its pages on the wrong file: the stream is closed,
  // and the pages the host holds stay its own to close, answering failures.
  DetachPages(doc);
  CloseDocument(doc);

  // The buffer is terminated here whatever the tag library leaves in it. A
  // name the tag library cannot give whole (longer than the buffer, or not a
  // text) is refused: a cut name would open or create another file.
  char name[kFileNameBufferSize];
  std::memset(name, 0, sizeof name);
  Tag nameTag = TagSetFind(doc->tags, kTagFileName);
  if (nameTag && TagGetData(nameTag, 0, kTagAscii, kFileNameCount, name) != 0) {
    doc->stream = kQelOpenFailed;
    return Record(doc, kQelOpenFailed);
  }
  name[kFileNameCount] = 0;
  const int32_t mode = ValueOr0(doc->tags, kTagOpenMode);
  const int32_t argB = ValueOr0(doc->tags, kTagStreamArgB);
  const int32_t argBase = ValueOr0(doc->tags, kTagStreamArgBase);
  // Without a tag 2311 of its own the document has no format code to read or
  // set, and so cannot ask for a PNG file to be created.
  int32_t format = 0;
  if (doc->formatTag) TagGetValue(doc->formatTag, &format);

  // A host's record may leave out functions: one the open needs fails it.
  if (mode & kModeNeverOpen)
    doc->stream = kQelOpenFailed;
  else
    doc->stream = doc->io.open ? doc->io.open(name, 0, argB, argBase, mode & ~(kModeCreate | kModeNeverOpen))
                               : kStreamNoFunction;
  if (doc->stream >= 0) return OpenedExisting(doc);

  if (!(mode & kModeCreate)) return Record(doc, doc->stream);
  if (!doc->formatTag || format != static_cast<int32_t>(kPngFormatCode)) return Record(doc, kQelNotPng);
  doc->stream = doc->io.create ? doc->io.create(name, 0, argB, argBase, 0) : kStreamNoFunction;
  if (doc->stream < 0) return Record(doc, doc->stream);
  doc->created = 1;
  doc->imageWritten = 0;
  // A new file is empty, whatever an earlier file of the instance left here.
  doc->streamPos = 0;
  doc->fileSize = 0;
  return 0;
}

int32_t QEL_API QelPngDocClose(PngDocument* doc) {
  return IsLiveDocument(doc) ? CloseDocument(doc) : kQelBadArgument;
}

TagSet QEL_API QelPngDocTags(PngDocument* doc) { return IsLiveDocument(doc) ? doc->tags : nullptr; }

int32_t QEL_API QelPngDocPageCount(PngDocument* doc) {
  return IsLiveDocument(doc) ? PageCount(doc) : kQelBadArgument;
}

int32_t QEL_API QelPngDocPageCheck(PngDocument* doc, int32_t, int32_t* result) {
  if (!IsLiveDocument(doc)) return kQelBadArgument;
  if (result) *result = 1;
  return PageCount(doc);
}

// A PNG file holds one image: there is nothing to move or delete.
int32_t QEL_API QelPngDocPageMove(PngDocument* doc, int32_t, int32_t, int32_t) {
  return IsLiveDocument(doc) ? 0 : kQelBadArgument;
}
int32_t QEL_API QelPngDocPageDelete(PngDocument* doc, int32_t, int32_t) {
  return IsLiveDocument(doc) ? 0 : kQelBadArgument;
}

}  // extern "C"
