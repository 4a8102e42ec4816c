// Deflate throughput on the rows of the Kodak photographs, each row preceded
// by the filter type byte 0 (what the PNG writer feeds the compressor), one
// zlib stream per photograph: ours against zlib at level 6 and libdeflate at
// levels 4 and 6, in the same run on the same data. libdeflate's level 4 is
// the one whose streams are about the size of ours.
//
//   deflate_bench [rounds] [kodak folder]
#include <zlib.h>
#if QEL_HAVE_LIBDEFLATE
#include <libdeflate.h>
#endif

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/common/zlib_png_reader.h"
#include "zip/deflater.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The photograph's rows as 8-bit samples, each preceded by a 0 byte; empty
// when the file cannot be decoded.
Bytes KodakRows(const std::string& path, size_t& stride) {
  std::ifstream in(path, std::ios::binary);
  testing_support::ZlibPngImage image =
      testing_support::ReadPngWithZlib(Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
  if (!image.error.empty()) return {};
  const size_t rowBytes = image.rowBytes;
  stride = rowBytes + 1;
  Bytes rows;
  rows.reserve(image.height * (rowBytes + 1));
  for (uint32_t y = 0; y < image.height; ++y) {
    rows.push_back(0);
    rows.insert(rows.end(), image.rows.begin() + y * rowBytes, image.rows.begin() + (y + 1) * rowBytes);
  }
  return rows;
}

// Ours as the PNG writer drives it: rows given one by one, an 8192-byte output buffer.
size_t Ours(const Bytes& rows, size_t rowBytes, Bytes& out) {
  out.clear();
  zip::Deflater deflater;
  for (size_t at = 0; at < rows.size(); at += rowBytes)
    if (deflater.Write({rows.data() + at, std::min(rowBytes, rows.size() - at)}, out)) return 0;
  if (deflater.Finish(out)) return 0;
  return out.size();
}

size_t Zlib(const Bytes& rows, size_t, Bytes& out) {
  uLongf size = compressBound(rows.size());
  out.resize(size);
  if (compress2(out.data(), &size, rows.data(), rows.size(), 6) != Z_OK) return 0;
  return size;
}

#if QEL_HAVE_LIBDEFLATE
template <int kLevel>
size_t Libdeflate(const Bytes& rows, size_t, Bytes& out) {
  static libdeflate_compressor* compressor = libdeflate_alloc_compressor(kLevel);
  out.resize(libdeflate_zlib_compress_bound(compressor, rows.size()));
  return libdeflate_zlib_compress(compressor, rows.data(), rows.size(), out.data(), out.size());
}
#endif

bool InflatesTo(const Bytes& stream, const Bytes& expected) {
  Bytes back(expected.size());
  uLongf size = back.size();
  return uncompress(back.data(), &size, stream.data(), stream.size()) == Z_OK && size == expected.size() &&
         back == expected;
}

struct Result {
  const char* name;
  double seconds = 1e30;  // the best round
  size_t compressed = 0;
};

template <typename Compress>
void Measure(Result& result, const std::vector<Bytes>& images, const std::vector<size_t>& rowBytes,
             Compress compress, int rounds) {
  Bytes out;
  for (int round = 0; round < rounds; ++round) {
    size_t compressed = 0;
    auto start = std::chrono::steady_clock::now();
    for (size_t i = 0; i < images.size(); ++i) compressed += compress(images[i], rowBytes[i], out);
    std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    result.seconds = std::min(result.seconds, elapsed.count());
    result.compressed = compressed;
  }
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  std::string folder = argc > 2 ? argv[2] : QEL_KODAK_DIR;

  std::vector<std::string> paths;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    if (entry.path().extension() == ".png") paths.push_back(entry.path().string());
  std::sort(paths.begin(), paths.end());
  std::vector<Bytes> images;
  std::vector<size_t> rowBytes;
  size_t total = 0;
  for (const auto& path : paths) {
    size_t stride = 0;
    Bytes rows = KodakRows(path, stride);
    if (rows.empty()) {
      std::fprintf(stderr, "cannot decode %s\n", path.c_str());
      return 1;
    }
    total += rows.size();
    images.push_back(std::move(rows));
    rowBytes.push_back(stride);
  }
  if (images.empty()) {
    std::fprintf(stderr, "no photographs in %s\n", folder.c_str());
    return 1;
  }

  // Ours must stay a stream that zlib reads back to its input.
  Bytes check;
  for (size_t i = 0; i < images.size(); ++i) {
    if (!Ours(images[i], rowBytes[i], check) || !InflatesTo(check, images[i])) {
      std::fprintf(stderr, "our stream of %s does not inflate to its input\n", paths[i].c_str());
      return 1;
    }
  }

  Result ours{"ours"}, zlib{"zlib -6"}, libdeflate4{"libdeflate -4"}, libdeflate6{"libdeflate -6"};
  // Interleaved rounds, so that a change of clock speed hits all three alike.
  for (int round = 0; round < rounds; ++round) {
    Measure(ours, images, rowBytes, Ours, 1);
    Measure(zlib, images, rowBytes, Zlib, 1);
#if QEL_HAVE_LIBDEFLATE
    Measure(libdeflate4, images, rowBytes, Libdeflate<4>, 1);
    Measure(libdeflate6, images, rowBytes, Libdeflate<6>, 1);
#endif
  }

  const double megabytes = total / 1e6;
  std::printf("%zu photographs, %.1f MB of rows, best of %d rounds\n\n", images.size(), megabytes, rounds);
  std::printf("%-14s %10s %14s %10s\n", "compressor", "MB/s", "compressed", "ratio");
#if QEL_HAVE_LIBDEFLATE
  for (const Result* r : {&ours, &zlib, &libdeflate4, &libdeflate6})
#else
  for (const Result* r : {&ours, &zlib})
#endif
    std::printf("%-14s %10.1f %14zu %9.2f%%\n", r->name, megabytes / r->seconds, r->compressed,
                100.0 * r->compressed / total);
  std::printf("\nours / zlib -6 throughput:       %.2f\n", zlib.seconds / ours.seconds);
#if QEL_HAVE_LIBDEFLATE
  std::printf("ours / libdeflate -4 throughput: %.2f\n", libdeflate4.seconds / ours.seconds);
  std::printf("ours / libdeflate -6 throughput: %.2f\n", libdeflate6.seconds / ours.seconds);
#endif
  std::printf("ours / zlib -6 compressed size:  %.4f\n", static_cast<double>(ours.compressed) / zlib.compressed);
  return 0;
}
