// PNG stores integers big-endian; the driver converts them in place right
// after reading and right before writing.
#pragma once

#include <cstdint>

// Reverses the four bytes of *value in place and returns value.
uint32_t* SwapBytes32(uint32_t* value);
