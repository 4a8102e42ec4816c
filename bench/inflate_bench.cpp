// Inflate throughput on what users decode: ours against zlib, and against
// libdeflate and ISA-L where they are built (not on win32), taking turns in
// one run on the same data.
//
//   inflate_bench [rounds] [only: zlib, libdeflate, isa-l or ours] [corpus]
//
// The corpora:
//   kodak-rows      the rows of the Kodak photographs, each preceded by the
//                   filter type byte 0 (what the PNG writer feeds the
//                   compressor), compressed by zlib at level 6
//   kodak-stored    the IDAT streams of the Kodak files as they are stored
//   kodak-adaptive  the IDAT streams of the same photographs re-saved with
//                   adaptive filters, and
//   kodak-grey      as 8-bit grey (both made at build time by make_corpora.py)
//   pngsuite-small  the IDAT streams of the small 8-bit grey and RGB PngSuite
//                   files: many small streams
//
// Ours runs as the PNG reader drives it: into 8192-byte output buffers, with
// the Adler-32 of the trailer compared. zlib decodes the zlib stream in one
// call (uncompress), Adler-32 included; libdeflate and ISA-L run at their
// best: the raw Deflate body, in one call, with no Adler-32. "best" is the
// faster of those two on each corpus. Each corpus is decoded whole, several
// times over where it is small, by each decoder in turn in every round;
// throughput is decompressed megabytes (10^6 bytes) per second in the best
// round, and the ratio is ours over the reference's (their time over ours),
// both from the same run.

#if QEL_HAVE_LIBDEFLATE
#include <libdeflate.h>
#endif
#if QEL_HAVE_ISAL
#include <isa-l/igzip_lib.h>
#endif
#include <zlib.h>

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
#include "zip/zip_stream.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct Stream {
  Bytes compressed;
  Bytes inflated;  // zlib's answer, which every decoder must give
};

struct Corpus {
  std::string name;
  std::vector<Stream> streams;
  size_t inflatedBytes = 0;
  int passes = 1;  // a timed round decodes the corpus this many times
};

Bytes ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::filesystem::path> PngFiles(const std::string& folder) {
  std::vector<std::filesystem::path> paths;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error))
    if (entry.path().extension() == ".png") paths.push_back(entry.path());
  std::sort(paths.begin(), paths.end());
  return paths;
}

Bytes ZlibCompress(const Bytes& data) {
  uLongf size = compressBound(static_cast<uLong>(data.size()));
  Bytes out(size);
  if (compress2(out.data(), &size, data.data(), static_cast<uLong>(data.size()), 6) != Z_OK) std::exit(1);
  out.resize(size);
  return out;
}

void Add(Corpus& corpus, Bytes compressed, Bytes inflated) {
  corpus.inflatedBytes += inflated.size();
  corpus.streams.push_back({std::move(compressed), std::move(inflated)});
}

// The rows, each behind a filter type byte 0, compressed by zlib at level 6;
// or the IDAT streams as the files hold them. Empty when the folder has none.
Corpus MakeCorpus(const std::string& name, const std::string& folder, bool rowsAtLevel6) {
  Corpus corpus;
  corpus.name = name;
  for (const auto& path : PngFiles(folder)) {
    testing_support::ZlibPngImage image = testing_support::ReadPngWithZlib(ReadFile(path));
    if (!image.error.empty()) {
      std::fprintf(stderr, "%s: %s\n", path.string().c_str(), image.error.c_str());
      std::exit(1);
    }
    if (rowsAtLevel6) {
      Bytes rows;
      for (uint32_t row = 0; row < image.height; ++row) {
        rows.push_back(0);
        auto begin = image.rows.begin() + static_cast<ptrdiff_t>(row * image.rowBytes);
        rows.insert(rows.end(), begin, begin + static_cast<ptrdiff_t>(image.rowBytes));
      }
      Bytes stream = ZlibCompress(rows);
      Add(corpus, std::move(stream), std::move(rows));
    } else {
      Bytes inflated((image.rowBytes + 1) * image.height);
      uLongf size = static_cast<uLongf>(inflated.size());
      if (uncompress(inflated.data(), &size, image.imageData.data(), static_cast<uLong>(image.imageData.size())) != Z_OK)
        std::exit(1);
      inflated.resize(size);
      Add(corpus, std::move(image.imageData), std::move(inflated));
    }
  }
  // About 20 MB a round, so that a small corpus is timed over many passes.
  if (corpus.inflatedBytes > 0) corpus.passes = static_cast<int>(std::max<size_t>(1, 20000000 / corpus.inflatedBytes));
  return corpus;
}

