// Adler-32 of the zlib wrapping (modulus 65521); 1 before any byte.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr uint32_t kAdler32Initial = 1;

uint32_t Adler32Update(uint32_t adler, const uint8_t* data, size_t length);
