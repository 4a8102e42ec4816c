// A page holds the same memory whatever the image's height: an image of
// 20000 x 20000 grey pixels (400 MB) is decoded from a file that stream
// functions of this test make up as they are asked, and encoded into stream
// functions that check it as it arrives. Nothing of either image is stored.
// Natively, the heap's peak during each is measured and must stay under a
// bound that does not depend on the image.

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "support/error_codes.h"
#include "tests/common/driver_fixture.h"
#include "tests/common/driver_session.h"

// The heap is measured by taking the place of malloc and free: not where the
// sanitizer has taken it, and not on win32, where the driver's blocks come
// from the system heap.
#if !defined(_WIN32) && !defined(__SANITIZE_ADDRESS__)
#define QEL_MEASURE_HEAP 1
#endif

#if defined(QEL_MEASURE_HEAP)
#include <malloc.h>
#if __has_include(<valgrind/valgrind.h>)
#include <valgrind/valgrind.h>
bool RunningUnderValgrind() { return RUNNING_ON_VALGRIND != 0; }
#else
bool RunningUnderValgrind() { return false; }
#endif

// Every allocation of the process, the driver's included (its library
// resolves malloc and free to these), counted by its usable size.
extern "C" void* __libc_malloc(size_t);
extern "C" void* __libc_calloc(size_t, size_t);
extern "C" void* __libc_realloc(void*, size_t);
extern "C" void __libc_free(void*);

namespace {
std::atomic<int64_t> heapInUse{0};
std::atomic<int64_t> heapPeak{0};

void Counted(void* block) {
  if (!block) return;
  const int64_t now = heapInUse += static_cast<int64_t>(malloc_usable_size(block));
  int64_t peak = heapPeak.load();
  while (now > peak && !heapPeak.compare_exchange_weak(peak, now)) {
  }
}
void Uncounted(void* block) {
  if (block) heapInUse -= static_cast<int64_t>(malloc_usable_size(block));
}
}  // namespace

extern "C" void* malloc(size_t size) {
  void* block = __libc_malloc(size);
  Counted(block);
  return block;
}
extern "C" void* calloc(size_t count, size_t size) {
  void* block = __libc_calloc(count, size);
  Counted(block);
  return block;
}
extern "C" void* realloc(void* old, size_t size) {
  Uncounted(old);
  void* block = __libc_realloc(old, size);
  Counted(block ? block : (size ? old : nullptr));
  return block;
}
extern "C" void free(void* block) {
  Uncounted(block);
  __libc_free(block);
}
#endif

namespace {

using namespace testing_support;

constexpr uint32_t kWidth = 20000;
constexpr uint32_t kHeight = 20000;
constexpr uint64_t kStride = kWidth + 1;  // the filter type byte and the row
constexpr uint64_t kRawSize = kStride * kHeight;
// The bound on what decoding or encoding may add to the heap: a page's
// buffers and row buffers, its engine, and the checking zlib of this test.
// The image is 400 MB; memory that grew with it would pass this at once.
constexpr int64_t kHeapBound = 1 << 20;

uint8_t Pixel(uint32_t x, uint32_t y) { return static_cast<uint8_t>(x + 3 * y); }

void PutBigEndian(uint8_t* to, uint32_t value) {
  for (int i = 0; i < 4; ++i) to[i] = static_cast<uint8_t>(value >> (24 - 8 * i));
}

// Adam7's passes over the image: where each begins in the data, its rows and
// columns, and the steps between them.
struct PassGeometry {
  uint32_t firstRow, firstColumn, rowStep, columnStep, rows, columns;
  uint64_t start;
};
constexpr std::array<PassGeometry, 7> Adam7Passes() {
  constexpr uint32_t kPass[7][4] = {{0, 0, 8, 8}, {0, 4, 8, 8}, {4, 0, 8, 4}, {0, 2, 4, 4},
                                    {2, 0, 4, 2}, {0, 1, 2, 2}, {1, 0, 2, 1}};
  std::array<PassGeometry, 7> passes{};
  uint64_t start = 0;
  for (int p = 0; p < 7; ++p) {
    const uint32_t rows = (kHeight - kPass[p][0] + kPass[p][2] - 1) / kPass[p][2];
    const uint32_t columns = (kWidth - kPass[p][1] + kPass[p][3] - 1) / kPass[p][3];
    passes[p] = {kPass[p][0], kPass[p][1], kPass[p][2], kPass[p][3], rows, columns, start};
    start += uint64_t{rows} * (columns + 1);
  }
  return passes;
}
constexpr std::array<PassGeometry, 7> kPasses = Adam7Passes();
constexpr uint64_t kInterlacedRawSize = kPasses[6].start + uint64_t{kPasses[6].rows} * (kPasses[6].columns + 1);

// The file read: signature, IHDR, IDAT chunks of 1 MiB holding a zlib stream
// of stored blocks, IEND. Even rows (or rows of a pass) are filtered with
// None, odd ones with Up (each byte then is 3 times the rows between).
// Interlaced, the data holds Adam7's seven passes. The chunks carry their
// CRCs and the stream its Adler-32, all computed once, piece by piece, for
// the reader checks them.
struct SourceBytes {
  virtual ~SourceBytes() = default;
  virtual void Read(uint64_t position, uint8_t* to, size_t count) const = 0;
  virtual uint64_t Size() const = 0;
};

template <bool kInterlaced>
class SourceFile : public SourceBytes {
 public:
  static constexpr uint64_t kRawSize = kInterlaced ? kInterlacedRawSize : ::kRawSize;
  static constexpr uint64_t kBlock = 65535;
  static constexpr uint64_t kBlocks = (kRawSize + kBlock - 1) / kBlock;
  static constexpr uint64_t kZlibSize = 2 + kBlocks * 5 + kRawSize + 4;
  static constexpr uint64_t kChunk = 1 << 20;
  static constexpr uint64_t kChunks = (kZlibSize + kChunk - 1) / kChunk;
  static constexpr uint64_t kFirstChunk = 8 + 25;
  static constexpr uint64_t kSize = kFirstChunk + kChunks * 12 + kZlibSize + 12;

