// The inflater's history window: decoded bytes wait in it until they are
// delivered, and matches copy from it. It holds 32768 + 258 bytes, so that up
// to 32768 bytes can wait while one more match is written behind them, and no
// byte still to be delivered or still reachable by a distance of 32768 is
// overwritten.
#pragma once

#include <cstdint>

// Copies `length` bytes, each from `distance` bytes behind `writePos`, one
// after another, wrapping at `windowSize`: a distance shorter than the length
// repeats the bytes just written. A position never written reads as 0.
inline void WindowCopyMatch(uint8_t* window, uint32_t windowSize, uint32_t& writePos, uint32_t distance,
                            uint32_t length) {
  uint32_t from = writePos >= distance ? writePos - distance : writePos + windowSize - distance;
  while (length--) {
    window[writePos] = window[from];
    if (++writePos == windowSize) writePos = 0;
    if (++from == windowSize) from = 0;
  }
}
