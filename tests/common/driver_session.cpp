#include "tests/common/driver_session.h"

#include "driver/qelpng_options.h"

#include <algorithm>

namespace testing_support {

namespace {
constexpr int32_t kDataUsedUp = -4522;
}

void PutName(TagSet tags, const std::string& name) {
  Tag tag = TagSetFind(tags, kTagFileName);
  if (!tag) {
    tag = TagCreate(kTagFileName, kTagAscii, 0);
    TagSetAdd(tags, tag);
  }
  TagPutData(tag, 0, kTagAscii, static_cast<int32_t>(name.size() + 1), name.c_str());
}

void PutLong(TagSet tags, int32_t number, int32_t value) {
  Tag tag = TagSetFind(tags, number);
  if (!tag) {
    tag = TagCreate(number, kTagLong, 0);
    TagSetAdd(tags, tag);
  }
  TagPutValue(tag, value);
}

int32_t LongOf(TagSet tags, int32_t number) {
  int32_t value = -1;
  Tag tag = TagSetFind(tags, number);
  if (!tag || TagGetValue(tag, &value) != 0) return -1;
  return value;
}

PngDocument* NewInstance(const QelDriverOps& ops, const std::string& name, int32_t mode, const IOFns* io) {
  PngDocument* doc = nullptr;
  if (ops.New(&doc) != 0) return nullptr;
  TagSet tags = ops.DocTags(doc);
  PutName(tags, name);
  PutLong(tags, kTagOpenMode, mode);
  if (io) ops.SetIOFns(doc, io);
  return doc;
}

OpenedImage OpenForReading(const QelDriverOps& ops, const std::string& name, const IOFns* io) {
  return OpenForReadingWithOptions(ops, name, 0, io);
}

OpenedImage OpenForReadingWithOptions(const QelDriverOps& ops, const std::string& name, uint32_t options,
                                      const IOFns* io) {
  OpenedImage opened;
  opened.doc = NewInstance(ops, name, kModeReadWrite, io);
  if (!opened.doc) return opened;
  if (options != 0) PutLong(ops.DocTags(opened.doc), kQelPngTagOptions, static_cast<int32_t>(options));
  opened.docStatus = ops.DocOpen(opened.doc);
  if (opened.docStatus == 0) opened.pageStatus = ops.PageOpen(opened.doc, &opened.page, 1, 0);
  return opened;
}

ReadBack ReadAll(const QelDriverOps& ops, PngDocument* doc, PngPage* page, int32_t piece) {
  ReadBack back;
  std::vector<uint8_t> buffer(static_cast<size_t>(piece));
  for (;;) {
    const int32_t answer = ops.PageRead(page, buffer.data(), piece);
    ++back.requests;
    if (answer < 0) {
      // Data used up after a full request is the ordinary end of an image
      // whose size is a multiple of the piece.
      const int32_t code = ops.Error(doc);
      back.failure = code == kDataUsedUp ? 0 : code;
      back.usedUp = code == kDataUsedUp;
      return back;
    }
    back.bytes.insert(back.bytes.end(), buffer.begin(), buffer.begin() + answer);
    if (answer < piece) return back;
  }
}

int32_t RowBytesOf(const ImageLayout& layout) {
  return static_cast<int32_t>((int64_t{layout.bitsPerSample} * layout.width * layout.samplesPerPixel + 7) / 8);
}

int32_t PutImageTags(TagSet tags, const ImageLayout& layout) {
  int32_t status = 0;
  auto put = [&](int32_t number, int32_t value) {
    if (status == 0) status = TagPutValue(TagSetFind(tags, number), value);
  };
  put(kTagImageWidth, layout.width);
  put(kTagImageLength, layout.height);
  put(kTagBitsPerSample, layout.bitsPerSample);
  put(kTagSamplesPerPixel, layout.samplesPerPixel);
  put(kTagPhotometric, layout.photometric);
  if (status == 0 && !layout.colourMap.empty())
    status = TagPutData(TagSetFind(tags, kTagColourMap), 0, kTagShort, static_cast<int32_t>(layout.colourMap.size()),
                        layout.colourMap.data());
  if (status == 0 && layout.hasResolution) {
    status = TagPutData(TagSetFind(tags, kTagXResolution), 0, kTagRational, 1, layout.xResolution);
    if (status == 0) status = TagPutData(TagSetFind(tags, kTagYResolution), 0, kTagRational, 1, layout.yResolution);
  }
  if (status == 0 && !layout.extraSamples.empty()) {
    Tag extra = TagSetFind(tags, kTagExtraSamples);
    if (!extra) {
      extra = TagCreate(kTagExtraSamples, kTagShort, 0);
      status = TagSetAdd(tags, extra);
    }
    if (status == 0)
      status = TagPutData(extra, 0, kTagShort, static_cast<int32_t>(layout.extraSamples.size()), layout.extraSamples.data());
  }
  return status;
}

WriteOutcome WriteImage(const QelDriverOps& ops, const std::string& name, const ImageLayout& layout,
                        const std::vector<uint8_t>& rows, int32_t piece, const IOFns* io, const WriteOptions& options) {
  WriteOutcome outcome;
  outcome.doc = NewInstance(ops, name, kModeCreateAnew, io);
  if (!outcome.doc) return outcome;
  TagSet docTags = ops.DocTags(outcome.doc);
  PutLong(docTags, kTagFormatCode, static_cast<int32_t>(kPngFormatCode));
  if (options.bits >= 0) PutLong(docTags, kQelPngTagOptions, options.bits);
  if (options.filter >= 0) PutLong(docTags, kQelPngTagWriteFilter, options.filter);
  if (options.level >= 0) PutLong(docTags, kQelPngTagWriteLevel, options.level);
  if ((outcome.docStatus = ops.DocOpen(outcome.doc)) != 0) return outcome;
  PngPage* page = nullptr;
  if ((outcome.pageStatus = ops.PageOpen(outcome.doc, &page, 1, 1)) != 0) return outcome;
  outcome.tagStatus = PutImageTags(ops.PageTags(page), layout);
  for (size_t at = 0; at < rows.size() || at == 0; at += static_cast<size_t>(piece)) {
    const int32_t n = static_cast<int32_t>(std::min<size_t>(static_cast<size_t>(piece), rows.size() - at));
    const int32_t answer = ops.PageWrite(page, rows.data() + at, n);
    if (answer < 0) {
      outcome.writeFailure = answer;
      break;
    }
    outcome.compressedBytes += answer;
    if (rows.empty()) break;
  }
  outcome.closeStatus = ops.PageClose(page);
  return outcome;
}

}  // namespace testing_support