// Ours as the PNG reader drives it: output buffers of 8192 bytes, all input
// at once.
bool OursInflate(const Stream& stream, Bytes& out) {
  ZipStream zip{};
  if (InflateCreate(&zip) != 0) return false;
  InflateCheckTrailer(&zip);
  InflateSetInput(&zip, stream.compressed.data(), static_cast<int32_t>(stream.compressed.size()));
  size_t done = 0;
  int32_t result;
  do {
    size_t piece = std::min<size_t>(8192, out.size() - done);
    InflateSetOutput(&zip, out.data() + done, static_cast<int32_t>(piece));
    result = InflateRun(&zip);
    done += static_cast<size_t>(zip.outCurrent - zip.outStart);
  } while (result == kZipOutputFull && done < out.size());
  InflateFree(&zip);
  return result == kZipStreamEnd && done == stream.inflated.size();
}

bool ZlibInflate(const Stream& stream, Bytes& out) {
  uLongf size = static_cast<uLongf>(out.size());
  return uncompress(out.data(), &size, stream.compressed.data(), static_cast<uLong>(stream.compressed.size())) == Z_OK &&
         size == stream.inflated.size();
}

// The raw Deflate body of a zlib stream: behind its 2-byte header, before its
// 4-byte Adler-32 (the streams have no preset dictionary).
constexpr size_t kZlibHeaderBytes = 2, kZlibTrailerBytes = 4;

#if QEL_HAVE_LIBDEFLATE
bool LibdeflateInflate(const Stream& stream, Bytes& out) {
  static libdeflate_decompressor* decompressor = libdeflate_alloc_decompressor();
  size_t size = 0;
  return libdeflate_deflate_decompress(decompressor, stream.compressed.data() + kZlibHeaderBytes,
                                       stream.compressed.size() - kZlibHeaderBytes - kZlibTrailerBytes, out.data(),
                                       out.size(), &size) == LIBDEFLATE_SUCCESS &&
         size == stream.inflated.size();
}
#endif

#if QEL_HAVE_ISAL
bool IsalInflate(const Stream& stream, Bytes& out) {
  static inflate_state state;
  isal_inflate_init(&state);
  state.next_in = const_cast<uint8_t*>(stream.compressed.data() + kZlibHeaderBytes);
  state.avail_in = static_cast<uint32_t>(stream.compressed.size() - kZlibHeaderBytes - kZlibTrailerBytes);
  state.next_out = out.data();
  state.avail_out = static_cast<uint32_t>(out.size());
  state.crc_flag = ISAL_DEFLATE;
  return isal_inflate_stateless(&state) == ISAL_DECOMP_OK && state.total_out == stream.inflated.size();
}
#endif

struct Decoder {
  const char* name;
  std::function<bool(const Stream&, Bytes&)> inflate;
};