  SourceFile() {
    std::vector<uint8_t> piece(1 << 16);
    uLong adler = adler32(0, nullptr, 0);
    for (uint64_t at = 0; at < kRawSize; at += piece.size()) {
      const size_t n = static_cast<size_t>(std::min<uint64_t>(piece.size(), kRawSize - at));
      FillRaw(at, piece.data(), n);
      adler = adler32(adler, piece.data(), static_cast<uInt>(n));
    }
    adler_ = static_cast<uint32_t>(adler);
    ihdrCrc_ = static_cast<uint32_t>(crc32(0, kHead + 12, 17));
    for (uint64_t chunk = 0; chunk < kChunks; ++chunk) {
      uLong crc = crc32(0, reinterpret_cast<const Bytef*>("IDAT"), 4);
      const uint64_t end = std::min(kZlibSize, (chunk + 1) * kChunk);
      for (uint64_t z = chunk * kChunk; z < end;) {
        const size_t n = ZlibBytes(z, piece.data(), static_cast<size_t>(std::min<uint64_t>(piece.size(), end - z)));
        crc = crc32(crc, piece.data(), static_cast<uInt>(n));
        z += n;
      }
      idatCrcs_.push_back(static_cast<uint32_t>(crc));
    }
  }

  uint64_t Size() const override { return kSize; }

  void Read(uint64_t position, uint8_t* to, size_t count) const override {
    while (count > 0) {
      size_t n = 1;
      if (position >= kFirstChunk && position < kSize - 12) {
        const uint64_t chunk = (position - kFirstChunk) / (kChunk + 12);
        const uint64_t inChunk = (position - kFirstChunk) % (kChunk + 12);
        const uint64_t payload = std::min(kChunk, kZlibSize - chunk * kChunk);
        if (inChunk >= 8 && inChunk < 8 + payload) {
          n = static_cast<size_t>(std::min<uint64_t>(count, 8 + payload - inChunk));
          n = ZlibBytes(chunk * kChunk + inChunk - 8, to, n);
        } else {
          *to = FrameByte(position, chunk, inChunk, payload);
        }
      } else {
        *to = FrameByte(position, 0, 0, 0);
      }
      position += n;
      to += n;
      count -= n;
    }
  }

 private:
  static void FillRaw(uint64_t at, uint8_t* to, size_t n) {
    if constexpr (kInterlaced) {
      FillPasses(at, to, n);
      return;
    }
    while (n > 0) {
      const uint32_t y = static_cast<uint32_t>(at / kStride);
      const uint32_t x = static_cast<uint32_t>(at % kStride);
      const size_t run = static_cast<size_t>(std::min<uint64_t>(n, kStride - x));
      for (size_t i = 0; i < run; ++i) {
        const uint32_t column = x + static_cast<uint32_t>(i);
        to[i] = column == 0 ? static_cast<uint8_t>(y % 2 ? 2 : 0) : y % 2 ? 3 : Pixel(column - 1, y);
      }
      at += run;
      to += run;
      n -= run;
    }
  }

