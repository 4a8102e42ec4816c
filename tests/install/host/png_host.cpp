// A host program built outside the project's tree against an installed copy:
// it takes the driver into use through the host library's loader, reads a PNG
// image through the operations table, writes its rows as a Netpbm file, and
// writes them again as a PNG image through the driver. The same image put on
// the RAM disk reads as the same rows, and written there gives the same file,
// which shows that the driver found the RAM disk beside itself.
//
//   png_host IN.png OUT.pnm COPY.png

#include <cstdio>
#include <string>
#include <vector>

#include <qelpng/dazevud.h>
#include <qelpng/dodevovn.h>

namespace {

constexpr int32_t kModeRead = 0;
constexpr int32_t kModeCreateAnew = 0x30000;

// The answer is always false, so callers can report and give up in one return statement.
bool Fail(const char* what, int32_t code) {
  std::fprintf(stderr, "png_host: %s failed (%d)\n", what, code);
  return false;
}

// Reuses the set's tag of that number or adds a new one. A new tag belongs to the caller until the
// add succeeds, so it is freed here only when the add is refused.
int32_t PutTag(TagSet set, int32_t number, int32_t type, int32_t count, const void* values) {
  Tag tag = TagSetFind(set, number);
  if (!tag) {
    tag = TagCreate(number, type, 0);
    if (!tag) return kTagNoMemory;
    if (int32_t status = TagSetAdd(set, tag); status != 0) {
      TagFree(tag);
      return status;
    }
  }
  return TagPutData(tag, 0, type, count, values);
}

int32_t PutLong(TagSet set, int32_t number, int32_t value) { return PutTag(set, number, kTagLong, 1, &value); }

int32_t GetLong(TagSet set, int32_t number) {
  // A missing tag makes the find answer null, which the get refuses, so it reads as -1 and fails
  // ReadImage's checks.
  int32_t value = -1;
  return TagGetValue(TagSetFind(set, number), &value) == 0 ? value : -1;
}

PngDocument* NewDocument(const QelDriverOps& ops, const std::string& name, int32_t mode) {
  PngDocument* doc = nullptr;
  if (ops.New(&doc) != 0) return nullptr;
  TagSet tags = ops.DocTags(doc);
  // The name and mode go in before the document is opened; the length includes the terminator. On
  // success the caller has to free the document.
  if (PutTag(tags, kTagFileName, kTagAscii, static_cast<int32_t>(name.size() + 1), name.c_str()) != 0 ||
      PutLong(tags, kTagOpenMode, mode) != 0) {
    ops.Free(doc);
    return nullptr;
  }
  return doc;
}

struct Image {
  int32_t width = 0, height = 0, bits = 0, samples = 0, photometric = 0;
  std::vector<uint8_t> rows;
};

bool ReadImage(const QelDriverOps& ops, const std::string& name, Image* image) {
  PngDocument* doc = NewDocument(ops, name, kModeRead);
  if (!doc) return Fail("QelPngNew", 0);
  PngPage* page = nullptr;
  // Each step runs only if the one before it succeeded, so status holds the first failure.
  int32_t status = ops.DocOpen(doc);
  if (status == 0) status = ops.PageOpen(doc, &page, 1, 0);
  if (status != 0) {
    ops.Free(doc);
    return Fail("opening the image", status);
  }
  TagSet tags = ops.PageTags(page);
  image->width = GetLong(tags, kTagImageWidth);
  image->height = GetLong(tags, kTagImageLength);
  image->bits = GetLong(tags, kTagBitsPerSample);
  image->samples = GetLong(tags, kTagSamplesPerPixel);
  image->photometric = GetLong(tags, kTagPhotometric);
  bool ok = image->bits == 8 && (image->samples == 1 || image->samples == 3) && image->width > 0 && image->height > 0;
  if (!ok) std::fprintf(stderr, "png_host: only 8-bit grey and RGB images\n");
  if (ok) {
    // The cast makes the product size_t arithmetic. Rows lie end to end without padding: 640 x 480
    // in RGB takes 640 * 3 * 480 = 921600 bytes.
    image->rows.resize(static_cast<size_t>(image->width) * image->samples * image->height);
    // The answer is the number of bytes read, so a short read fails too. For a negative answer the
    // document is asked for its error, which must happen before it is freed.
    const int32_t got = ops.PageRead(page, image->rows.data(), static_cast<int32_t>(image->rows.size()));
    if (got != static_cast<int32_t>(image->rows.size())) ok = Fail("QelPngPageRead", got < 0 ? ops.Error(doc) : got);
  }
  // Reached also when the image was refused or the read failed; the page is closed before its
  // document, and the document before it is freed.
  ops.PageClose(page);
  ops.DocClose(doc);
  ops.Free(doc);
  return ok;
}

bool WriteNetpbm(const Image& image, const std::string& name) {
  std::FILE* file = std::fopen(name.c_str(), "wb");
  if (!file) return Fail("creating the Netpbm file", 0);
  // P6 is binary RGB and P5 binary grey. The maximum of 255 matches the 8-bit samples that
  // ReadImage insists on, so the rows can be written as they are.
  std::fprintf(file, "P%d\n%d %d\n255\n", image.samples == 3 ? 6 : 5, image.width, image.height);
  const bool written = std::fwrite(image.rows.data(), 1, image.rows.size(), file) == image.rows.size();
  // fclose stands first so that the file is closed even after a short write, and because buffered
  // data may fail only then.
  return std::fclose(file) == 0 && written ? true : Fail("writing the Netpbm file", 0);
}

bool WritePng(const QelDriverOps& ops, const Image& image, const std::string& name) {
  PngDocument* doc = NewDocument(ops, name, kModeCreateAnew);
  if (!doc) return Fail("QelPngNew", 0);
  int32_t status = PutLong(ops.DocTags(doc), kTagFormatCode, static_cast<int32_t>(kPngFormatCode));
  PngPage* page = nullptr;
  if (status == 0) status = ops.DocOpen(doc);
  if (status == 0) status = ops.PageOpen(doc, &page, 1, 1);
  if (status == 0) {
    TagSet tags = ops.PageTags(page);
    const int32_t values[][2] = {{kTagImageWidth, image.width},      {kTagImageLength, image.height},
                                 {kTagBitsPerSample, image.bits},     {kTagSamplesPerPixel, image.samples},
                                 {kTagPhotometric, image.photometric}};
    // The values are set before the rows are written. They go into tags the opened page already
    // has; a missing one gives a null tag, whose refusal skips the rest.
    for (const auto& value : values)
      if (status == 0) status = TagPutValue(TagSetFind(tags, value[0]), value[1]);
    if (status == 0) {
      const int32_t written = ops.PageWrite(page, image.rows.data(), static_cast<int32_t>(image.rows.size()));
      if (written < 0) status = written;
    }
    // The page is closed even after a failure, but its answer counts only when nothing failed
    // earlier, so the first error is the one reported.
    const int32_t closed = ops.PageClose(page);
    if (status == 0) status = closed;
  }
  ops.DocClose(doc);
  ops.Free(doc);
  return status == 0 ? true : Fail("writing the PNG image", status);
}

std::vector<uint8_t> FileBytes(const std::string& name) {
  std::vector<uint8_t> bytes;
  std::FILE* file = std::fopen(name.c_str(), "rb");
  // A file that can't be opened gives no bytes, the same as an empty one.
  if (!file) return bytes;
  uint8_t buffer[65536];
  for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;) bytes.insert(bytes.end(), buffer, buffer + got);
  std::fclose(file);
  return bytes;
}

