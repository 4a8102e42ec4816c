// The deflate half of the ZipStream operations: the caller's buffers handed
// to the engine, and the engine's answers handed back.
#include "support/error_codes.h"
#include "support/memory_blocks.h"
#include "zip/deflate.h"
#include "zip/zip_stream.h"

int32_t DeflateCreate(ZipStream* zip) {
  void* state = MemAlloc(sizeof(DeflateStream), kMemZeroFill);
  if (!state) return kQelNoMemory;
  zip->engine = state;
  return 0;
}

int32_t DeflateSetLevel(ZipStream* zip, int32_t level) {
  auto* stream = static_cast<DeflateStream*>(zip->engine);
  if (!stream) return kQelNoEngine;
  return DeflateEngineSetLevel(stream, level);
}

int32_t DeflateSetFilteredRows(ZipStream* zip) {
  auto* stream = static_cast<DeflateStream*>(zip->engine);
  if (!stream) return kQelNoEngine;
  return DeflateEngineSetFilteredRows(stream);
}

void DeflateSetOutput(ZipStream* zip, uint8_t* buffer, int32_t length) {
  auto* stream = static_cast<DeflateStream*>(zip->engine);
  if (!stream) return;
  zip->outStart = zip->outCurrent = buffer;
  zip->outLength = length;
  stream->outPos = buffer;
  stream->outRemaining = length;
  stream->outSize = length;
}

void DeflateSetInput(ZipStream* zip, const uint8_t* data, int32_t length) {
  auto* stream = static_cast<DeflateStream*>(zip->engine);
  if (!stream) return;
  zip->inData = data;
  zip->inLength = length;
  stream->inPos = data;
  stream->inRemaining = length;
}

int32_t DeflateRun(ZipStream* zip) {
  auto* stream = static_cast<DeflateStream*>(zip->engine);
  if (!stream) return kQelNoEngine;
  int32_t result = DeflateEngineRun(stream);
  zip->outCurrent = stream->outPos;
  if (result == kZipNeedsInput || result == kZipOutputFull || result == kZipStreamEnd) return result;
  return kQelEngineFailed;
}

// Releases everything the engine holds, also for a stream given up in the
// middle of a block: its chains and tables and the input buffer as well as
// the token buffer.
int32_t DeflateFree(ZipStream* zip) {
  auto* stream = static_cast<DeflateStream*>(zip->engine);
  if (!stream) return 0;
  DeflateEngineRelease(stream);
  MemFree(stream);
  zip->engine = nullptr;
  return 0;
}
