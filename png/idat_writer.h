// The single IDAT chunk of a written image: compressed data goes into it as
// the engine produces it, and FinishImage ends it, writes IEND and goes back
// to put the chunk's length, unknown until then, into its header.
#pragma once

#include <cstdint>

#include "png/png_page.h"

// Gives length bytes to the deflate engine and writes every full output
// buffer, and with final the end of the stream, as IDAT data. 0, or -1 when
// the engine fails or its output cannot be written; the page is then marked
// as failed and can no longer be finished.
int32_t EmitIdat(PngPage* page, const uint8_t* data, int32_t length, bool final);

// Finishes a written image. -1 when there is no whole image to finish (the
// header was never written, a write failed, or fewer rows than the height were
// given; nothing is written then) or when the engine's last output cannot be
// produced or written. The code of a later failed write or seek otherwise.
int32_t FinishImage(PngPage* page);
