// The caller-side record through which the PNG code drives a compression
// engine, and the ten operations on it. Both engines are resumable: the caller
// gives an output buffer and some input, runs, and learns from the answer what
// to do next.
#pragma once

#include <cstdint>

struct ZipStream {
  uint8_t* outStart;        // start of the output buffer last given
  uint8_t* outCurrent;      // where the engine's next output byte goes; refreshed after every run
  int32_t outLength;        // size of the output buffer last given
  const uint8_t* inData;    // input bytes last given (never advanced: the engine keeps its own position)
  int32_t inLength;
  void* engine;             // the InflateStream or DeflateStream; null when the record has none
};

// Run results, the same for both directions.
constexpr int32_t kZipNeedsInput = 1;  // every input byte given has been consumed
constexpr int32_t kZipOutputFull = 2;  // the output buffer has been filled to its last byte
constexpr int32_t kZipStreamEnd = 3;   // the stream is complete

int32_t InflateCreate(ZipStream* zip);  // 0, or -4500
void InflateSetOutput(ZipStream* zip, uint8_t* buffer, int32_t length);
void InflateSetInput(ZipStream* zip, const uint8_t* data, int32_t length);
int32_t InflateRun(ZipStream* zip);     // 1, 2, 3; -1 for a failed engine; -4501 without one
int32_t InflateFree(ZipStream* zip);    // 0
// Asks the engine, before its first run, to check the stream's Adler-32: it
// sums the bytes it delivers, reads the trailer after the last block and
// answers 3 only when they agree (a run that finds them apart fails, -1 to
// the caller). Without it the trailer is never read. Does nothing when the
// record has no engine or the engine has run.
void InflateCheckTrailer(ZipStream* zip);

int32_t DeflateCreate(ZipStream* zip);  // 0, or -4500
// A compression level for the stream, before its first run: 0 stores, 1 is
// fastest, 9 smallest, as in zlib. Without one the stream is the plain
// compressor. 0; -1 for a level out of range or a stream that has run; -4501
// without an engine.
int32_t DeflateSetLevel(ZipStream* zip, int32_t level);
// Tells the engine, before its first run, that its input is filtered image
// rows (differences from predicted bytes, mostly small), as zlib's
// Z_FILTERED does: a level may then look for matches in another way, much
// faster on such rows for a stream about as small (today level 1, which
// looks for six equal bytes instead of three, and whose streams of filtered
// photographs come out half a percent larger). The plain compressor and the
// other levels are the same either way. 0; -1 for a stream that has run;
// -4501 without an engine.
int32_t DeflateSetFilteredRows(ZipStream* zip);
void DeflateSetOutput(ZipStream* zip, uint8_t* buffer, int32_t length);
void DeflateSetInput(ZipStream* zip, const uint8_t* data, int32_t length);
int32_t DeflateRun(ZipStream* zip);     // 1, 2, 3; -1 for a failed engine; -4501 without one
int32_t DeflateFree(ZipStream* zip);    // 0