// Seconds for the corpus's passes; exits on a failure.
double TimeRound(const Corpus& corpus, const Decoder& decoder, Bytes& out) {
  auto start = std::chrono::steady_clock::now();
  for (int pass = 0; pass < corpus.passes; ++pass) {
    for (const Stream& stream : corpus.streams) {
      if (!decoder.inflate(stream, out)) {
        std::fprintf(stderr, "%s failed on %s\n", decoder.name, corpus.name.c_str());
        std::exit(1);
      }
    }
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void CheckBytes(const Corpus& corpus, const Decoder& decoder, Bytes& out) {
  for (const Stream& stream : corpus.streams) {
    std::fill(out.begin(), out.end(), 0);
    if (!decoder.inflate(stream, out) || !std::equal(stream.inflated.begin(), stream.inflated.end(), out.begin())) {
      std::fprintf(stderr, "%s gives wrong bytes on %s\n", decoder.name, corpus.name.c_str());
      std::exit(1);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
  const std::string only = argc > 2 ? argv[2] : "";
  const std::string onlyCorpus = argc > 3 ? argv[3] : "";

  std::vector<Corpus> corpora;
  corpora.push_back(MakeCorpus("kodak-rows", QEL_KODAK_DIR, true));
  corpora.push_back(MakeCorpus("kodak-stored", QEL_KODAK_DIR, false));
  for (const char* name : {"kodak-adaptive", "kodak-grey", "pngsuite-small"}) {
    corpora.push_back(MakeCorpus(name, std::string(QEL_CORPORA_DIR) + "/" + name, false));
    if (corpora.back().streams.empty()) {
      std::fprintf(stderr, "no files in %s/%s: build the bench_corpora target\n", QEL_CORPORA_DIR, name);
      corpora.pop_back();
    }
  }

  std::vector<Decoder> decoders = {{"zlib", ZlibInflate},
#if QEL_HAVE_LIBDEFLATE
                                   {"libdeflate", LibdeflateInflate},
#endif
#if QEL_HAVE_ISAL
                                   {"isa-l", IsalInflate},
#endif
                                   {"ours", OursInflate}};
  if (!onlyCorpus.empty()) {
    // One corpus alone, for a profiler.
    std::erase_if(corpora, [&](const Corpus& corpus) { return onlyCorpus != corpus.name; });
    if (corpora.empty()) {
      std::fprintf(stderr, "no corpus %s\n", onlyCorpus.c_str());
      return 2;
    }
  }
  if (!only.empty()) {
    // One decoder alone, for a profiler.
    std::erase_if(decoders, [&](const Decoder& decoder) { return only != decoder.name; });
    if (decoders.empty()) {
      std::fprintf(stderr, "no decoder %s\n", only.c_str());
      return 2;
    }
  }

  size_t largest = 0;
  for (const Corpus& corpus : corpora)
    for (const Stream& stream : corpus.streams) largest = std::max(largest, stream.inflated.size());
  Bytes out(largest + 1);
  for (const Corpus& corpus : corpora)
    for (const Decoder& decoder : decoders) CheckBytes(corpus, decoder, out);

  // Every round times each corpus with each decoder in turn, so that a change
  // in the machine's load touches them alike.
  std::vector<std::vector<double>> best(corpora.size(), std::vector<double>(decoders.size(), 1e30));
  for (int round = 0; round < rounds; ++round)
    for (size_t c = 0; c < corpora.size(); ++c)
      for (size_t d = 0; d < decoders.size(); ++d)
        best[c][d] = std::min(best[c][d], TimeRound(corpora[c], decoders[d], out));

  std::printf("best of %d rounds, MB/s of inflated bytes\n\n%-16s %8s %9s", rounds, "corpus", "streams", "MB");
  for (const Decoder& decoder : decoders) std::printf(" %11s", decoder.name);
  const bool ratios = decoders.size() > 1 && std::string(decoders.back().name) == "ours";
  // The fastest peers: ours against the faster of them on each corpus.
  const auto isFastPeer = [](const Decoder& decoder) {
    return std::string(decoder.name) == "libdeflate" || std::string(decoder.name) == "isa-l";
  };
  const bool againstBest = ratios && std::count_if(decoders.begin(), decoders.end(), isFastPeer) == 2;
  if (ratios)
    for (size_t d = 0; d + 1 < decoders.size(); ++d) std::printf(" %16s", ("ours/" + std::string(decoders[d].name)).c_str());
  if (againstBest) std::printf(" %16s", "ours/best");
  std::printf("\n");
  for (size_t c = 0; c < corpora.size(); ++c) {
    const Corpus& corpus = corpora[c];
    const double megabytes = corpus.inflatedBytes * static_cast<double>(corpus.passes) / 1e6;
    std::printf("%-16s %8zu %9.2f", corpus.name.c_str(), corpus.streams.size(), corpus.inflatedBytes / 1e6);
    for (size_t d = 0; d < decoders.size(); ++d) std::printf(" %11.1f", megabytes / best[c][d]);
    if (ratios)
      for (size_t d = 0; d + 1 < decoders.size(); ++d) std::printf(" %16.2f", best[c][d] / best[c].back());
    if (againstBest) {
      double fastest = 1e30;
      for (size_t d = 0; d + 1 < decoders.size(); ++d)
        if (isFastPeer(decoders[d])) fastest = std::min(fastest, best[c][d]);
      std::printf(" %16.2f", fastest / best[c].back());
    }
    std::printf("\n");
  }
  return 0;
}
