#include "png/signature.h"

#include <cstring>

#include "png/chunk_io.h"
#include "support/error_codes.h"

int32_t CheckSignature(PngDocument* doc) {
  if (DocSeek(doc, 0, 0) != 0) return kQelSeekMissed;
  uint8_t bytes[kPngSignatureSize];
  int32_t status = DocReadExact(doc, bytes, sizeof bytes);
  if (status != 0) return status;
  if (std::memcmp(bytes, kPngSignature, sizeof bytes) != 0) return kQelNotPng;
  doc->dataStart = kPngSignatureSize;
  return 0;
}

int32_t WriteSignature(PngDocument* doc) {
  // Any other answer, a positive position included, means the file does not
  // start where the signature is about to go.
  if (DocSeek(doc, 0, 0) != 0) return kQelSeekMissed;
  return DocWrite(doc, kPngSignature, sizeof kPngSignature);
}
