// What one call of an operation costs the host, apart from the work it asks
// for: every operation that takes an instance or a page first looks it up in
// the record of live objects. Times, with the driver loaded as a host loads
// it and the files in memory:
//   - the cheapest operations (QelPngDocPageCount, QelPngPageTags), in
//     nanoseconds a call, and an instance and a page made and released;
//   - the Kodak photographs decoded with one QelPngPageRead a row, the most
//     calls a host makes, against one request for the whole image, as a
//     ratio measured in the same run.
//
//   call_cost_bench [kodak folder] [rounds]

#include <chrono>
#include <cstdio>

#include "bench/driver_bench.h"
#include "bench/memory_streams.h"

namespace {

using bench::Photograph;
using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

struct Opened {
  PngDocument* doc = nullptr;
  PngPage* page = nullptr;
};

Opened Open(const QelDriverOps& ops, const Photograph& photo) {
  static const IOFns fns = bench::MemoryFns();
  bench::Streams().source = &photo.file;
  Opened opened;
  if (ops.New(&opened.doc) != 0) return {};
  ops.SetIOFns(opened.doc, &fns);
  TagPutData(TagSetFind(ops.DocTags(opened.doc), kTagFileName), 0, kTagAscii, 6, "bench");
  if (ops.DocOpen(opened.doc) != 0 || ops.PageOpen(opened.doc, &opened.page, 1, 0) != 0) {
    ops.Free(opened.doc);
    return {};
  }
  return opened;
}

// The photograph's rows in requests of request bytes; false when they are not
// the reference's.
bool Decode(const QelDriverOps& ops, const Photograph& photo, int32_t request, std::vector<uint8_t>& out) {
  Opened opened = Open(ops, photo);
  if (!opened.page) return false;
  bool ok = true;
  for (size_t at = 0; ok && at < out.size(); at += static_cast<size_t>(request))
    ok = ops.PageRead(opened.page, out.data() + at, request) == request;
  ops.Free(opened.doc);
  return ok && out == photo.pixels;
}

}  // namespace

int main(int argc, char** argv) {
  bench::DriverBench setup;
  if (!bench::SetUpDriverBench(argc, argv, &setup)) return 1;
  const QelDriverOps& ops = setup.driver.ops;

  Opened opened = Open(ops, setup.photos.front());
  if (!opened.page) {
    std::fprintf(stderr, "the driver cannot open %s\n", setup.photos.front().name.c_str());
    return 1;
  }
  constexpr int kCalls = 20'000'000;
  constexpr int kLifetimes = 200'000;
  double countSeconds = 1e30, tagsSeconds = 1e30, instanceSeconds = 1e30, pageSeconds = 1e30;
  int64_t sink = 0, failures = 0;
  for (int round = 0; round < setup.rounds; ++round) {
    auto start = Clock::now();
    for (int i = 0; i < kCalls; ++i) sink += ops.DocPageCount(opened.doc);
    countSeconds = std::min(countSeconds, Seconds(start));
    start = Clock::now();
    for (int i = 0; i < kCalls; ++i) sink += ops.PageTags(opened.page) != nullptr;
    tagsSeconds = std::min(tagsSeconds, Seconds(start));
    start = Clock::now();
    for (int i = 0; i < kLifetimes; ++i) {
      PngDocument* doc = nullptr;
      failures += ops.New(&doc) != 0 || ops.Free(doc) != 0;
    }
    instanceSeconds = std::min(instanceSeconds, Seconds(start));
    start = Clock::now();
    for (int i = 0; i < kLifetimes; ++i) {
      PngPage* page = nullptr;
      failures += ops.PageOpen(opened.doc, &page, 1, 0) != 0 || ops.PageClose(page) != 0;
    }
    pageSeconds = std::min(pageSeconds, Seconds(start));
  }
  ops.Free(opened.doc);
  if (sink != int64_t{2} * kCalls * setup.rounds || failures != 0) {
    std::fprintf(stderr, "a call answered wrongly\n");
    return 1;
  }
  std::printf("best of %d rounds\n", setup.rounds);
  std::printf("QelPngDocPageCount                  %8.1f ns a call\n", countSeconds / kCalls * 1e9);
  std::printf("QelPngPageTags                      %8.1f ns a call\n", tagsSeconds / kCalls * 1e9);
  std::printf("QelPngNew and QelPngFree            %8.1f ns\n", instanceSeconds / kLifetimes * 1e9);
  std::printf("QelPngPageOpen and QelPngPageClose  %8.1f ns (a header read, engine and buffers made)\n",
              pageSeconds / kLifetimes * 1e9);

  size_t pixelBytes = 0;
  std::vector<std::vector<uint8_t>> outputs;
  for (const Photograph& photo : setup.photos) {
    pixelBytes += photo.pixels.size();
    outputs.emplace_back(photo.pixels.size());
  }
  double wholeSeconds = 1e30, rowSeconds = 1e30;
  size_t requests = 0;
  for (int round = 0; round < setup.rounds; ++round) {
    auto start = Clock::now();
    for (size_t i = 0; i < setup.photos.size(); ++i) {
      const Photograph& photo = setup.photos[i];
      if (!Decode(ops, photo, static_cast<int32_t>(photo.pixels.size()), outputs[i])) {
        std::fprintf(stderr, "the driver does not decode %s to the reference's rows\n", photo.name.c_str());
        return 1;
      }
    }
    wholeSeconds = std::min(wholeSeconds, Seconds(start));
    start = Clock::now();
    requests = 0;
    for (size_t i = 0; i < setup.photos.size(); ++i) {
      const Photograph& photo = setup.photos[i];
      if (!Decode(ops, photo, static_cast<int32_t>(photo.width * 3), outputs[i])) {
        std::fprintf(stderr, "the driver does not decode %s row by row\n", photo.name.c_str());
        return 1;
      }
      requests += photo.height;
    }
    rowSeconds = std::min(rowSeconds, Seconds(start));
  }
  std::printf("kodak, one request an image %8.1f MB/s\n", pixelBytes / wholeSeconds / 1e6);
  std::printf("kodak, one request a row    %8.1f MB/s (%zu requests), %.4fx the speed of one an image\n",
              pixelBytes / rowSeconds / 1e6, requests, wholeSeconds / rowSeconds);
  HostDriverUnload(&setup.driver);
  return 0;
}
