// Encoding the pixels of the Kodak photographs: the driver's QelPngPageWrite,
// loaded as a host loads it, against libpng writing with filter None and zlib
// level 6, both into memory, in the same run on the same pixels. Prints each
// one's throughput in megabytes of pixels per second, their ratio and the
// sizes of the files.
//
//   png_encode_bench [kodak folder] [rounds]

#include <png.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "bench/driver_bench.h"
#include "bench/memory_streams.h"

namespace {

using bench::Photograph;

// Finds the tag first, so a number the set already holds is updated, not duplicated. QelPngNew has
// already added the open mode and format code, so here both calls just replace values.
void PutLong(TagSet tags, int32_t number, int32_t value) {
  Tag tag = TagSetFind(tags, number);
  if (!tag) {
    tag = TagCreate(number, kTagLong, 0);
    TagSetAdd(tags, tag);
  }
  TagPutValue(tag, value);
}

// The photograph through the driver, one row per call; the file's size.
size_t EncodeWithDriver(const QelDriverOps& ops, const Photograph& photo) {
  // One static record serves every document, because QelPngSetIOFns copies it into the instance.
  static const IOFns fns = bench::MemoryFns();
  PngDocument* doc = nullptr;
  if (ops.New(&doc) != 0) return 0;
  ops.SetIOFns(doc, &fns);
  TagSet tags = ops.DocTags(doc);
  // The count of 6 is the five letters and the NUL.
  TagPutData(TagSetFind(tags, kTagFileName), 0, kTagAscii, 6, "kodak");
  // 0x30000 joins the create and never-open modes: QelPngDocOpen skips opening an existing file
  // and goes straight to create, which it refuses unless the format code set next is the PNG one.
  PutLong(tags, kTagOpenMode, 0x30000);
  PutLong(tags, kTagFormatCode, static_cast<int32_t>(kPngFormatCode));
  PngPage* page = nullptr;
  // The last argument is the open flags: any of the low three bits makes this a writing page.
  bool ok = ops.DocOpen(doc) == 0 && ops.PageOpen(doc, &page, 1, 1) == 0;
  if (ok) {
    TagSet pageTags = ops.PageTags(page);
    TagPutValue(TagSetFind(pageTags, kTagImageWidth), static_cast<int32_t>(photo.width));
    TagPutValue(TagSetFind(pageTags, kTagImageLength), static_cast<int32_t>(photo.height));
    TagPutValue(TagSetFind(pageTags, kTagBitsPerSample), 8);
    TagPutValue(TagSetFind(pageTags, kTagSamplesPerPixel), 3);
    // Together these values describe 24-bit colour: three samples of 8 bits, photometric 2 for
    // RGB.
    TagPutValue(TagSetFind(pageTags, kTagPhotometric), 2);
    const int32_t rowBytes = static_cast<int32_t>(photo.width * 3);
    for (uint32_t y = 0; ok && y < photo.height; ++y) ok = ops.PageWrite(page, photo.pixels.data() + y * rowBytes, rowBytes) >= 0;
    // The close stands before && so that it runs even after a failed row: it finishes the image
    // and releases the page.
    ok = ops.PageClose(page) == 0 && ok;
  }
  ops.Free(doc);
  // The size is read after the document is closed and freed; 0 reports a failure.
  return ok ? bench::Streams().sink.size() : 0;
}

void AppendToVector(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

size_t EncodeWithLibpng(const Photograph& photo, std::vector<uint8_t>& out) {
  out.clear();
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports errors by jumping back here, so any failing call below ends with both structs
  // destroyed and a size of 0.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return 0;
  }
  png_set_write_fn(png, &out, AppendToVector, nullptr);
  png_set_IHDR(png, info, photo.width, photo.height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // With None, libpng spends no time choosing a filter for each row.
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  png_set_compression_level(png, 6);
  png_write_info(png, info);
  for (uint32_t y = 0; y < photo.height; ++y) png_write_row(png, photo.pixels.data() + y * photo.width * 3);
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return out.size();
}

// What the driver wrote decodes, with libpng, to the pixels it was given.
bool RoundTrips(const Photograph& photo, const std::vector<uint8_t>& file) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, file.data(), file.size())) return false;
  // Set after the header is read, which fills in the file's own format, and before PNG_IMAGE_SIZE,
  // which depends on it.
  image.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> back(PNG_IMAGE_SIZE(image));
  return png_image_finish_read(&image, nullptr, back.data(), 0, nullptr) && back == photo.pixels;
}

}  // namespace

int main(int argc, char** argv) {
  bench::DriverBench setup;
  if (!bench::SetUpDriverBench(argc, argv, &setup)) return 1;
  const std::vector<Photograph>& photos = setup.photos;
  const int rounds = setup.rounds;
  HostDriver& driver = setup.driver;

  size_t pixelBytes = 0;
  for (const Photograph& photo : photos) {
    pixelBytes += photo.pixels.size();
    // An untimed pass checks every photograph first. The order matters: the sink must hold this
    // photograph's file when RoundTrips reads it.
    if (!EncodeWithDriver(driver.ops, photo) || !RoundTrips(photo, bench::Streams().sink)) {
      std::fprintf(stderr, "the driver's file of %s does not decode to its pixels\n", photo.name.c_str());
      return 1;
    }
  }

  // Start values larger than any real time, so the first round replaces them.
  double ours = 1e30, libpng = 1e30;
  size_t oursBytes = 0, libpngBytes = 0;
  std::vector<uint8_t> out;
  // Interleaved rounds, so that a change of clock speed hits both alike.
  for (int round = 0; round < rounds; ++round) {
    size_t bytes = 0;
    auto start = std::chrono::steady_clock::now();
    for (const Photograph& photo : photos) bytes += EncodeWithDriver(driver.ops, photo);
    ours = std::min(ours, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    oursBytes = bytes;
    bytes = 0;
    start = std::chrono::steady_clock::now();
    for (const Photograph& photo : photos) bytes += EncodeWithLibpng(photo, out);
    libpng = std::min(libpng, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    libpngBytes = bytes;
  }
  // Comes after the last call through driver.ops.
  HostDriverUnload(&driver);

  const double megabytes = pixelBytes / 1e6;
  std::printf("%zu photographs, %.1f MB of pixels, best of %d rounds\n\n", photos.size(), megabytes, rounds);
  std::printf("%-34s %10s %14s\n", "encoder", "MB/s", "file bytes");
  std::printf("%-34s %10.1f %14zu\n", "QelPngPageWrite", megabytes / ours, oursBytes);
  std::printf("%-34s %10.1f %14zu\n", "libpng, filter None, zlib level 6", megabytes / libpng, libpngBytes);
  // Times are inverse to throughput, so libpng's goes on top: 1.0 s against 0.5 s gives 2.00, the
  // driver being twice as fast.
  std::printf("\nQelPngPageWrite / libpng throughput: %.2f\n", libpng / ours);
  std::printf("QelPngPageWrite / libpng file size:  %.4f\n", static_cast<double>(oursBytes) / libpngBytes);
  return 0;
}
