// Inflate throughput on the rows of the Kodak photographs, each row preceded by
// the filter type byte 0 (what the PNG writer feeds the compressor), compressed
// by zlib at level 6: ours against zlib and libdeflate, same run, same data.
//
//   inflate_bench [repetitions] [kodak folder] [only: zlib, libdeflate or ours]
//
// Throughput is decompressed megabytes (10^6 bytes) per second, the best of the
// repetitions of each decoder over all 24 images.

#include <libdeflate.h>
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "zip/zip_stream.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct Image {
  Bytes rows;    // filter byte 0 and the row, for every row
  Bytes stream;  // zlib, level 6
};

bool ReadRows(const std::string& path, Bytes& rows) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  image.format = PNG_FORMAT_RGB;
  size_t stride = PNG_IMAGE_ROW_STRIDE(image);
  Bytes pixels(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, pixels.data(), static_cast<png_int_32>(stride), nullptr)) return false;
  rows.clear();
  for (uint32_t row = 0; row < image.height; ++row) {
    rows.push_back(0);
    rows.insert(rows.end(), pixels.begin() + row * stride, pixels.begin() + (row + 1) * stride);
  }
  return true;
}

Bytes ZlibCompress(const Bytes& data) {
  uLongf size = compressBound(static_cast<uLong>(data.size()));
  Bytes out(size);
  if (compress2(out.data(), &size, data.data(), static_cast<uLong>(data.size()), 6) != Z_OK) std::exit(1);
  out.resize(size);
  return out;
}

// Ours through the ZipStream operations, as the reader drives them: output
// buffers of `outPiece` bytes, all input at once.
bool OursInflate(const Image& image, Bytes& out, size_t outPiece) {
  ZipStream zip{};
  if (InflateCreate(&zip) != 0) return false;
  InflateSetInput(&zip, image.stream.data(), static_cast<int32_t>(image.stream.size()));
  size_t done = 0;
  int32_t result;
  for (;;) {
    size_t piece = std::min(outPiece, out.size() - done);
    InflateSetOutput(&zip, out.data() + done, static_cast<int32_t>(piece));
    result = InflateRun(&zip);
    done += static_cast<size_t>(zip.outCurrent - zip.outStart);
    if (result != kZipOutputFull || done == out.size()) break;
  }
  if (result == kZipOutputFull) result = InflateRun(&zip);
  InflateFree(&zip);
  return result == kZipStreamEnd && done == image.rows.size();
}

bool ZlibInflate(const Image& image, Bytes& out) {
  uLongf size = static_cast<uLongf>(out.size());
  return uncompress(out.data(), &size, image.stream.data(), static_cast<uLong>(image.stream.size())) == Z_OK &&
         size == image.rows.size();
}

bool LibdeflateInflate(libdeflate_decompressor* decompressor, const Image& image, Bytes& out) {
  size_t size = 0;
  return libdeflate_zlib_decompress(decompressor, image.stream.data(), image.stream.size(), out.data(), out.size(),
                                    &size) == LIBDEFLATE_SUCCESS &&
         size == image.rows.size();
}

using Decoder = std::function<bool(const Image&, Bytes&)>;

// Seconds for one pass of `inflate` over all images.
double TimeOnePass(const std::vector<Image>& images, const Decoder& inflate, Bytes& out) {
  auto start = std::chrono::steady_clock::now();
  for (const Image& image : images) {
    out.resize(image.rows.size() + 1);
    if (!inflate(image, out)) {
      std::fprintf(stderr, "inflate failed\n");
      std::exit(1);
    }
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void CheckBytes(const std::vector<Image>& images, const Decoder& inflate) {
  Bytes out;
  for (const Image& image : images) {
    out.assign(image.rows.size() + 1, 0);
    if (!inflate(image, out) || std::memcmp(out.data(), image.rows.data(), image.rows.size()) != 0) {
      std::fprintf(stderr, "wrong bytes\n");
      std::exit(1);
    }
  }
}

// The best pass of each decoder in MB/s; the decoders take turns in every
// repetition, so that a change in the machine's load touches them alike.
std::vector<double> BestMegabytesPerSecond(const std::vector<Image>& images, int repetitions,
                                           const std::vector<Decoder>& decoders) {
  size_t total = 0;
  for (const Image& image : images) total += image.rows.size();
  for (const Decoder& decoder : decoders) CheckBytes(images, decoder);
  std::vector<double> best(decoders.size(), 0);
  Bytes out;
  for (int repetition = 0; repetition < repetitions; ++repetition) {
    for (size_t index = 0; index < decoders.size(); ++index)
      best[index] = std::max(best[index], total / TimeOnePass(images, decoders[index], out) / 1e6);
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  int repetitions = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
  std::string folder = argc > 2 ? argv[2] : QEL_KODAK_DIR;
  std::string only = argc > 3 ? argv[3] : "";
  std::vector<Image> images;
  size_t rawBytes = 0, compressedBytes = 0;
  for (int number = 1; number <= 24; ++number) {
    char name[32];
    std::snprintf(name, sizeof name, "/kodim%02d.png", number);
    Image image;
    if (!ReadRows(folder + name, image.rows)) {
      std::fprintf(stderr, "cannot read %s%s\n", folder.c_str(), name);
      return 1;
    }
    image.stream = ZlibCompress(image.rows);
    rawBytes += image.rows.size();
    compressedBytes += image.stream.size();
    images.push_back(std::move(image));
  }
  std::printf("Kodak rows: %zu images, %.1f MB raw, %.1f MB as zlib level 6 streams, best of %d\n", images.size(),
              rawBytes / 1e6, compressedBytes / 1e6, repetitions);

  libdeflate_decompressor* decompressor = libdeflate_alloc_decompressor();
  std::vector<std::pair<std::string, Decoder>> decoders = {
      {"zlib (uncompress)", ZlibInflate},
      {"libdeflate (zlib_decompress)",
       [&](const Image& image, Bytes& out) { return LibdeflateInflate(decompressor, image, out); }},
      {"ours, one output buffer", [](const Image& image, Bytes& out) { return OursInflate(image, out, out.size()); }},
      {"ours, 8192-byte output buffers", [](const Image& image, Bytes& out) { return OursInflate(image, out, 8192); }},
  };
  if (!only.empty()) {
    // One decoder alone, for a profiler.
    std::erase_if(decoders, [&](const auto& decoder) { return decoder.first.rfind(only, 0) != 0; });
    if (decoders.size() > 1) decoders.resize(1);
  }
  std::vector<Decoder> functions;
  for (const auto& decoder : decoders) functions.push_back(decoder.second);
  std::vector<double> speeds = BestMegabytesPerSecond(images, repetitions, functions);
  libdeflate_free_decompressor(decompressor);

  if (decoders.size() < 4) {
    std::printf("%s: %.1f MB/s\n", decoders.empty() ? "none" : decoders[0].first.c_str(), speeds.empty() ? 0 : speeds[0]);
    return 0;
  }
  double zlib = speeds[0], libdeflate = speeds[1];
  std::printf("%-34s %9s %9s %12s\n", "decoder", "MB/s", "/ zlib", "/ libdeflate");
  for (size_t index = 0; index < decoders.size(); ++index)
    std::printf("%-34s %9.1f %9.2f %12.2f\n", decoders[index].first.c_str(), speeds[index], speeds[index] / zlib,
                speeds[index] / libdeflate);
  return 0;
}
