// Deflate throughput on the rows of the Kodak photographs, each row preceded
// by the filter type byte 0 (what the PNG writer feeds the compressor), one
// zlib stream per photograph: ours against zlib at level 6 and libdeflate at
// levels 4 and 6, in the same run on the same data. libdeflate's level 4 is
// the one whose streams are about the size of ours. Given a level (0 to 9),
// ours at that level against zlib and libdeflate at the same level.
//
//   deflate_bench [rounds] [kodak folder] [level]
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
#include <functional>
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

using Compress = std::function<size_t(const Bytes& rows, size_t rowBytes, Bytes& out)>;

// Ours as the PNG writer drives it: rows given one by one, an 8192-byte output
// buffer; the plain compressor, or a level.
size_t Ours(const Bytes& rows, size_t rowBytes, Bytes& out, int32_t level) {
  out.clear();
  zip::Deflater deflater(8192, level);
  for (size_t at = 0; at < rows.size(); at += rowBytes)
    if (deflater.Write({rows.data() + at, std::min(rowBytes, rows.size() - at)}, out)) return 0;
  if (deflater.Finish(out)) return 0;
  return out.size();
}

size_t Zlib(const Bytes& rows, Bytes& out, int level) {
  uLongf size = compressBound(rows.size());
  out.resize(size);
  if (compress2(out.data(), &size, rows.data(), rows.size(), level) != Z_OK) return 0;
  return size;
}

#if QEL_HAVE_LIBDEFLATE
size_t Libdeflate(const Bytes& rows, Bytes& out, int level) {
  static libdeflate_compressor* compressors[13] = {};
  libdeflate_compressor*& compressor = compressors[level];
  if (!compressor) compressor = libdeflate_alloc_compressor(level);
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
  std::string name;
  Compress compress;
  double seconds = 1e30;  // the best round
  size_t compressed = 0;
};

void Measure(Result& result, const std::vector<Bytes>& images, const std::vector<size_t>& rowBytes) {
  Bytes out;
  size_t compressed = 0;
  auto start = std::chrono::steady_clock::now();
  for (size_t i = 0; i < images.size(); ++i) compressed += result.compress(images[i], rowBytes[i], out);
  std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  result.seconds = std::min(result.seconds, elapsed.count());
  result.compressed = compressed;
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

  const int32_t level = argc > 3 ? std::atoi(argv[3]) : zip::kPlainCompressor;
  const auto ours = [level](const Bytes& rows, size_t stride, Bytes& out) { return Ours(rows, stride, out, level); };
  const auto zlibAt = [](int zlibLevel) {
    return [zlibLevel](const Bytes& rows, size_t, Bytes& out) { return Zlib(rows, out, zlibLevel); };
  };
  std::vector<Result> results;
  results.push_back({level == zip::kPlainCompressor ? "ours" : "ours -" + std::to_string(level), ours});
  results.push_back({"zlib -" + std::to_string(level == zip::kPlainCompressor ? 6 : level),
                     zlibAt(level == zip::kPlainCompressor ? 6 : level)});
#if QEL_HAVE_LIBDEFLATE
  const auto libdeflateAt = [](int libdeflateLevel) {
    return [libdeflateLevel](const Bytes& rows, size_t, Bytes& out) { return Libdeflate(rows, out, libdeflateLevel); };
  };
  for (int libdeflateLevel : level == zip::kPlainCompressor ? std::vector<int>{4, 6} : std::vector<int>{level})
    results.push_back({"libdeflate -" + std::to_string(libdeflateLevel), libdeflateAt(libdeflateLevel)});
#endif

  // Ours must stay a stream that zlib reads back to its input.
  Bytes check;
  for (size_t i = 0; i < images.size(); ++i) {
    if (!ours(images[i], rowBytes[i], check) || !InflatesTo(check, images[i])) {
      std::fprintf(stderr, "our stream of %s does not inflate to its input\n", paths[i].c_str());
      return 1;
    }
  }

  // Interleaved rounds, so that a change of clock speed hits all alike.
  for (int round = 0; round < rounds; ++round)
    for (Result& result : results) Measure(result, images, rowBytes);

  const double megabytes = total / 1e6;
  std::printf("%zu photographs, %.1f MB of rows, best of %d rounds\n\n", images.size(), megabytes, rounds);
  std::printf("%-14s %10s %14s %10s\n", "compressor", "MB/s", "compressed", "ratio");
  for (const Result& r : results)
    std::printf("%-14s %10.1f %14zu %9.2f%%\n", r.name.c_str(), megabytes / r.seconds, r.compressed,
                100.0 * r.compressed / total);
  std::printf("\n");
  const Result& mine = results[0];
  for (size_t i = 1; i < results.size(); ++i)
    std::printf("%s / %s throughput: %*s%.2f\n", mine.name.c_str(), results[i].name.c_str(),
                static_cast<int>(14 - results[i].name.size()), "", results[i].seconds / mine.seconds);
  std::printf("%s / %s compressed size:  %.4f\n", mine.name.c_str(), results[1].name.c_str(),
              static_cast<double>(mine.compressed) / results[1].compressed);
  return 0;
}