  // The passes' bytes, a run of one pass row at a time.
  static void FillPasses(uint64_t at, uint8_t* to, size_t n) {
    while (n > 0) {
      int p = 6;
      while (at < kPasses[p].start) --p;
      const PassGeometry& pass = kPasses[p];
      const uint64_t stride = pass.columns + 1;
      const auto row = static_cast<uint32_t>((at - pass.start) / stride);
      const auto column = static_cast<uint32_t>((at - pass.start) % stride);
      const uint32_t y = pass.firstRow + row * pass.rowStep;
      const size_t run = static_cast<size_t>(std::min<uint64_t>(n, stride - column));
      for (size_t i = 0; i < run; ++i) {
        const uint32_t c = column + static_cast<uint32_t>(i);
        to[i] = c == 0 ? static_cast<uint8_t>(row % 2 ? 2 : 0)
                : row % 2 ? static_cast<uint8_t>(3 * pass.rowStep)
                          : Pixel(pass.firstColumn + (c - 1) * pass.columnStep, y);
      }
      at += run;
      to += run;
      n -= run;
    }
  }

  // Up to n bytes of the zlib stream from z on, not beyond one stretch; their number.
  size_t ZlibBytes(uint64_t z, uint8_t* to, size_t n) const {
    if (z < 2) {
      *to = z == 0 ? 0x78 : 0x01;
      return 1;
    }
    if (z >= kZlibSize - 4) {
      *to = static_cast<uint8_t>(adler_ >> (24 - 8 * (z - (kZlibSize - 4))));
      return 1;
    }
    const uint64_t block = (z - 2) / (kBlock + 5), inBlock = (z - 2) % (kBlock + 5);
    const uint64_t length = std::min(kBlock, kRawSize - block * kBlock);
    if (inBlock < 5) {
      const uint8_t header[5] = {static_cast<uint8_t>(block + 1 == kBlocks), static_cast<uint8_t>(length),
                                 static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(~length),
                                 static_cast<uint8_t>(~length >> 8)};
      *to = header[inBlock];
      return 1;
    }
    const size_t run = static_cast<size_t>(std::min<uint64_t>(n, 5 + length - inBlock));
    FillRaw(block * kBlock + inBlock - 5, to, run);
    return run;
  }

  // Signature and IHDR without its CRC.
  static constexpr uint8_t kHead[29] = {0x89, 'P', 'N', 'G', 13, 10, 26, 10, 0, 0, 0, 13, 'I', 'H', 'D',
                                        'R', 0, 0, 0x4E, 0x20, 0, 0, 0x4E, 0x20, 8, 0, 0, 0, kInterlaced};

  // Signature, IHDR, chunk headers and CRCs, IEND.
  uint8_t FrameByte(uint64_t position, uint64_t chunk, uint64_t inChunk, uint64_t payload) const {
    static const uint8_t kIend[12] = {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82};
    if (position < sizeof kHead) return kHead[position];
    if (position < kFirstChunk) return static_cast<uint8_t>(ihdrCrc_ >> (24 - 8 * (position - sizeof kHead)));
    if (position >= kSize - 12) return kIend[position - (kSize - 12)];
    if (inChunk < 8) {
      uint8_t header[8] = {0, 0, 0, 0, 'I', 'D', 'A', 'T'};
      PutBigEndian(header, static_cast<uint32_t>(payload));
      return header[inChunk];
    }
    return static_cast<uint8_t>(idatCrcs_[chunk] >> (24 - 8 * (inChunk - 8 - payload)));
  }

  uint32_t adler_ = 0;
  uint32_t ihdrCrc_ = 0;
  std::vector<uint32_t> idatCrcs_;
};

// The file written, checked as it arrives: the header, then the IDAT data
// through zlib (its Adler-32 included) and a CRC-32, row by row against the
// pixels given; the last 16 bytes (IDAT CRC and IEND) are held back until the
// writer goes back to put the IDAT length in place.
class SinkFile {
 public:
  SinkFile() { inflateInit(&zlib_); }
  ~SinkFile() { inflateEnd(&zlib_); }

