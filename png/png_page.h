// One open image of a document, for reading or for writing: its tag set, its
// buffers, its compression engine and the state of the decoder or the writer.
#pragma once

#include <cstddef>
#include <cstdint>

#include "png/png_document.h"
#include "png/png_options.h"
#include "png/read_layout.h"
#include "png/sample_transforms.h"
#include "zip/zip_stream.h"

constexpr int32_t kPageBufferSize = 8192;  // inBuffer and outBuffer

struct PngPage {
  PageLink link;            // nextPage, prevPage: in the document's pageList, or to itself
  PngDocument* document;
  uint32_t idatLength;      // writing: compressed bytes written into the IDAT chunk so far
  int32_t openFlags;        // the page writes when the low three bits are not all 0
  uint32_t idatStart;       // reading: the first IDAT chunk's data; writing: just after the IDAT header
  uint32_t idatRemaining;   // reading: bytes of the current IDAT chunk not yet read
  uint8_t* inBuffer;        // reading: compressed bytes for the inflate engine
  int32_t inBufferSize;
  uint8_t* outBuffer;       // the engine's output
  int32_t outBufferSize;
  int32_t outRead;          // reading: next unconsumed byte of outBuffer; writing: bytes of the row being assembled
  uint8_t* priorRow;        // reading: the previous row, unfiltered; writing: the row being assembled
  uint8_t* currentRow;      // reading: the row being rebuilt; writing: the second row buffer
  uint8_t filterType;       // reading: filter type of the row being rebuilt
  int32_t rowPending;       // reading: bytes of the finished row not yet handed to the host
  ZipStream zip;
  uint32_t inflating;       // the page owns an inflate engine
  uint32_t deflating;       // the page owns a deflate engine
  uint32_t atRowStart;      // reading: the next inflated byte is a filter type byte
  int32_t rowFill;          // reading: bytes of the row being rebuilt gathered so far
  int32_t outAvail;         // reading: valid bytes in outBuffer
  uint8_t streamEnded;      // reading: the engine has reported the end of the zlib stream
  int32_t samplesPerPixel;  // samples of a pixel as stored in the file
  int32_t rowBytes;         // bytes of one PNG row, without its filter type byte
  TagSet tags;              // owned by the page
  Tag bitsTag;              // 258
  Tag samplesTag;           // 277; a reading page keeps none
  Tag widthTag;             // 256
  Tag lengthTag;            // 257
  Tag photometricTag;       // 262
  Tag colourCountTag;       // 2319
  Tag colourMapTag;         // 320
  Tag xResolutionTag;       // 282
  Tag yResolutionTag;       // 283
  uint16_t xResolution;     // reading: from pHYs, 0 without one
  uint16_t yResolution;
  uint32_t idatChunkStart;  // writing: offset of the IDAT chunk's length field
  uint32_t crc;             // writing: running CRC-32 of the chunk being written

  // Reading: pages of one document share its stream, so each keeps the file
  // position at which its own next compressed read starts. It moves only once
  // a read or a step of the chunk walk has fully succeeded, so that a request
  // that fails on the stream leaves it where the page's data stopped.
  int32_t readPos;
  uint32_t firstIdatLength; // reading: length of the first IDAT chunk, for a rewind
  uint8_t noMoreChunks;     // reading: no IDAT chunk follows the current one
  int32_t dataEndCode;      // reading: what a request that finds no more image data answers; 0 for -4522
  int32_t readFailure;      // reading: the code every further request answers; 0 while the page can go on
  uint8_t writeFailed;      // writing: compressed output was lost; the image cannot be finished
  uint32_t rowsWritten;     // writing: complete rows given to the engine
  PageLink writingLink;     // writing: in the document's writingPages; else to itself
  uint8_t detached;         // its document has opened another file: every request fails (link in detachedPages)
  PngOptions options;       // what the host asked for beyond the plain driver, read at the open
  uint8_t* filteredRow;     // writing with a filter: its type byte and the filtered row (rowBytes + 1)

  // Reading: the rows as stored and as delivered (read_layout.h). The plain
  // reader delivers stored rows, or drops alpha with the transform.
  StoredRows stored;
  DeliveredRows delivered;
  SampleTransform transform;
  int32_t bytesPerPixel;      // the row filters' distance to the "left" byte
  int32_t passRowBytes;       // bytes of the rows being rebuilt: rowBytes, or those of the current pass
  int32_t bandRows;           // rows rebuilt together in outBuffer from outRead on, not yet offered
  int32_t bandWeighedTo;      // the rows of outBuffer before this offset were weighed for a band (row_reader.cpp)
  const uint8_t* pendingRow;  // the row whose last rowPending bytes are still to be delivered
  uint8_t* deliveredRow;      // a row converted for the host; none when rows reach it as stored
  // Reading an interlaced image (adam7.h): the pass being read and its row,
  // the next row of the image to deliver, and the even rows of the image,
  // which passes 1 to 6 fill before any row can be delivered.
  int32_t pass;               // 0 to 6; 7 once every pass is read
  uint32_t passRow;
  uint32_t nextRow;
  uint8_t* evenRows;
  // Reading: PLTE and tRNS, as the header reader found them.
  uint8_t palette[256][4];    // red, green, blue and alpha by index: 0, 0, 0 beyond PLTE, alpha 255 beyond tRNS
  uint16_t paletteEntries;    // of the last PLTE chunk; 0 without one
  uint8_t hasTrns;            // a tRNS chunk that fits the colour type was read
  uint16_t trnsKey[3];        // its grey, or red, green and blue

  // Reading, the integrity checks (StartReadingImageData sets them up): the
  // CRC of the current IDAT chunk's type and of its data read so far; whether
  // the walk after the image data has passed into a chunk of another type,
  // whose CRC is not compared; and the inflated bytes taken from the engine,
  // which tell when the image's last row has gone out.
  uint32_t idatCrc;
  uint8_t pastIdatChunks;
  uint64_t inflatedBytes;
  // The walk from the end of an IDAT chunk (its CRC, the next header) came up
  // short on the stream after the engine was given the chunk's last portion:
  // the next request finishes the walk before the engine decodes that portion.
  uint8_t chunkEndDue;
};

inline PngPage* PageOfLink(PageLink* link) { return reinterpret_cast<PngPage*>(link); }
inline PngPage* WritingPageOfLink(PageLink* link) {
  return reinterpret_cast<PngPage*>(reinterpret_cast<char*>(link) - offsetof(PngPage, writingLink));
}

inline bool PageWrites(const PngPage* page) { return (page->openFlags & 7) != 0; }
