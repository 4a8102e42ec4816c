// Decoding real PNG files: the driver's QelPngPageRead, loaded as a host
// loads it, against libpng's simplified reading API and libspng, all from
// memory, taking turns in one run on the same files. Four corpora: the Kodak
// photographs as stored (written by another encoder, mostly Sub), the same
// re-saved with adaptive filters, the same as 8-bit grey, and the small 8-bit
// grey and RGB files of PngSuite (the last three made at build time in
// QEL_CORPORA_DIR by make_corpora.py). Every decoder delivers what the driver
// delivers: one byte per pixel for grey, three for RGB.
//
// Prints, per corpus, each decoder's throughput in megabytes of pixels per
// second (the best of the rounds), the driver's ratio to each reference with
// its integrity checks on (as a host that asks for nothing reads; libpng and
// libspng check CRCs and the Adler-32 too) and off (kQelPngOptionNoChecks),
// and the CRC-32 of every row the driver delivered, which shows that a change
// of speed left the rows alone.
//
//   png_decode_bench [kodak folder] [rounds]

#include <png.h>
#include <spng.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "bench/driver_bench.h"
#include "bench/memory_streams.h"
#include "driver/qelpng_options.h"

namespace {

using bench::Photograph;

struct Corpus {
  std::string name;
  std::vector<Photograph> files;
  size_t pixelBytes = 0;
  int passes = 1;  // passes over the corpus in one timing, so that small corpora take long enough to time
};

bool IsGrey(const Photograph& photo) { return photo.pixels.size() == size_t{photo.width} * photo.height; }

// The file through the driver: open, one request for all its rows, close;
// without checks the host turns the integrity checks off.
bool DecodeWithDriver(const QelDriverOps& ops, const Photograph& photo, std::vector<uint8_t>& out, bool checks = true) {
  static const IOFns fns = bench::MemoryFns();
  bench::Streams().source = &photo.file;
  PngDocument* doc = nullptr;
  if (ops.New(&doc) != 0) return false;
  ops.SetIOFns(doc, &fns);
  TagSet tags = ops.DocTags(doc);
  TagPutData(TagSetFind(tags, kTagFileName), 0, kTagAscii, 6, "bench");
  if (!checks) {
    Tag options = TagCreate(kQelPngTagOptions, kTagLong, 0);
    TagSetAdd(tags, options);
    TagPutValue(options, static_cast<int32_t>(kQelPngOptionNoChecks));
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

bool DecodeWithLibpng(const Photograph& photo, std::vector<uint8_t>& out) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, photo.file.data(), photo.file.size())) return false;
  image.format = IsGrey(photo) ? PNG_FORMAT_GRAY : PNG_FORMAT_RGB;
  return png_image_finish_read(&image, nullptr, out.data(), 0, nullptr) != 0;
}

// Without decode flags libspng applies neither gamma nor transparency: its
// rows are the file's samples, as the driver's are.
bool DecodeWithLibspng(const Photograph& photo, std::vector<uint8_t>& out) {
  spng_ctx* ctx = spng_ctx_new(0);
  if (!ctx) return false;
  const int format = IsGrey(photo) ? SPNG_FMT_G8 : SPNG_FMT_RGB8;
  const bool ok = spng_set_png_buffer(ctx, photo.file.data(), photo.file.size()) == 0 &&
                  spng_decode_image(ctx, out.data(), out.size(), format, 0) == 0;
  spng_ctx_free(ctx);
  return ok;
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

Corpus MakeCorpus(std::string name, std::vector<Photograph> files) {
  Corpus corpus{std::move(name), std::move(files)};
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

  std::printf("best of %d rounds; MB/s of pixels delivered\n\n", setup.rounds);
  std::printf("%-18s %5s %7s %6s %9s %9s %9s %9s %10s %11s %10s %11s  %s\n", "corpus", "files", "MB", "passes",
              "ours", "unchecked", "libpng", "libspng", "/ libpng", "/ libspng", "unchecked", "unchecked", "rows CRC-32");
  for (const Corpus& corpus : corpora) {
    std::vector<std::vector<uint8_t>> outputs;
    uLong rowsCrc = crc32(0, nullptr, 0);
    for (const Photograph& photo : corpus.files) {
      outputs.emplace_back(photo.pixels.size());
      // Each must deliver the rows the reference decoded when it was loaded.
      if (!DecodeWithDriver(ops, photo, outputs.back()) || outputs.back() != photo.pixels ||
          !DecodeWithDriver(ops, photo, outputs.back(), false) || outputs.back() != photo.pixels) {
        std::fprintf(stderr, "the driver does not decode %s/%s to the reference's rows\n", corpus.name.c_str(),
                     photo.name.c_str());
        return 1;
      }
      rowsCrc = crc32(rowsCrc, outputs.back().data(), static_cast<uInt>(outputs.back().size()));
      std::vector<uint8_t> check(photo.pixels.size());
      if (!DecodeWithLibpng(photo, check) || !DecodeWithLibspng(photo, check)) {
        std::fprintf(stderr, "a reference cannot decode %s/%s\n", corpus.name.c_str(), photo.name.c_str());
        return 1;
      }
    }
    const auto withDriver = [&](const Photograph& photo, std::vector<uint8_t>& out) {
      DecodeWithDriver(ops, photo, out);
    };
    const auto withDriverUnchecked = [&](const Photograph& photo, std::vector<uint8_t>& out) {
      DecodeWithDriver(ops, photo, out, false);
    };
    Times best;
    for (int round = 0; round < setup.rounds; ++round) {
      best.ours = std::min(best.ours, TimePasses(corpus, outputs, withDriver));
      best.oursUnchecked = std::min(best.oursUnchecked, TimePasses(corpus, outputs, withDriverUnchecked));
      best.libpng = std::min(best.libpng, TimePasses(corpus, outputs, DecodeWithLibpng));
      best.libspng = std::min(best.libspng, TimePasses(corpus, outputs, DecodeWithLibspng));
    }
    const double megabytes = corpus.pixelBytes * static_cast<double>(corpus.passes) / 1e6;
    std::printf("%-18s %5zu %7.2f %6d %9.1f %9.1f %9.1f %9.1f %9.2fx %10.2fx %9.2fx %10.2fx  %08lx\n",
                corpus.name.c_str(), corpus.files.size(), corpus.pixelBytes / 1e6, corpus.passes,
                megabytes / best.ours, megabytes / best.oursUnchecked, megabytes / best.libpng,
                megabytes / best.libspng, best.libpng / best.ours, best.libspng / best.ours,
                best.libpng / best.oursUnchecked, best.libspng / best.oursUnchecked, rowsCrc);
  }
  HostDriverUnload(&setup.driver);
  return 0;
}
