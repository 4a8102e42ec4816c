// Decoding real PNG files: the driver's QelPngPageRead, loaded as a host
// loads it, against libpng and libspng, all from memory, taking turns in one
// run on the same files. Four corpora of 8-bit images: the Kodak
// photographs as stored (written by another encoder, mostly Sub), the same
// re-saved with adaptive filters, the same as 8-bit grey, and the small
// 8-bit grey and RGB files of PngSuite, against libpng's simplified reading
// API, every decoder delivering one byte per pixel for grey, three for RGB.
// Five of what a host reads through the driver options (kQelPngOptionReadAll):
// the photographs interlaced, in colour and in grey, at 16 bits, at 16 bits
// interlaced, and at 16 bits delivered as 8 (kQelPngOptionScale16), against
// libpng's row API (png_set_interlace_handling; png_set_scale_16 for the
// last) and libspng's rows as stored, 16-bit samples big-endian. All but the
// first four are made at build time in QEL_CORPORA_DIR, by make_corpora.py
// and make_png_corpora.
//
// Prints, per corpus, each decoder's throughput in megabytes of pixels per
// second (the best of the rounds), the driver's with its integrity checks
// on (as a host that asks for nothing reads; libpng and libspng check CRCs
// and the Adler-32 too) and off (kQelPngOptionNoChecks), the driver's ratio
// to each reference, and the CRC-32 of every row the driver delivered, which
// shows that a change of speed left the rows alone. A corpus named after
// the rounds is measured alone, and "ours" after it times only the driver
// with its checks on, for a profiler.
//
//   png_decode_bench [kodak folder] [rounds [corpus [ours]]]

#include <png.h>
#include <spng.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bench/driver_bench.h"
#include "bench/memory_streams.h"

namespace {

using bench::Photograph;

// Which of libpng's APIs and libspng's formats a corpus is measured against.
enum class Reference {
  kSimplified,    // libpng's simplified API, libspng's 8-bit grey or RGB
  kRows,          // libpng's row API, libspng's rows as stored
  kRowsScaled16,  // the same with png_set_scale_16, and libspng's 8-bit RGB
};

struct Corpus {
  std::string name;
  std::vector<Photograph> files;
  size_t pixelBytes = 0;
  int passes = 1;  // passes over the corpus in one timing, so that small corpora take long enough to time
  uint32_t options = 0;  // the driver options the host asks for
  Reference reference = Reference::kSimplified;
};

bool IsGrey(const Photograph& photo) { return photo.pixels.size() == size_t{photo.width} * photo.height; }

// The file through the driver: open, one request for all its rows, close.
bool DecodeWithDriver(const QelDriverOps& ops, const Photograph& photo, std::vector<uint8_t>& out, uint32_t options) {
  static const IOFns fns = bench::MemoryFns();
  bench::Streams().source = &photo.file;
  PngDocument* doc = nullptr;
  if (ops.New(&doc) != 0) return false;
  ops.SetIOFns(doc, &fns);
  TagSet tags = ops.DocTags(doc);
  TagPutData(TagSetFind(tags, kTagFileName), 0, kTagAscii, 6, "bench");
  if (options != 0) {
    Tag tag = TagCreate(kQelPngTagOptions, kTagLong, 0);
    if (!tag || TagSetAdd(tags, tag) != 0 || TagPutValue(tag, static_cast<int32_t>(options)) != 0) return false;
  }
  PngPage* page = nullptr;
  bool ok = ops.DocOpen(doc) == 0 && ops.PageOpen(doc, &page, 1, 0) == 0;
  if (ok) {
    const int32_t count = static_cast<int32_t>(out.size());
    ok = ops.PageRead(page, out.data(), count) == count;
  }
  ops.Free(doc);
  return ok;
}

struct MemoryFile {
  const std::vector<uint8_t>* bytes;
  size_t at;
};

void ReadFromMemory(png_structp png, png_bytep to, png_size_t count) {
  auto* file = static_cast<MemoryFile*>(png_get_io_ptr(png));
  if (file->bytes->size() - file->at < count) png_error(png, "read past the end of the file");
  std::memcpy(to, file->bytes->data() + file->at, count);
  file->at += count;
}

// libpng's row API, as a reader of samples as stored would call it: every
// pass of every row into the whole image, no gamma.
bool DecodeWithLibpngRows(const Photograph& photo, std::vector<uint8_t>& out, bool scale16) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  MemoryFile file{&photo.file, 0};
  std::vector<png_bytep> rows(photo.height);
  bool ok = false;
  if (setjmp(png_jmpbuf(png)) == 0) {
    png_set_read_fn(png, &file, ReadFromMemory);
    png_read_info(png, info);
    if (scale16) png_set_scale_16(png);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    const size_t rowBytes = png_get_rowbytes(png, info);
    if (rowBytes * photo.height == out.size()) {
      for (png_uint_32 y = 0; y < photo.height; ++y) rows[y] = out.data() + y * rowBytes;
      png_read_image(png, rows.data());
      png_read_end(png, nullptr);
      ok = true;
    }
  }
  png_destroy_read_struct(&png, &info, nullptr);
  return ok;
}

