// The inflater's history window: decoded bytes wait in it until they are
// delivered, and matches copy from it. It is one straight stretch, written
// from its start on; when a write would pass its end, its last 33026 bytes
// move to its start (the window slides). Those are every byte that a distance
// of 32768 reaches and every byte still to be delivered: at most 32768 wait,
// and one more match of 258 bytes behind them. So a match always copies from
// behind it in one piece, and the bytes waiting are delivered in one piece.
//
// The window is not cleared when the engine is made. Before the window first
// slides, the bytes before the stream's first byte read as 0; only a distance
// longer than the data decoded so far reaches them.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#include "zip/inflate.h"

// The bytes a slide keeps.
constexpr uint32_t kWindowKeptBytes = 32768 + 258;
static_assert(kInflateWindowSize >= 2 * kWindowKeptBytes);

// A word copy writes up to this many bytes past the match's end.
constexpr uint32_t kWindowCopyOvershoot = 40;

// Whether a match of `length` bytes and a word copy's overshoot fit before
// the window's end; else the window slides first.
inline bool WindowHasRoom(uint32_t writePos, uint32_t length) {
  return writePos + length + kWindowCopyOvershoot <= kInflateWindowSize;
}

// Moves the last kWindowKeptBytes bytes before `writePos` to the window's
// start; answers how far they moved, by which every position moves back.
inline uint32_t WindowSlide(uint8_t* window, uint32_t writePos) {
  const uint32_t shift = writePos - kWindowKeptBytes;
  std::memmove(window, window + shift, kWindowKeptBytes);
  return shift;
}

// Whether a match reaches back before the stream's first byte: `decoded` is
// the count of bytes decoded so far (delivered and waiting), or at least 32768.
inline bool WindowReachesBeforeStart(uint32_t distance, uint32_t decoded) { return distance > decoded; }

// Copies `length` bytes, each from `distance` bytes behind it, one after
// another, where the first reach before the stream's first byte, at window
// position 0: those read as 0.
inline void WindowCopyFromBeforeStart(uint8_t* window, uint32_t writePos, uint32_t distance, uint32_t length) {
  for (uint32_t end = writePos + length; writePos < end; ++writePos)
    window[writePos] = writePos >= distance ? window[writePos - distance] : 0;
}

inline void CopyWord(uint8_t* to, const uint8_t* from) {
  uint64_t word;
  std::memcpy(&word, from, sizeof word);
  std::memcpy(to, &word, sizeof word);
}

// Copies `length` bytes, each from `distance` bytes behind it, one after
// another, so that a distance shorter than the length repeats the bytes just
// written; a word at a time, with WindowHasRoom's room behind the match. The
// overshoot lands where nothing is read before it is written again.
inline void WindowCopyMatch(uint8_t* to, uint32_t distance, uint32_t length) {
  const uint8_t* from = to - distance;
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
