/*
 * Frames chunks as BeginChunk, any number of WriteChunkData calls, then EndChunk. They share
 * page->crc, so a page can have only one chunk open at a time.
 */
#include "png/chunk_writer.h"

#include "png/byte_order.h"
#include "png/chunk_io.h"
#include "png/crc32.h"

// FinishImage also calls this alone, to overwrite the IDAT header once the length is known.
int32_t WriteChunkHeader(PngDocument* doc, uint32_t length, uint32_t type) {
  uint32_t fields[2] = {length, type};
  SwapBytes32(&fields[0]);
  SwapBytes32(&fields[1]);
  return DocWrite(doc, fields, sizeof fields);
}

int32_t BeginChunk(PngPage* page, uint32_t length, uint32_t type) {
  int32_t status = WriteChunkHeader(page->document, length, type);
  if (status != 0) return status;
  uint32_t typeBytes = type;
  SwapBytes32(&typeBytes);  // the CRC covers the type in file order
  page->crc = Crc32Update(0xFFFFFFFFu, reinterpret_cast<const uint8_t*>(&typeBytes), 4);
  return 0;
}

int32_t WriteChunkData(PngPage* page, const void* bytes, uint16_t count) {
  return DocWriteCrc(page->document, bytes, count, &page->crc);
}

int32_t EndChunk(PngPage* page) {
  uint32_t crc = ~page->crc;
  SwapBytes32(&crc);
  return DocWrite(page->document, &crc, sizeof crc);
}

int32_t WriteChunk(PngPage* page, uint32_t type, const void* data, uint16_t length) {
  int32_t status = BeginChunk(page, length, type);
  // For an empty chunk such as IEND, data may be null and the CRC covers just the type.
  if (status == 0 && length > 0) status = WriteChunkData(page, data, length);
  if (status == 0) status = EndChunk(page);
  return status;
}