bool DecodeWithLibpng(const Photograph& photo, std::vector<uint8_t>& out) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, photo.file.data(), photo.file.size())) return false;
  image.format = IsGrey(photo) ? PNG_FORMAT_GRAY : PNG_FORMAT_RGB;
  return png_image_finish_read(&image, nullptr, out.data(), 0, nullptr) != 0;
}

// Without decode flags libspng applies neither gamma nor transparency: its
// rows are the file's samples, as the driver's are.
bool DecodeWithLibspngAs(const Photograph& photo, std::vector<uint8_t>& out, int format) {
  spng_ctx* ctx = spng_ctx_new(0);
  if (!ctx) return false;
  const bool ok = spng_set_png_buffer(ctx, photo.file.data(), photo.file.size()) == 0 &&
                  spng_decode_image(ctx, out.data(), out.size(), format, 0) == 0;
  spng_ctx_free(ctx);
  return ok;
}

bool DecodeWithLibspng(const Photograph& photo, std::vector<uint8_t>& out) {
  return DecodeWithLibspngAs(photo, out, IsGrey(photo) ? SPNG_FMT_G8 : SPNG_FMT_RGB8);
}

// The reference decoders of a corpus.
bool DecodeWithLibpngFor(const Corpus& corpus, const Photograph& photo, std::vector<uint8_t>& out) {
  if (corpus.reference == Reference::kSimplified) return DecodeWithLibpng(photo, out);
  return DecodeWithLibpngRows(photo, out, corpus.reference == Reference::kRowsScaled16);
}

bool DecodeWithLibspngFor(const Corpus& corpus, const Photograph& photo, std::vector<uint8_t>& out) {
  switch (corpus.reference) {
    case Reference::kSimplified: return DecodeWithLibspng(photo, out);
    case Reference::kRows: return DecodeWithLibspngAs(photo, out, SPNG_FMT_RAW);
    default: return DecodeWithLibspngAs(photo, out, SPNG_FMT_RGB8);
  }
}

// The 8-bit grey and RGB files of the folder, with their rows as libspng
// decodes them; the files of PngSuite carry gamma chunks, which libpng's
// simplified API applies.
std::vector<Photograph> LoadFiles(const std::string& folder) {
  std::vector<Photograph> files;
  for (Photograph& photo : bench::ReadPngFiles(folder)) {
    spng_ctx* ctx = spng_ctx_new(0);
    spng_ihdr ihdr{};
    const bool known = ctx && spng_set_png_buffer(ctx, photo.file.data(), photo.file.size()) == 0 &&
                       spng_get_ihdr(ctx, &ihdr) == 0;
    spng_ctx_free(ctx);
    const bool grey = ihdr.color_type == SPNG_COLOR_TYPE_GRAYSCALE;
    if (!known || ihdr.bit_depth != 8 || (!grey && ihdr.color_type != SPNG_COLOR_TYPE_TRUECOLOR)) continue;
    photo.width = ihdr.width;
    photo.height = ihdr.height;
    photo.pixels.resize(size_t{ihdr.width} * ihdr.height * (grey ? 1 : 3));
    if (!DecodeWithLibspng(photo, photo.pixels)) return {};
    files.push_back(std::move(photo));
  }
  return files;
}

