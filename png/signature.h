// The eight bytes that open every PNG file.
#pragma once

#include <cstdint>

#include "png/png_document.h"

constexpr uint8_t kPngSignature[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
constexpr uint32_t kPngSignatureSize = sizeof kPngSignature;

// Reads the signature at offset 0: 0, -4517 when the seek to 0 misses, the
// read's code, or -4453 when the bytes differ. On success dataStart is 8.
int32_t CheckSignature(PngDocument* doc);
// Writes the signature at offset 0: 0, -4517 when the seek to 0 misses, or
// the write's code.
int32_t WriteSignature(PngDocument* doc);
