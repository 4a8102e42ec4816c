// png_copy IN.png OUT.png: reads a PNG image through the driver and writes it
// again through the driver, with its size, samples, colour map and
// resolution. A host of the driver in full: it loads the driver, reads the
// image's tags and rows, fills a writing page's tags and hands it the rows.

#include <qelpng/dodevovn.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// What the driver tells of an image, and its rows.
struct Image {
  int32_t width = 0, height = 0, bits = 0, samples = 0, photometric = 0;
  std::vector<uint16_t> colourMap;  // 3 × N values: all reds, all greens, all blues
  bool hasResolution = false;
  uint32_t xResolution[2] = {}, yResolution[2] = {};  // pixels per inch, as numerator and denominator
  int32_t rowBytes = 0;
  std::vector<uint8_t> rows;
};

int Fail(const char* file, const char* what, int32_t code) {
  std::fprintf(stderr, "png_copy: %s: %s (%d)\n", file, what, code);
  return 1;
}

int32_t LongOf(TagSet tags, int32_t number) {
  int32_t value = 0;
  TagGetValue(TagSetFind(tags, number), &value);
  return value;
}

// A new instance whose document tags name the file and the open mode. The
// instance's set holds tags 4104, 2314 and 2311 from the start: they are
// found and given values, never added again.
int32_t NewDocument(const QelDriverOps& ops, const char* name, int32_t mode, PngDocument** doc) {
  int32_t status = ops.New(doc);
  if (status != 0) return status;
  TagSet tags = ops.DocTags(*doc);
  status = TagPutData(TagSetFind(tags, kTagFileName), 0, kTagAscii, static_cast<int32_t>(std::strlen(name) + 1), name);
  if (status == 0) status = TagPutValue(TagSetFind(tags, kTagOpenMode), mode);
  if (status != 0) ops.Free(*doc);
  return status;
}

int ReadPng(const QelDriverOps& ops, const char* name, Image* image) {
  PngDocument* doc = nullptr;
  int32_t status = NewDocument(ops, name, 0, &doc);  // mode 0: an existing file, for reading
  if (status != 0) return Fail(name, "cannot make a driver instance", status);
  PngPage* page = nullptr;
  status = ops.DocOpen(doc);
  if (status == 0) status = ops.PageOpen(doc, &page, 1, 0);  // page 1, flags 0: reading
  if (status != 0) {
    ops.Free(doc);
    return Fail(name, "cannot open the image", status);
  }

  // The page's tags describe the image.
  TagSet tags = ops.PageTags(page);
  image->width = LongOf(tags, kTagImageWidth);
  image->height = LongOf(tags, kTagImageLength);
  image->bits = LongOf(tags, kTagBitsPerSample);
  image->samples = LongOf(tags, kTagSamplesPerPixel);
  image->photometric = LongOf(tags, kTagPhotometric);
  if (Tag map = TagSetFind(tags, kTagColourMap)) {
    image->colourMap.resize(static_cast<size_t>(TagGetCount(map)));
    TagGetData(map, 0, kTagShort, TagGetCount(map), image->colourMap.data());
  }
  Tag x = TagSetFind(tags, kTagXResolution), y = TagSetFind(tags, kTagYResolution);
  image->hasResolution = x && y && TagGetData(x, 0, kTagRational, 1, image->xResolution) == 0 &&
                         TagGetData(y, 0, kTagRational, 1, image->yResolution) == 0;

  // The rows, top to bottom, each packed to whole bytes, one request a row.
  image->rowBytes = static_cast<int32_t>((int64_t{image->width} * image->samples * image->bits + 7) / 8);
  image->rows.resize(static_cast<size_t>(image->rowBytes) * static_cast<size_t>(image->height));
  int32_t failure = 0;
  for (int32_t row = 0; row < image->height; ++row) {
    const int32_t got = ops.PageRead(page, &image->rows[static_cast<size_t>(row) * image->rowBytes], image->rowBytes);
    if (got != image->rowBytes) {
      // -1: the code is the instance's last error. A short count: the image
      // data ended before the last row.
      failure = got < 0 ? ops.Error(doc) : -4522;
      break;
    }
  }
  ops.PageClose(page);
  ops.DocClose(doc);
  ops.Free(doc);
  return failure != 0 ? Fail(name, "cannot read the rows", failure) : 0;
}