// The files of the folder with their rows as libpng's row API reads them,
// 16-bit samples scaled to 8 bits or not.
std::vector<Photograph> LoadRows(const std::string& folder, bool scale16) {
  std::vector<Photograph> files = bench::ReadPngFiles(folder);
  for (Photograph& photo : files) {
    spng_ctx* ctx = spng_ctx_new(0);
    spng_ihdr ihdr{};
    const bool known = ctx && spng_set_png_buffer(ctx, photo.file.data(), photo.file.size()) == 0 &&
                       spng_get_ihdr(ctx, &ihdr) == 0;
    spng_ctx_free(ctx);
    if (!known) return {};
    const size_t channels = ihdr.color_type == SPNG_COLOR_TYPE_TRUECOLOR ? 3 : 1;
    const size_t sampleBytes = ihdr.bit_depth == 16 && !scale16 ? 2 : 1;
    photo.width = ihdr.width;
    photo.height = ihdr.height;
    photo.pixels.resize(size_t{ihdr.width} * ihdr.height * channels * sampleBytes);
    if (!DecodeWithLibpngRows(photo, photo.pixels, scale16)) return {};
  }
  return files;
}

Corpus MakeCorpus(std::string name, std::vector<Photograph> files, uint32_t options = 0,
                  Reference reference = Reference::kSimplified) {
  Corpus corpus{std::move(name), std::move(files)};
  corpus.options = options;
  corpus.reference = reference;
  for (const Photograph& photo : corpus.files) corpus.pixelBytes += photo.pixels.size();
  // About 10 MB of pixels per timing.
  corpus.passes = corpus.pixelBytes ? std::max<int>(1, static_cast<int>(10'000'000 / corpus.pixelBytes)) : 1;
  return corpus;
}

// The best time of one decoder over the corpus, in seconds: its rounds taken
// in turn with the others, so that a change of clock speed hits all alike.
struct Times {
  double ours = 1e30, oursUnchecked = 1e30, libpng = 1e30, libspng = 1e30;
};

