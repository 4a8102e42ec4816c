// A host's steps through the operations table, shared by the end-to-end
// suites: instances on a file name, images read in pieces of any size, and
// images written from their tags and rows.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "driver/qelpng.h"

namespace testing_support {

void PutName(TagSet tags, const std::string& name);
// Sets a LONG tag, adding it when the set lacks it.
void PutLong(TagSet tags, int32_t number, int32_t value);
// The value of an integer tag; -1 when the set has none or it has no value.
int32_t LongOf(TagSet tags, int32_t number);

constexpr int32_t kModeReadWrite = 2;
constexpr int32_t kModeCreate = 0x10002;      // open, or create when the file cannot be opened
constexpr int32_t kModeCreateAnew = 0x30000;  // never open: create the file anew

// A new instance (QelPngNew) with its name, mode and, when given, stream
// functions; nothing opened yet.
PngDocument* NewInstance(const QelDriverOps& ops, const std::string& name, int32_t mode, const IOFns* io = nullptr);

struct OpenedImage {
  PngDocument* doc = nullptr;
  PngPage* page = nullptr;
  int32_t docStatus = 0;   // QelPngDocOpen's answer
  int32_t pageStatus = 0;  // QelPngPageOpen's answer, when the document opened
};

// QelPngNew, QelPngDocOpen and QelPngPageOpen(page 1, reading) on name.
OpenedImage OpenForReading(const QelDriverOps& ops, const std::string& name, const IOFns* io = nullptr);
// The same with driver options: tag 65000 holds them unless they are 0.
OpenedImage OpenForReadingWithOptions(const QelDriverOps& ops, const std::string& name, uint32_t options,
                                      const IOFns* io = nullptr);

struct ReadBack {
  std::vector<uint8_t> bytes;
  int32_t failure = 0;  // lastError of a request that answered -1, other than -4522
  bool usedUp = false;  // the last request answered -1 with -4522 (its bytes are not counted)
  int32_t requests = 0;
};

// Requests of piece bytes until one answers fewer (the data has ended) or -1.
// A short answer and -4522 after full answers are both the end of the data.
ReadBack ReadAll(const QelDriverOps& ops, PngDocument* doc, PngPage* page, int32_t piece);

// What the host puts into a writing page's tags.
struct ImageLayout {
  int32_t width = 0, height = 0, bitsPerSample = 8, samplesPerPixel = 1, photometric = 1;
  std::vector<uint16_t> colourMap;  // 3 × 2^bits values, reds, greens, blues
  bool hasResolution = false;
  uint32_t xResolution[2] = {0, 1}, yResolution[2] = {0, 1};
  std::vector<uint16_t> extraSamples;  // tag 338 (ExtraSamples) when not empty; 2 marks alpha
};

// What a host asks of the writer through the driver options
// (driver/qelpng_options.h): each tag goes into the document's set before
// the page is opened, unless it is negative.
struct WriteOptions {
  int32_t bits = -1;    // tag 65000
  int32_t filter = -1;  // tag 65001
  int32_t level = -1;   // tag 65002
};

int32_t PutImageTags(TagSet tags, const ImageLayout& layout);
int32_t RowBytesOf(const ImageLayout& layout);

struct WriteOutcome {
  PngDocument* doc = nullptr;  // still open, for reading back
  int32_t docStatus = 0, pageStatus = 0, tagStatus = 0, closeStatus = 0;
  int32_t writeFailure = 0;    // first negative answer of QelPngPageWrite, 0 when none
  int64_t compressedBytes = 0; // sum of the positive answers
};

// Creates name anew, writes rows in calls of piece bytes and closes the page.
WriteOutcome WriteImage(const QelDriverOps& ops, const std::string& name, const ImageLayout& layout,
                        const std::vector<uint8_t>& rows, int32_t piece, const IOFns* io = nullptr,
                        const WriteOptions& options = {});

}  // namespace testing_support