  bool Write(const uint8_t* bytes, size_t count) {
    if (position_ == 33 && written_ > 41) {  // the IDAT header again, with its length
      if (count != 8 || std::memcmp(bytes + 4, "IDAT", 4) != 0) return Fail("a rewrite other than the IDAT header");
      idatLengthField_ = (uint32_t{bytes[0]} << 24) | (uint32_t{bytes[1]} << 16) | (bytes[2] << 8) | bytes[3];
      position_ += 8;
      return true;
    }
    if (position_ != written_) return Fail("a write away from the end");
    for (size_t i = 0; i < count; ++i) Take(bytes[i]);
    position_ = written_;
    return error_.empty();
  }
  void Seek(uint64_t position) { position_ = position; }
  uint64_t position() const { return position_; }

  // After the close: the whole image arrived and every check holds.
  std::string Verdict() {
    if (!error_.empty()) return error_;
    Flush();
    const uint8_t kIend[12] = {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82};
    if (held_.size() != 16 || std::memcmp(held_.data() + 4, kIend, 12) != 0) return "no IEND at the end";
    const uint32_t crc = (uint32_t{held_[0]} << 24) | (uint32_t{held_[1]} << 16) | (held_[2] << 8) | held_[3];
    if (crc != static_cast<uint32_t>(crc_)) return "wrong IDAT CRC";
    if (idatLengthField_ != idatBytes_) return "IDAT length field " + std::to_string(idatLengthField_);
    if (!ended_) return "the zlib stream did not end";
    if (row_ != kHeight) return "only " + std::to_string(row_) + " rows";
    return "";
  }

 private:
  bool Fail(const std::string& why) {
    if (error_.empty()) error_ = why;
    return false;
  }

  void Take(uint8_t byte) {
    if (written_ < 41) {
      static const uint8_t kHead[41] = {0x89, 'P', 'N', 'G', 13, 10, 26, 10, 0, 0, 0, 13, 'I', 'H', 'D', 'R',
                                        0, 0, 0x4E, 0x20, 0, 0, 0x4E, 0x20, 8, 0, 0, 0, 0, 0x70, 0x50, 0x2E,
                                        0x6A, 0, 0, 0, 0, 'I', 'D', 'A', 'T'};
      // The IHDR CRC (bytes 29 to 32) is checked by zlib below.
      if (written_ >= 29 && written_ < 33) {
        ihdrCrc_[written_ - 29] = byte;
        if (written_ == 32) {
          const uLong crc = crc32(0, kHead + 12, 17);
          if ((uint32_t{ihdrCrc_[0]} << 24 | uint32_t{ihdrCrc_[1]} << 16 | ihdrCrc_[2] << 8 | ihdrCrc_[3]) != crc)
            Fail("wrong IHDR CRC");
        }
      } else if (byte != kHead[written_]) {
        Fail("unexpected header byte at " + std::to_string(written_));
      }
      if (++written_ == 41) crc_ = crc32(0, reinterpret_cast<const Bytef*>("IDAT"), 4);
      return;
    }
    ++written_;
    held_.push_back(byte);
    if (held_.size() > 16 + 4096) {
      const size_t n = held_.size() - 16;
      Data(held_.data(), n);
      held_.erase(held_.begin(), held_.begin() + static_cast<long>(n));
    }
  }

  void Flush() {
    if (held_.size() > 16) {
      const size_t n = held_.size() - 16;
      Data(held_.data(), n);
      held_.erase(held_.begin(), held_.begin() + static_cast<long>(n));
    }
  }

  void Data(const uint8_t* bytes, size_t n) {
    crc_ = crc32(crc_, bytes, static_cast<uInt>(n));
    idatBytes_ += n;
    zlib_.next_in = const_cast<Bytef*>(bytes);
    zlib_.avail_in = static_cast<uInt>(n);
    while (zlib_.avail_in > 0 && !ended_) {
      zlib_.next_out = out_;
      zlib_.avail_out = sizeof out_;
      const int result = inflate(&zlib_, Z_NO_FLUSH);
      if (result != Z_OK && result != Z_STREAM_END) {
        Fail("zlib: " + std::to_string(result));
        return;
      }
      Rows(out_, sizeof out_ - zlib_.avail_out);
      ended_ = result == Z_STREAM_END;
    }
    if (zlib_.avail_in > 0) Fail("bytes after the zlib stream");
  }

