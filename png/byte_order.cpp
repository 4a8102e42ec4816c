/*
 * Reverses byte order by shifts and masks: 0x11223344 becomes 0x44332211.
 */
#include "png/byte_order.h"

uint32_t* SwapBytes32(uint32_t* value) {
  const uint32_t v = *value;
  *value = (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
  return value;
}