template <typename Decode>
double TimePasses(const Corpus& corpus, std::vector<std::vector<uint8_t>>& outputs, Decode decode) {
  const auto start = std::chrono::steady_clock::now();
  for (int pass = 0; pass < corpus.passes; ++pass)
    for (size_t i = 0; i < corpus.files.size(); ++i) decode(corpus.files[i], outputs[i]);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  bench::DriverBench setup;
  if (!bench::SetUpDriverBench(argc, argv, &setup)) return 1;
  const QelDriverOps& ops = setup.driver.ops;

  std::vector<Corpus> corpora;
  corpora.push_back(MakeCorpus("kodak (as stored)", std::move(setup.photos)));
  for (const char* name : {"kodak-adaptive", "kodak-grey", "pngsuite-small"}) {
    std::vector<Photograph> files = LoadFiles(std::string(QEL_CORPORA_DIR) + "/" + name);
    if (files.empty()) {
      std::fprintf(stderr, "no PNG files in %s/%s: build the target bench_corpora\n", QEL_CORPORA_DIR, name);
      return 1;
    }
    corpora.push_back(MakeCorpus(name, std::move(files)));
  }
  struct Wide {
    const char* name;
    const char* folder;
    uint32_t options;
    Reference reference;
  };
  const Wide wide[] = {
      {"kodak-interlaced", "kodak-interlaced", kQelPngOptionReadAll, Reference::kRows},
      {"grey-interlaced", "kodak-grey-interlaced", kQelPngOptionReadAll, Reference::kRows},
      {"kodak-16", "kodak-16", kQelPngOptionReadAll, Reference::kRows},
      {"16-interlaced", "kodak-16-interlaced", kQelPngOptionReadAll, Reference::kRows},
      {"kodak-16 as 8", "kodak-16", kQelPngOptionReadAll | kQelPngOptionScale16, Reference::kRowsScaled16},
  };
  for (const Wide& w : wide) {
    std::vector<Photograph> files = LoadRows(std::string(QEL_CORPORA_DIR) + "/" + w.folder,
                                             w.reference == Reference::kRowsScaled16);
    if (files.empty()) {
      std::fprintf(stderr, "no PNG files in %s/%s: build the target bench_corpora\n", QEL_CORPORA_DIR, w.folder);
      return 1;
    }
    corpora.push_back(MakeCorpus(w.name, std::move(files), w.options, w.reference));
  }

  if (argc > 3) {
    const std::string only = argv[3];
    std::erase_if(corpora, [&](const Corpus& corpus) { return only != corpus.name; });
    if (corpora.empty()) {
      std::fprintf(stderr, "no corpus %s\n", only.c_str());
      return 1;
    }
  }
  const bool oursOnly = argc > 4 && std::string(argv[4]) == "ours";

  std::printf("best of %d rounds; MB/s of pixels delivered; ours with its integrity checks, then without\n\n",
              setup.rounds);
  std::printf("%-18s %5s %7s %6s %8s %8s %8s %8s %9s %9s %9s %9s  %s\n", "corpus", "files", "MB", "passes", "ours",
              "no check", "libpng", "libspng", "/ libpng", "/ libspng", "nc/libpng", "nc/libspng", "rows CRC-32");
  for (const Corpus& corpus : corpora) {
    std::vector<std::vector<uint8_t>> outputs;
    uLong rowsCrc = crc32(0, nullptr, 0);
    for (const Photograph& photo : corpus.files) {
      outputs.emplace_back(photo.pixels.size());
      // Each must deliver the rows the reference decoded when it was loaded.
      for (uint32_t checks : {0u, kQelPngOptionNoChecks}) {
        if (!DecodeWithDriver(ops, photo, outputs.back(), corpus.options | checks) || outputs.back() != photo.pixels) {
          std::fprintf(stderr, "the driver does not decode %s/%s to the reference's rows\n", corpus.name.c_str(),
                       photo.name.c_str());
          return 1;
        }
      }
      rowsCrc = crc32(rowsCrc, outputs.back().data(), static_cast<uInt>(outputs.back().size()));
      std::vector<uint8_t> check(photo.pixels.size());
      if (!DecodeWithLibpngFor(corpus, photo, check) || !DecodeWithLibspngFor(corpus, photo, check)) {
        std::fprintf(stderr, "a reference cannot decode %s/%s\n", corpus.name.c_str(), photo.name.c_str());
        return 1;
      }
    }
    const auto withDriver = [&](const Photograph& photo, std::vector<uint8_t>& out) {
      DecodeWithDriver(ops, photo, out, corpus.options);
    };
    const auto withDriverUnchecked = [&](const Photograph& photo, std::vector<uint8_t>& out) {
      DecodeWithDriver(ops, photo, out, corpus.options | kQelPngOptionNoChecks);
    };
    const auto withLibpng = [&](const Photograph& photo, std::vector<uint8_t>& out) {
      DecodeWithLibpngFor(corpus, photo, out);
    };
    const auto withLibspng = [&](const Photograph& photo, std::vector<uint8_t>& out) {
      DecodeWithLibspngFor(corpus, photo, out);
    };
    Times best;
    for (int round = 0; round < setup.rounds; ++round) {
      best.ours = std::min(best.ours, TimePasses(corpus, outputs, withDriver));
      if (oursOnly) continue;
      best.oursUnchecked = std::min(best.oursUnchecked, TimePasses(corpus, outputs, withDriverUnchecked));
      best.libpng = std::min(best.libpng, TimePasses(corpus, outputs, withLibpng));
      best.libspng = std::min(best.libspng, TimePasses(corpus, outputs, withLibspng));
    }
    const double megabytes = corpus.pixelBytes * static_cast<double>(corpus.passes) / 1e6;
    std::printf("%-18s %5zu %7.2f %6d %8.1f %8.1f %8.1f %8.1f %8.2fx %8.2fx %8.2fx %8.2fx  %08lx\n",
                corpus.name.c_str(), corpus.files.size(), corpus.pixelBytes / 1e6, corpus.passes, megabytes / best.ours,
                megabytes / best.oursUnchecked, megabytes / best.libpng, megabytes / best.libspng,
                best.libpng / best.ours, best.libspng / best.ours, best.libpng / best.oursUnchecked,
                best.libspng / best.oursUnchecked, rowsCrc);
  }
  HostDriverUnload(&setup.driver);
  return 0;
}
