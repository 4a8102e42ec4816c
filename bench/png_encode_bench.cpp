// Encoding the pixels of the Kodak photographs: the driver's QelPngPageWrite,
// loaded as a host loads it, against libpng, both into memory, in the same run
// on the same pixels. Each pairing writes with the same filters at the same
// compression level: the adaptive choice per row (libpng's default filters,
// our writer's filter 5) and filter None, at levels 1, 6 and 9; the plain
// writer (no option tags: filter None, its own compressor) is set against
// libpng with filter None at level 6. Prints each one's throughput in
// megabytes of pixels per second, the file bytes, and our throughput and size
// as ratios to libpng's.
//
//   png_encode_bench [kodak folder] [rounds] [pairing]
//
// A pairing names the rows to run (those whose name contains it, such as
// "adaptive filters, level 1"), for profiling one of them alone.

#include <png.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/driver_bench.h"
#include "bench/memory_streams.h"
#include "driver/qelpng_options.h"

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

constexpr int32_t kPlain = -1;

struct Pairing {
  const char* name;
  int32_t filter;  // the writer's tag 65001, or kPlain for none; libpng: adaptive or None
  int32_t level;   // the writer's tag 65002, or kPlain for none; libpng: this level, or 6
};

const Pairing kPairings[] = {
    {"adaptive filters, level 1", kQelPngFilterAdaptive, 1},
    {"adaptive filters, level 6", kQelPngFilterAdaptive, 6},
    {"adaptive filters, level 9", kQelPngFilterAdaptive, 9},
    {"filter None, level 1", kQelPngFilterNone, 1},
    {"filter None, level 6", kQelPngFilterNone, 6},
    {"filter None, level 9", kQelPngFilterNone, 9},
    {"plain writer / None, level 6", kPlain, kPlain},
};

// The photograph through the driver, one row per call; the file's size.
size_t EncodeWithDriver(const QelDriverOps& ops, const Photograph& photo, const Pairing& pairing) {
  static const IOFns fns = bench::MemoryFns();
  PngDocument* doc = nullptr;
  if (ops.New(&doc) != 0) return 0;
  ops.SetIOFns(doc, &fns);
  TagSet tags = ops.DocTags(doc);
  TagPutData(TagSetFind(tags, kTagFileName), 0, kTagAscii, 6, "kodak");
  PutLong(tags, kTagOpenMode, 0x30000);
  PutLong(tags, kTagFormatCode, static_cast<int32_t>(kPngFormatCode));
  if (pairing.filter != kPlain) PutLong(tags, kQelPngTagWriteFilter, pairing.filter);
  if (pairing.level != kPlain) PutLong(tags, kQelPngTagWriteLevel, pairing.level);
  PngPage* page = nullptr;
  bool ok = ops.DocOpen(doc) == 0 && ops.PageOpen(doc, &page, 1, 1) == 0;
  if (ok) {
    TagSet pageTags = ops.PageTags(page);
    TagPutValue(TagSetFind(pageTags, kTagImageWidth), static_cast<int32_t>(photo.width));
    TagPutValue(TagSetFind(pageTags, kTagImageLength), static_cast<int32_t>(photo.height));
    TagPutValue(TagSetFind(pageTags, kTagBitsPerSample), 8);
    TagPutValue(TagSetFind(pageTags, kTagSamplesPerPixel), 3);
    TagPutValue(TagSetFind(pageTags, kTagPhotometric), 2);
    const int32_t rowBytes = static_cast<int32_t>(photo.width * 3);
    for (uint32_t y = 0; ok && y < photo.height; ++y) ok = ops.PageWrite(page, photo.pixels.data() + y * rowBytes, rowBytes) >= 0;
    ok = ops.PageClose(page) == 0 && ok;
  }
  ops.Free(doc);
  return ok ? bench::Streams().sink.size() : 0;
}

void AppendToVector(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

// libpng with its default (adaptive) filters or filter None, and its default
// strategy for them.
size_t EncodeWithLibpng(const Photograph& photo, const Pairing& pairing, std::vector<uint8_t>& out) {
  out.clear();
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return 0;
  }
  png_set_write_fn(png, &out, AppendToVector, nullptr);
  png_set_IHDR(png, info, photo.width, photo.height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (pairing.filter != kQelPngFilterAdaptive) png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  png_set_compression_level(png, pairing.level == kPlain ? 6 : pairing.level);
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

double Seconds(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  bench::DriverBench setup;
  if (!bench::SetUpDriverBench(argc, argv, &setup)) return 1;
  const std::vector<Photograph>& photos = setup.photos;
  const int rounds = setup.rounds;
  HostDriver& driver = setup.driver;

  const char* only = argc > 3 ? argv[3] : "";
  const auto chosen = [&](const Pairing& pairing) { return std::string(pairing.name).find(only) != std::string::npos; };
  size_t pixelBytes = 0;
  for (const Photograph& photo : photos) pixelBytes += photo.pixels.size();
  for (const Pairing& pairing : kPairings) {
    if (!chosen(pairing)) continue;
    for (const Photograph& photo : photos) {
      if (!EncodeWithDriver(driver.ops, photo, pairing) || !RoundTrips(photo, bench::Streams().sink)) {
        std::fprintf(stderr, "the driver's file of %s (%s) does not decode to its pixels\n", photo.name.c_str(),
                     pairing.name);
        return 1;
      }
    }
  }

  const double megabytes = pixelBytes / 1e6;
  std::printf("%zu photographs, %.1f MB of pixels, best of %d rounds\n\n", photos.size(), megabytes, rounds);
  std::printf("%-30s %9s %12s %9s %12s %8s %8s\n", "filters and level", "ours MB/s", "ours bytes", "libpng", "libpng bytes",
              "speed", "size");
  std::vector<uint8_t> out;
  for (const Pairing& pairing : kPairings) {
    if (!chosen(pairing)) continue;
    double ours = 1e30, libpng = 1e30;
    size_t oursBytes = 0, libpngBytes = 0;
    // Interleaved rounds, so that a change of clock speed hits both alike.
    for (int round = 0; round < rounds; ++round) {
      size_t bytes = 0;
      auto start = std::chrono::steady_clock::now();
      for (const Photograph& photo : photos) bytes += EncodeWithDriver(driver.ops, photo, pairing);
      ours = std::min(ours, Seconds(start));
      oursBytes = bytes;
      bytes = 0;
      start = std::chrono::steady_clock::now();
      for (const Photograph& photo : photos) bytes += EncodeWithLibpng(photo, pairing, out);
      libpng = std::min(libpng, Seconds(start));
      libpngBytes = bytes;
    }
    std::printf("%-30s %9.1f %12zu %9.1f %12zu %7.2fx %8.4f\n", pairing.name, megabytes / ours, oursBytes,
                megabytes / libpng, libpngBytes, libpng / ours, static_cast<double>(oursBytes) / libpngBytes);
    std::fflush(stdout);
  }
  std::printf("\nspeed: our throughput / libpng's; size: our file bytes / libpng's\n");
  HostDriverUnload(&driver);
  return 0;
}