  void Rows(const uint8_t* bytes, size_t n) {
    for (size_t i = 0; i < n; ++i) {
      const uint8_t expected = column_ == 0 ? 0 : Pixel(column_ - 1, row_);
      if (bytes[i] != expected) {
        Fail("row " + std::to_string(row_) + " byte " + std::to_string(column_));
        return;
      }
      if (++column_ == kStride) {
        column_ = 0;
        ++row_;
      }
    }
  }

  z_stream zlib_ = {};
  uint8_t out_[1 << 16];
  uint8_t ihdrCrc_[4] = {};
  std::vector<uint8_t> held_;
  uint64_t position_ = 0, written_ = 0, idatBytes_ = 0;
  uint32_t idatLengthField_ = 0;
  uLong crc_ = 0;
  bool ended_ = false;
  uint32_t row_ = 0, column_ = 0;
  std::string error_;
};

const SourceBytes* source = nullptr;
uint64_t sourcePosition = 0;
SinkFile* sink = nullptr;
constexpr int32_t kSourceHandle = 1, kSinkHandle = 2;

int32_t QEL_API StreamingCreate(const char*, int32_t, int32_t, int32_t, int32_t) { return kSinkHandle; }
int32_t QEL_API StreamingDelete(const char*, int32_t) { return 0; }
int32_t QEL_API StreamingOpen(const char* name, int32_t, int32_t, int32_t, int32_t) {
  return std::strcmp(name, "source.png") == 0 ? kSourceHandle : kStreamOpenFailed;
}
int32_t QEL_API StreamingClose(int32_t) { return 0; }
int32_t QEL_API StreamingWrite(int32_t handle, const void* bytes, int32_t count) {
  return handle == kSinkHandle && sink->Write(static_cast<const uint8_t*>(bytes), static_cast<size_t>(count))
             ? 0
             : kStreamWriteFailed;
}
int32_t QEL_API StreamingRead(int32_t handle, void* buffer, int32_t count) {
  if (handle != kSourceHandle) return kStreamReadFailed;
  const uint64_t n = std::min<uint64_t>(static_cast<uint64_t>(count), source->Size() - std::min(sourcePosition, source->Size()));
  source->Read(sourcePosition, static_cast<uint8_t*>(buffer), static_cast<size_t>(n));
  sourcePosition += n;
  return static_cast<int32_t>(n);
}
int32_t QEL_API StreamingSeek(int32_t handle, int32_t offset, int32_t origin) {
  if (handle == kSourceHandle) {
    const int64_t base = origin == 0 ? 0 : origin == 1 ? static_cast<int64_t>(sourcePosition) : static_cast<int64_t>(source->Size());
    sourcePosition = static_cast<uint64_t>(base + offset);
    return static_cast<int32_t>(sourcePosition);
  }
  const int64_t base = origin == 0 ? 0 : static_cast<int64_t>(sink->position());
  sink->Seek(static_cast<uint64_t>(base + offset));
  return static_cast<int32_t>(sink->position());
}

IOFns StreamingFns() {
  return MakeIOFns(StreamingCreate, StreamingDelete, StreamingOpen, StreamingClose,
                   StreamingWrite, StreamingRead, StreamingSeek);
}

// The heap's growth above where it stood when measuring started.
class HeapWatch {
 public:
  HeapWatch() {
#if defined(QEL_MEASURE_HEAP)
    base_ = heapInUse.load();
    heapPeak = base_;
#endif
  }
  int64_t PeakGrowth() const {
#if defined(QEL_MEASURE_HEAP)
    return heapPeak.load() - base_;
#else
    return -1;
#endif
  }

