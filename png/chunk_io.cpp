#include "png/chunk_io.h"

#include "png/crc32.h"
#include "support/error_codes.h"

// A host's stream record may leave out functions. A missing one answers as
// the call would when it fails: the write refused, the read failed, the seek
// with the code of a stream driver that lacks the function.

int32_t DocWrite(PngDocument* doc, const void* bytes, uint16_t count) {
  if (!doc->io.write || doc->io.write(doc->stream, bytes, count) != 0) {
    doc->streamPos = -1;
    return kQelWriteRefused;
  }
  doc->streamPos += count;
  if (doc->streamPos > doc->fileSize) doc->fileSize = doc->streamPos;
  return 0;
}

int32_t DocWriteCrc(PngDocument* doc, const void* bytes, uint16_t count, uint32_t* crc) {
  *crc = Crc32Update(*crc, static_cast<const uint8_t*>(bytes), count);
  return DocWrite(doc, bytes, count);
}

int32_t DocReadExact(PngDocument* doc, void* buffer, uint16_t count) {
  const int32_t done = doc->io.read ? doc->io.read(doc->stream, buffer, count) : kStreamReadFailed;
  if (done < 0) return kQelShortRead;
  doc->streamPos += done;
  return done == count ? 0 : kQelShortRead;
}

int32_t DocSeek(PngDocument* doc, int32_t offset, int32_t origin) {
  doc->streamPos = doc->io.seek ? doc->io.seek(doc->stream, offset, origin) : kStreamNoFunction;
  return doc->streamPos;
}
