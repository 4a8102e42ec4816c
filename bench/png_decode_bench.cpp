// Decoding the Kodak photographs (their own files, written by another encoder
// with adaptive filters): the driver's QelPngPageRead, loaded as a host loads
// it, against libpng's simplified reading API, both from memory, in the same
// run on the same files. Prints each one's throughput in megabytes of pixels
// per second and their ratio.
//
//   png_decode_bench [kodak folder] [rounds]

#include <png.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "bench/driver_bench.h"
#include "bench/memory_streams.h"

namespace {

using bench::Photograph;

// The photograph through the driver: open, one request for all its rows, close.
bool DecodeWithDriver(const QelDriverOps& ops, const Photograph& photo, std::vector<uint8_t>& out) {
  static const IOFns fns = bench::MemoryFns();
  bench::Streams().source = &photo.file;
  PngDocument* doc = nullptr;
  if (ops.New(&doc) != 0) return false;
  ops.SetIOFns(doc, &fns);
  TagSet tags = ops.DocTags(doc);
  TagPutData(TagSetFind(tags, kTagFileName), 0, kTagAscii, 6, "kodak");
  PngPage* page = nullptr;
  bool ok = ops.DocOpen(doc) == 0 && ops.PageOpen(doc, &page, 1, 0) == 0;
  if (ok) {
    const int32_t count = static_cast<int32_t>(out.size());
    ok = ops.PageRead(page, out.data(), count) == count;
  }
  ops.Free(doc);
  return ok;
}

bool DecodeWithLibpng(const Photograph& photo, std::vector<uint8_t>& out) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, photo.file.data(), photo.file.size())) return false;
  image.format = PNG_FORMAT_RGB;
  return png_image_finish_read(&image, nullptr, out.data(), 0, nullptr) != 0;
}

}  // namespace

int main(int argc, char** argv) {
  bench::DriverBench setup;
  if (!bench::SetUpDriverBench(argc, argv, &setup)) return 1;
  const std::vector<Photograph>& photos = setup.photos;
  const int rounds = setup.rounds;
  HostDriver& driver = setup.driver;

  size_t pixelBytes = 0;
  std::vector<std::vector<uint8_t>> outputs;
  for (const Photograph& photo : photos) {
    pixelBytes += photo.pixels.size();
    outputs.emplace_back(photo.pixels.size());
    // Both must give the pixels libpng gave when the photographs were loaded.
    std::vector<uint8_t> check(photo.pixels.size());
    if (!DecodeWithDriver(driver.ops, photo, check) || check != photo.pixels) {
      std::fprintf(stderr, "the driver does not decode %s to libpng's pixels\n", photo.name.c_str());
      return 1;
    }
  }

  double ours = 1e30, libpng = 1e30;
  // Interleaved rounds, so that a change of clock speed hits both alike.
  for (int round = 0; round < rounds; ++round) {
    auto start = std::chrono::steady_clock::now();
    for (size_t i = 0; i < photos.size(); ++i) DecodeWithDriver(driver.ops, photos[i], outputs[i]);
    ours = std::min(ours, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    start = std::chrono::steady_clock::now();
    for (size_t i = 0; i < photos.size(); ++i) DecodeWithLibpng(photos[i], outputs[i]);
    libpng = std::min(libpng, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  HostDriverUnload(&driver);

  const double megabytes = pixelBytes / 1e6;
  std::printf("%zu photographs, %.1f MB of pixels, best of %d rounds\n\n", photos.size(), megabytes, rounds);
  std::printf("%-28s %10s\n", "decoder", "MB/s");
  std::printf("%-28s %10.1f\n", "QelPngPageRead", megabytes / ours);
  std::printf("%-28s %10.1f\n", "libpng simplified API", megabytes / libpng);
  std::printf("\nQelPngPageRead / libpng throughput: %.2f\n", libpng / ours);
  return 0;
}
