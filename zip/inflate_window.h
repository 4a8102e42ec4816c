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

#include <bit>
#include <cstdint>
#include <cstring>

#include "zip/inflate.h"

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

// A word copy writes up to this many bytes past the match's end.
constexpr uint32_t kWindowCopyOvershoot = 40;

// Whether a match from `from` to `writePos` may be copied by WindowCopyInside:
// neither the source nor the destination wraps, with the overshoot's room
// behind both, and the overshoot lands on no byte still to be delivered.
inline bool WindowCopyFitsInside(uint32_t from, uint32_t writePos, uint32_t length, uint32_t pending) {
  return from + length + kWindowCopyOvershoot <= kInflateWindowSize &&
         writePos + length + kWindowCopyOvershoot <= kInflateWindowSize &&
         pending + length + kWindowCopyOvershoot <= kInflateWindowSize;
}

inline void CopyWord(uint8_t* to, const uint8_t* from) {
  uint64_t word;
  std::memcpy(&word, from, sizeof word);
  std::memcpy(to, &word, sizeof word);
}

// Copies a match as WindowCopyMatch does, a word at a time, where
// WindowCopyFitsInside allows it. The overshoot lands where no distance
// reaches: behind the match lie 258 bytes that only a match can reach, and
// only after it has written them.
inline void WindowCopyInside(uint8_t* to, const uint8_t* from, uint32_t distance, uint32_t length) {
  uint8_t* const end = to + length;
  if (distance >= 8) [[likely]] {
    // Each word read was written before it, or lies ahead of the bytes
    // written. Five words take most matches without a branch.
    CopyWord(to, from);
    CopyWord(to + 8, from + 8);
    CopyWord(to + 16, from + 16);
    CopyWord(to + 24, from + 24);
    CopyWord(to + 32, from + 32);
    to += 40;
    from += 40;
    while (to < end) {
      CopyWord(to, from);
      to += 8;
      from += 8;
    }
    return;
  }
  if constexpr (std::endian::native == std::endian::little) {
    // A short distance repeats its bytes: a word of them, made in a register
    // from the first `distance` bytes, is stored at every multiple of the
    // distance that a word spans, each store going on where the last one's
    // whole repeats ended.
    static constexpr uint64_t kRepeat[8] = {0, 0x0101010101010101, 0x0001000100010001, 0x0001000001000001,
                                            0x0000000100000001, 0x0000010000000001, 0x0001000000000001,
                                            0x0100000000000001};
    static constexpr uint8_t kStride[8] = {0, 8, 8, 6, 8, 5, 6, 7};
    uint64_t first;
    std::memcpy(&first, from, sizeof first);
    const uint64_t pattern = (first & ((uint64_t{1} << (8 * distance)) - 1)) * kRepeat[distance];
    const uint32_t stride = kStride[distance];
    do {
      std::memcpy(to, &pattern, sizeof pattern);
      to += stride;
    } while (to < end);
  } else {
    while (to < end) *to++ = *from++;
  }
}
