// png_info [--options BITS] IN.png: opens a PNG image for reading, prints
// every tag of its page with its values, and reads its rows. BITS are driver
// options for tag 65000 (qelpng_options.h), such as 1 to read without the
// integrity checks; a bit the driver does not know makes it refuse the page.

#include <qelpng/dodevovn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

int Fail(const char* file, const char* what, int32_t code) {
  std::fprintf(stderr, "png_info: %s: %s (%d)\n", file, what, code);
  return 1;
}

// Asks for driver options: a LONG tag of the driver's own in the document's
// set, read at every QelPngPageOpen. The set owns the tag once it is added.
int32_t AskForOptions(TagSet documentTags, int32_t bits) {
  Tag options = TagSetFind(documentTags, kQelPngTagOptions);
  if (!options) {
    options = TagCreate(kQelPngTagOptions, kTagLong, 0);
    if (!options) return -4500;
    if (int32_t status = TagSetAdd(documentTags, options); status != 0) {
      TagFree(options);  // a refused tag stays its maker's
      return status;
    }
  }
  return TagPutValue(options, bits);
}

// Every tag of a set, walked in order, with its values.
void PrintTags(TagSet tags) {
  static const char* const kTypeNames[] = {"", "", "ASCII", "SHORT", "LONG", "RATIONAL"};
  for (int32_t i = 0; i < TagSetSize(tags); ++i) {
    Tag tag = TagSetAt(tags, i);
    const int32_t type = TagGetType(tag), count = TagGetCount(tag);
    std::printf("%5d %-8s %4d:", TagGetNumber(tag), type >= 2 && type <= 5 ? kTypeNames[type] : "?", count);
    if (type == kTagAscii) {
      std::vector<char> text(static_cast<size_t>(count) + 1);
      TagGetData(tag, 0, kTagAscii, count + 1, text.data());
      std::printf(" \"%s\"", text.data());
    } else if (type == kTagRational) {
      for (int32_t k = 0; k < count && k < 8; ++k) {
        uint32_t fraction[2];
        if (TagGetData(tag, k, kTagRational, 1, fraction) == 0) std::printf(" %u/%u", fraction[0], fraction[1]);
      }
    } else {
      for (int32_t k = 0; k < count && k < 8; ++k) {
        int32_t value = 0;  // SHORT values read as LONG
        if (TagGetData(tag, k, kTagLong, 1, &value) == 0) std::printf(" %d", value);
      }
    }
    std::printf("%s\n", count > 8 && type != kTagAscii ? " ..." : "");
  }
}

}  // namespace

int main(int argc, char** argv) {
  int32_t options = -1;
  int first = 1;
  if (argc == 4 && std::strcmp(argv[1], "--options") == 0) {
    options = static_cast<int32_t>(std::strtol(argv[2], nullptr, 0));
    first = 3;
  }
  if (argc != first + 1) {
    std::fprintf(stderr, "usage: png_info [--options BITS] IN.png\n");
    return 2;
  }
  const char* name = argv[first];
  HostDriver driver = {};
  if (int32_t status = HostDriverLoad("qelpng", &driver); status != 0)
    return Fail("qelpng", "cannot load the driver", status);
  const QelDriverOps& ops = driver.ops;

  PngDocument* doc = nullptr;
  int32_t status = ops.New(&doc);
  if (status != 0) return Fail(name, "cannot make a driver instance", status);
  TagSet documentTags = ops.DocTags(doc);
  status = TagPutData(TagSetFind(documentTags, kTagFileName), 0, kTagAscii, static_cast<int32_t>(std::strlen(name) + 1),
                      name);
  if (status == 0 && options >= 0) status = AskForOptions(documentTags, options);
  PngPage* page = nullptr;
  if (status == 0) status = ops.DocOpen(doc);
  if (status == 0) status = ops.PageOpen(doc, &page, 1, 0);
  if (status != 0) {
    ops.Free(doc);
    HostDriverUnload(&driver);
    return Fail(name, "cannot open the image", status);
  }

  TagSet tags = ops.PageTags(page);
  PrintTags(tags);
  int32_t width = 0, height = 0, samples = 0, bits = 0;
  TagGetValue(TagSetFind(tags, kTagImageWidth), &width);
  TagGetValue(TagSetFind(tags, kTagImageLength), &height);
  TagGetValue(TagSetFind(tags, kTagSamplesPerPixel), &samples);
  TagGetValue(TagSetFind(tags, kTagBitsPerSample), &bits);
  const int64_t expected = (int64_t{width} * samples * bits + 7) / 8 * height;

  // The whole image in requests of 64 KiB, whatever its rows. The data ends
  // with a short count (0 too), or a request answers -1 with -4522, the data
  // used up; whether it held the whole image, only the count tells.
  std::vector<uint8_t> buffer(65536);
  int64_t total = 0;
  int32_t got;
  while ((got = ops.PageRead(page, buffer.data(), static_cast<int32_t>(buffer.size()))) == 65536) total += got;
  if (got > 0) total += got;
  const int32_t failure = got < 0 && ops.Error(doc) != -4522 ? ops.Error(doc) : 0;
  std::printf("rows: %lld of %lld bytes\n", static_cast<long long>(total), static_cast<long long>(expected));
  ops.Free(doc);  // closes the page and the document
  HostDriverUnload(&driver);
  if (failure != 0) return Fail(name, "cannot read the rows", failure);
  return total == expected ? 0 : Fail(name, "the image data ends early", -4522);
}