// The image from IN put on the RAM disk reads as the rows read from the disk,
// and written to the RAM disk gives the bytes that COPY holds.
bool SameThroughTheRamDisk(const QelDriverOps& ops, const Image& fromDisk, const std::string& in,
                           const std::string& copy) {
  const std::vector<uint8_t> file = FileBytes(in);
  if (int32_t status = RamDiskPutFile("mem://in.png", file.data(), static_cast<uint32_t>(file.size())); status != 0)
    return Fail("RamDiskPutFile", status);
  Image fromMemory;
  if (!ReadImage(ops, "mem://in.png", &fromMemory)) return false;
  // Comparing the rows first separates a reading fault from a writing one.
  if (fromMemory.rows != fromDisk.rows) return Fail("reading the image from the RAM disk: other rows", 0);
  if (!WritePng(ops, fromMemory, "mem://copy.png")) return false;
  const int32_t size = RamDiskGetFile("mem://copy.png", nullptr, 0);
  if (size < 0) return Fail("RamDiskGetFile", size);
  std::vector<uint8_t> written(static_cast<size_t>(size));
  RamDiskGetFile("mem://copy.png", written.data(), static_cast<uint32_t>(written.size()));
  // COPY was written from the same rows with the same tags, so the two files must match byte for
  // byte.
  if (written != FileBytes(copy)) return Fail("writing the image to the RAM disk: another file", 0);
  RamDiskRemoveFile("mem://in.png");
  RamDiskRemoveFile("mem://copy.png");
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: png_host IN.png OUT.pnm COPY.png\n");
    return 2;
  }
  HostDriver driver = {};
  if (int32_t status = HostDriverLoad("qelpng", &driver); status != 0) {
    Fail("HostDriverLoad", status);
    return 1;
  }
  char name[128] = {};
  driver.ops.GetName(name);
  Image image;
  // The order matters: ReadImage fills the image the others use, and WritePng must have written
  // argv[3] before SameThroughTheRamDisk compares against it. The first failure stops the chain.
  const bool ok = ReadImage(driver.ops, argv[1], &image) && WriteNetpbm(image, argv[2]) &&
                  WritePng(driver.ops, image, argv[3]) && SameThroughTheRamDisk(driver.ops, image, argv[1], argv[3]);
  if (ok)
    std::printf("%s: %dx%d, %d samples of %d bits, read and written by the %s driver (interface %d), "
                "on disk and on the RAM disk\n",
                argv[1], image.width, image.height, image.samples, image.bits, name, driver.interfaceVersion);
  // The last use of the driver: its operations can't be called once it is unloaded.
  HostDriverUnload(&driver);
  return ok ? 0 : 1;
}