 private:
  int64_t base_ = 0;
};

using Streaming = LoadedDriver;

static_assert(SourceFile<false>::kSize < 0x7FFFFFFF, "the file fits the driver's 32-bit positions");
static_assert(SourceFile<true>::kSize < 0x7FFFFFFF, "the file fits the driver's 32-bit positions");

// The whole image read in requests of 64 KiB, checked pixel by pixel; the
// heap's peak growth in *growth, or -1 where it is not measured.
template <bool kInterlaced>
void DecodeTwentyThousandSquare(const QelDriverOps& ops, int64_t* growth) {
  const SourceFile<kInterlaced> file;
  source = &file;
  sourcePosition = 0;
  const IOFns fns = StreamingFns();
  std::vector<uint8_t> buffer(1 << 16), expected(kWidth);

  HeapWatch watch;
  OpenedImage opened = OpenForReadingWithOptions(
      ops, "source.png", kInterlaced ? kQelPngOptionReadAll : 0, &fns);
  ASSERT_EQ(opened.docStatus, 0);
  ASSERT_EQ(opened.pageStatus, 0);
#if defined(QEL_MEASURE_HEAP)
  // Valgrind takes malloc's place itself, so nothing is counted under it: the
  // rows are still checked there, the memory bound is not.
  if (!RunningUnderValgrind()) {
    ASSERT_GT(watch.PeakGrowth(), 2 * 8192) << "the driver's allocations are counted";
  }
#endif
  uint64_t delivered = 0;
  uint32_t y = 0, x = 0;
  for (;;) {
    const int32_t answer = ops.PageRead(opened.page, buffer.data(), static_cast<int32_t>(buffer.size()));
    ASSERT_GE(answer, 0) << "lastError " << ops.Error(opened.doc);
    for (int32_t i = 0; i < answer; ++i) {
      if (buffer[i] != Pixel(x, y)) FAIL() << "row " << y << ", pixel " << x;
      if (++x == kWidth) x = 0, ++y;
    }
    delivered += static_cast<uint64_t>(answer);
    if (answer < static_cast<int32_t>(buffer.size())) break;
  }
  EXPECT_EQ(delivered, uint64_t{kWidth} * kHeight);
  ops.Free(opened.doc);
  *growth = watch.PeakGrowth();
}

TEST_F(Streaming, DecodingTwentyThousandSquareGreyPixelsNeedsNoMoreMemoryForMoreRows) {
  int64_t growth = 0;
  DecodeTwentyThousandSquare<false>(ops(), &growth);
#if defined(QEL_MEASURE_HEAP)
  EXPECT_LT(growth, kHeapBound) << "peak heap growth while decoding 400 MB";
  std::printf("peak heap growth while decoding: %lld bytes\n", static_cast<long long>(growth));
#endif
}

// Interlaced, a page holds the image's even rows (10000 of 20000 bytes) and
// its fixed buffers, no more.
TEST_F(Streaming, DecodingTwentyThousandSquareInterlacedGreyPixelsHoldsOnlyTheEvenRows) {
  int64_t growth = 0;
  DecodeTwentyThousandSquare<true>(ops(), &growth);
#if defined(QEL_MEASURE_HEAP)
  constexpr int64_t kEvenRows = int64_t{kHeight / 2} * kWidth;
  if (!RunningUnderValgrind()) {
    EXPECT_GT(growth, kEvenRows) << "the even rows are counted";
  }
  EXPECT_LT(growth, kEvenRows + kHeapBound) << "peak heap growth while decoding 400 MB, interlaced";
  std::printf("peak heap growth while decoding, interlaced: %lld bytes\n", static_cast<long long>(growth));
#endif
}

TEST_F(Streaming, EncodingTwentyThousandSquareGreyPixelsNeedsNoMoreMemoryForMoreRows) {
  SinkFile file;
  sink = &file;
  const IOFns fns = StreamingFns();
  ImageLayout layout;
  layout.width = kWidth;
  layout.height = kHeight;
  std::vector<uint8_t> row(kWidth);

  HeapWatch watch;
  PngDocument* doc = NewInstance(ops(), "sink.png", kModeCreateAnew, &fns);
  PutLong(ops().DocTags(doc), kTagFormatCode, 0x130000);
  ASSERT_EQ(ops().DocOpen(doc), 0);
  PngPage* page = nullptr;
  ASSERT_EQ(ops().PageOpen(doc, &page, 1, 1), 0);
  ASSERT_EQ(PutImageTags(ops().PageTags(page), layout), 0);
  for (uint32_t y = 0; y < kHeight; ++y) {
    for (uint32_t x = 0; x < kWidth; ++x) row[x] = Pixel(x, y);
    ASSERT_GE(ops().PageWrite(page, row.data(), static_cast<int32_t>(kWidth)), 0) << "row " << y << ": " << file.Verdict();
  }
  EXPECT_EQ(ops().PageClose(page), 0);
  ops().Free(doc);
  EXPECT_EQ(file.Verdict(), "");
#if defined(QEL_MEASURE_HEAP)
  EXPECT_LT(watch.PeakGrowth(), kHeapBound) << "peak heap growth while encoding 400 MB";
  std::printf("peak heap growth while encoding: %lld bytes\n", static_cast<long long>(watch.PeakGrowth()));
#endif
}

}  // namespace
