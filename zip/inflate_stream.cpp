// The inflate side of the ZipStream record: the engine state is one block of
// fixed size, the caller's buffers are handed to it as they are, and every
// failure of the engine reaches the caller as -1.
#include <cstddef>
#include <cstring>

#include "support/error_codes.h"
#include "support/memory_blocks.h"
#include "support/spare_blocks.h"
#include "zip/adler32.h"
#include "zip/inflate.h"
#include "zip/zip_stream.h"

namespace {

// An engine is about 88 KB: freed engines go to the next stream.
SpareBlocks spareEngine(sizeof(InflateStream), 1);

}  // namespace

int32_t InflateCreate(ZipStream* zip) {
  void* engine = spareEngine.Take();
  if (!engine) return kQelNoMemory;
  // Only the fields before the window must start at 0 (see InflateStream).
  std::memset(engine, 0, offsetof(InflateStream, window));
  zip->engine = engine;
  return 0;
}

void InflateSetOutput(ZipStream* zip, uint8_t* buffer, int32_t length) {
  if (!zip->engine) return;
  zip->outStart = buffer;
  zip->outCurrent = buffer;
  zip->outLength = length;
  auto* stream = static_cast<InflateStream*>(zip->engine);
  stream->outPos = buffer;
  stream->outRemaining = length;
}

void InflateSetInput(ZipStream* zip, const uint8_t* data, int32_t length) {
  if (!zip->engine) return;
  zip->inData = data;
  zip->inLength = length;
  auto* stream = static_cast<InflateStream*>(zip->engine);
  stream->inPos = data;
  stream->inRemaining = length;
}

void InflateCheckTrailer(ZipStream* zip) {
  auto* stream = static_cast<InflateStream*>(zip->engine);
  if (!stream || stream->state != kInflateInit) return;
  stream->checkTrailer = 1;
  stream->adler = kAdler32Initial;
}

int32_t InflateRun(ZipStream* zip) {
  if (!zip->engine) return kQelNoEngine;
  auto* stream = static_cast<InflateStream*>(zip->engine);
  int32_t result = InflateStreamRun(stream);
  zip->outCurrent = stream->outPos;
  if (result == kZipNeedsInput || result == kZipOutputFull || result == kZipStreamEnd) return result;
  return kQelEngineFailed;
}

int32_t InflateFree(ZipStream* zip) {
  if (!zip->engine) return 0;
  spareEngine.Give(zip->engine);
  zip->engine = nullptr;
  return 0;
}
