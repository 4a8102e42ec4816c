// The inflater's history window: decoded bytes wait in it until they are
// delivered, and matches copy from it. It holds 32768 + 258 bytes, so that up
// to 32768 bytes can wait while one more match is written behind them, and no
// byte still to be delivered or still reachable by a distance of 32768 is
// overwritten.
//
// The window is not cleared when the engine is made. A position never written
// reads as 0: before the window first wraps, the positions from `writePos` on
// have never been written, and only a distance longer than the data decoded so
// far reaches them; such a match clears them first.
#pragma once

#include <cstdint>
#include <cstring>

// Whether a match reaches back before the stream's first byte: `decoded` is
// the count of bytes decoded so far (delivered and waiting), or at least 32768.
inline bool WindowReachesBeforeStart(uint32_t distance, uint32_t decoded) { return distance > decoded; }

// Clears the positions not yet written, before the window first wraps.
inline void WindowClearUnwritten(uint8_t* window, uint32_t windowSize, uint32_t writePos) {
  std::memset(window + writePos, 0, windowSize - writePos);
}

// Copies `length` bytes, each from `distance` bytes behind `writePos`, one
// after another, wrapping at `windowSize`: a distance shorter than the length
// repeats the bytes just written.
inline void WindowCopyMatch(uint8_t* window, uint32_t windowSize, uint32_t& writePos, uint32_t distance,
                            uint32_t length) {
  uint32_t from = writePos >= distance ? writePos - distance : writePos + windowSize - distance;
  while (length--) {
    window[writePos] = window[from];
    if (++writePos == windowSize) writePos = 0;
    if (++from == windowSize) from = 0;
  }
}