// The colour map a writing page takes: 3 × 2^bits values, each channel's
// entries padded with black where the image's palette is shorter.
std::vector<uint16_t> WritingColourMap(const Image& image) {
  const size_t entries = size_t{1} << image.bits, given = image.colourMap.size() / 3;
  std::vector<uint16_t> map(3 * entries, 0);
  for (size_t channel = 0; channel < 3; ++channel)
    for (size_t i = 0; i < entries && i < given; ++i) map[channel * entries + i] = image.colourMap[channel * given + i];
  return map;
}

int32_t FillWritingTags(TagSet tags, const Image& image) {
  int32_t photometric = image.photometric;
  std::vector<uint16_t> map;
  if (photometric == 3) {
    map = WritingColourMap(image);
  } else if (photometric == 0) {
    // White is zero: a 1-bit image whose palette is white, then black. It is
    // written as that palette again.
    photometric = 3;
    map = {65535, 0, 65535, 0, 65535, 0};
  }
  const int32_t values[][2] = {{kTagImageWidth, image.width},      {kTagImageLength, image.height},
                               {kTagBitsPerSample, image.bits},     {kTagSamplesPerPixel, image.samples},
                               {kTagPhotometric, photometric}};
  int32_t status = 0;
  for (const auto& value : values)
    if (status == 0) status = TagPutValue(TagSetFind(tags, value[0]), value[1]);
  if (status == 0 && !map.empty())
    status = TagPutData(TagSetFind(tags, kTagColourMap), 0, kTagShort, static_cast<int32_t>(map.size()), map.data());
  if (status == 0 && image.hasResolution) {
    status = TagPutData(TagSetFind(tags, kTagXResolution), 0, kTagRational, 1, image.xResolution);
    if (status == 0) status = TagPutData(TagSetFind(tags, kTagYResolution), 0, kTagRational, 1, image.yResolution);
  }
  return status;
}

int WritePng(const QelDriverOps& ops, const char* name, const Image& image) {
  PngDocument* doc = nullptr;
  // Mode 0x30000: create the file, replacing one that exists, never opening
  // it; a create needs the PNG format code in tag 2311.
  int32_t status = NewDocument(ops, name, 0x30000, &doc);
  if (status != 0) return Fail(name, "cannot make a driver instance", status);
  status = TagPutValue(TagSetFind(ops.DocTags(doc), kTagFormatCode), static_cast<int32_t>(kPngFormatCode));
  PngPage* page = nullptr;
  if (status == 0) status = ops.DocOpen(doc);
  if (status == 0) status = ops.PageOpen(doc, &page, 1, 1);  // page 1, flags 1: writing
  if (status != 0) {
    ops.Free(doc);
    return Fail(name, "cannot create the image", status);
  }

  // The writing page's set holds the tags to fill; the first write reads
  // them and writes the file's header. Then the rows, one call a row.
  status = FillWritingTags(ops.PageTags(page), image);
  for (int32_t row = 0; row < image.height && status == 0; ++row) {
    const int32_t written = ops.PageWrite(page, &image.rows[static_cast<size_t>(row) * image.rowBytes], image.rowBytes);
    // -1: the code is the instance's last error; the header's failures
    // answer their code itself.
    if (written < 0) status = written == -1 ? ops.Error(doc) : written;
  }
  // Closing the page finishes the file: the last compressed data and IEND.
  const int32_t closed = ops.PageClose(page);
  if (status == 0) status = closed;
  ops.DocClose(doc);
  ops.Free(doc);
  return status != 0 ? Fail(name, "cannot write the image", status) : 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: png_copy IN.png OUT.png\n");
    return 2;
  }
  // The driver library beside the host library, and its 23 operations.
  HostDriver driver = {};
  if (int32_t status = HostDriverLoad("qelpng", &driver); status != 0)
    return Fail("qelpng", "cannot load the driver", status);
  Image image;
  int failed = ReadPng(driver.ops, argv[1], &image);
  if (!failed) failed = WritePng(driver.ops, argv[2], image);
  if (!failed)
    std::printf("%s -> %s: %dx%d, %d samples of %d bits\n", argv[1], argv[2], image.width, image.height, image.samples,
                image.bits);
  HostDriverUnload(&driver);
  return failed;
}
