// mem_round_trip IN.png OUT.png: an image to and from memory. Puts the bytes
// of IN.png on the RAM disk as "mem://in.png", reads the image there through
// the driver, writes its rows there as "mem://out.png", takes that file off
// the RAM disk into OUT.png, and reads it back through the driver to check
// that it holds the same rows. Between reading IN.png and writing OUT.png
// nothing touches the disk.

#include <qelpng/dazevud.h>
#include <qelpng/dodevovn.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

struct Image {
  int32_t width = 0, height = 0, bits = 0, samples = 0, photometric = 0;
  std::vector<uint16_t> colourMap;  // as the reading page gives it: 3 × N values
  std::vector<uint8_t> rows;
};

int Fail(const char* what, int32_t code) {
  std::fprintf(stderr, "mem_round_trip: %s (%d)\n", what, code);
  return 1;
}

std::vector<uint8_t> FileBytes(const char* name) {
  std::vector<uint8_t> bytes;
  if (std::FILE* file = std::fopen(name, "rb")) {
    uint8_t buffer[65536];
    for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
      bytes.insert(bytes.end(), buffer, buffer + got);
    std::fclose(file);
  }
  return bytes;
}

int32_t LongOf(TagSet tags, int32_t number) {
  int32_t value = 0;
  TagGetValue(TagSetFind(tags, number), &value);
  return value;
}

// A driver instance on a "mem://" name: to the driver it is a name like any.
int32_t Open(const QelDriverOps& ops, const char* name, int32_t mode, PngDocument** doc) {
  int32_t status = ops.New(doc);
  if (status != 0) return status;
  TagSet tags = ops.DocTags(*doc);
  status = TagPutData(TagSetFind(tags, kTagFileName), 0, kTagAscii, static_cast<int32_t>(std::strlen(name) + 1), name);
  if (status == 0) status = TagPutValue(TagSetFind(tags, kTagOpenMode), mode);
  if (status == 0 && (mode & 0x10000))  // a create needs the PNG format code
    status = TagPutValue(TagSetFind(tags, kTagFormatCode), static_cast<int32_t>(kPngFormatCode));
  if (status == 0) status = ops.DocOpen(*doc);
  if (status != 0) ops.Free(*doc);
  return status;
}

// The whole image in one request: a request may be of any size.
int32_t Read(const QelDriverOps& ops, const char* name, Image* image) {
  PngDocument* doc = nullptr;
  int32_t status = Open(ops, name, 0, &doc);
  if (status != 0) return status;
  PngPage* page = nullptr;
  if ((status = ops.PageOpen(doc, &page, 1, 0)) == 0) {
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
    const int64_t rowBytes = (int64_t{image->width} * image->samples * image->bits + 7) / 8;
    image->rows.resize(static_cast<size_t>(rowBytes * image->height));
    const int32_t got = ops.PageRead(page, image->rows.data(), static_cast<int32_t>(image->rows.size()));
    if (got != static_cast<int32_t>(image->rows.size())) status = got < 0 ? ops.Error(doc) : -4522;
    ops.PageClose(page);
  }
  ops.Free(doc);  // closes the document too
  return status;
}

// The rows in one call, after the tags. A palette image gets a colour map of
// 3 × 2^bits values; white-is-zero grey (photometric 0) is written as the
// palette it was read from, white, then black.
int32_t Write(const QelDriverOps& ops, const char* name, const Image& image) {
  PngDocument* doc = nullptr;
  int32_t status = Open(ops, name, 0x30000, &doc);
  if (status != 0) return status;
  PngPage* page = nullptr;
  if ((status = ops.PageOpen(doc, &page, 1, 1)) == 0) {
    TagSet tags = ops.PageTags(page);
    const bool palette = image.photometric == 3 || image.photometric == 0;
    const int32_t values[][2] = {{kTagImageWidth, image.width},   {kTagImageLength, image.height},
                                 {kTagBitsPerSample, image.bits},  {kTagSamplesPerPixel, image.samples},
                                 {kTagPhotometric, palette ? 3 : image.photometric}};
    for (const auto& value : values)
      if (status == 0) status = TagPutValue(TagSetFind(tags, value[0]), value[1]);
    if (status == 0 && palette) {
      const std::vector<uint16_t> given =
          image.photometric == 0 ? std::vector<uint16_t>{65535, 0, 65535, 0, 65535, 0} : image.colourMap;
      const size_t entries = size_t{1} << image.bits, count = given.size() / 3;
      std::vector<uint16_t> map(3 * entries, 0);
      for (size_t channel = 0; channel < 3; ++channel)
        for (size_t i = 0; i < entries && i < count; ++i) map[channel * entries + i] = given[channel * count + i];
      status = TagPutData(TagSetFind(tags, kTagColourMap), 0, kTagShort, static_cast<int32_t>(map.size()), map.data());
    }
    if (status == 0) {
      const int32_t written = ops.PageWrite(page, image.rows.data(), static_cast<int32_t>(image.rows.size()));
      if (written < 0) status = written == -1 ? ops.Error(doc) : written;
    }
    const int32_t closed = ops.PageClose(page);
    if (status == 0) status = closed;
  }
  ops.Free(doc);
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: mem_round_trip IN.png OUT.png\n");
    return 2;
  }
  HostDriver driver = {};
  if (int32_t status = HostDriverLoad("qelpng", &driver); status != 0) return Fail("cannot load the driver", status);
  const QelDriverOps& ops = driver.ops;

  // IN.png onto the RAM disk. The driver loads the RAM disk from its own
  // folder; this program links it, and both share its files.
  const std::vector<uint8_t> in = FileBytes(argv[1]);
  if (in.empty()) return Fail("cannot read IN.png", 0);
  int32_t status = RamDiskPutFile("mem://in.png", in.data(), static_cast<uint32_t>(in.size()));
  if (status != 0) return Fail("RamDiskPutFile", status);

  Image image, again;
  if ((status = Read(ops, "mem://in.png", &image)) != 0) return Fail("cannot read mem://in.png", status);
  if ((status = Write(ops, "mem://out.png", image)) != 0) return Fail("cannot write mem://out.png", status);
  if ((status = Read(ops, "mem://out.png", &again)) != 0) return Fail("cannot read mem://out.png", status);
  if (again.rows != image.rows) return Fail("mem://out.png holds other rows", 0);

  // The written file off the RAM disk: its size first, then its bytes.
  const int32_t size = RamDiskGetFile("mem://out.png", nullptr, 0);
  if (size < 0) return Fail("RamDiskGetFile", size);
  std::vector<uint8_t> out(static_cast<size_t>(size));
  RamDiskGetFile("mem://out.png", out.data(), static_cast<uint32_t>(out.size()));
  std::FILE* file = std::fopen(argv[2], "wb");
  const bool saved = file && std::fwrite(out.data(), 1, out.size(), file) == out.size();
  if (file && std::fclose(file) != 0) return Fail("cannot write OUT.png", 0);
  if (!saved) return Fail("cannot write OUT.png", 0);
  RamDiskRemoveFile("mem://in.png");
  RamDiskRemoveFile("mem://out.png");

  std::printf("%s -> mem://in.png -> mem://out.png -> %s: %dx%d, %d bytes, the same rows\n", argv[1], argv[2],
              image.width, image.height, size);
  HostDriverUnload(&driver);
  return 0;
}
