// Adam7, PNG's interlace method: seven passes over the image, each a smaller
// image of its own (filtered row by row from a prior row of zeros), whose
// pixels go to a grid of places in the whole image. Passes 1 to 6 fall on
// the even rows only; pass 7 is the odd rows, whole. So a reader that holds
// the even rows as the first six passes fill them can hand out every row in
// order while pass 7 streams through: even row 2k from the held rows, odd
// row 2k + 1 as pass 7 rebuilds it.
#pragma once

#include <cstdint>

constexpr int32_t kAdam7Passes = 7;
constexpr int32_t kAdam7LastPass = 6;  // index of pass 7, the odd rows

struct Adam7Pass {
  uint8_t firstRow, firstColumn, rowStep, columnStep;
};

// Passes 1 to 7 at indexes 0 to 6.
constexpr Adam7Pass kAdam7[kAdam7Passes] = {{0, 0, 8, 8}, {0, 4, 8, 8}, {4, 0, 8, 4}, {0, 2, 4, 4},
                                            {2, 0, 4, 2}, {0, 1, 2, 2}, {1, 0, 2, 1}};

// Rows (from the height) or columns (from the width) a pass has; 0 for a pass
// that misses a small image altogether, which then has no rows in the data.
inline uint32_t PassRows(int32_t pass, uint32_t height) {
  const Adam7Pass& p = kAdam7[pass];
  return height > p.firstRow ? (height - p.firstRow + p.rowStep - 1) / p.rowStep : 0;
}
inline uint32_t PassColumns(int32_t pass, uint32_t width) {
  const Adam7Pass& p = kAdam7[pass];
  return width > p.firstColumn ? (width - p.firstColumn + p.columnStep - 1) / p.columnStep : 0;
}

// The rows the image holds back: its even rows, ceil(height / 2).
inline uint32_t EvenRowsOf(uint32_t height) { return height / 2 + height % 2; }

// Puts the columns pixels of one unfiltered row of a pass (one of passes 1
// to 6) at their places in imageRow, a whole row of the image as PNG stores
// it; bitsPerPixel is 1, 2, 4, 8, 16, 24, 32, 48 or 64. Pixels smaller than
// a byte change only their own bits.
void ScatterPassRow(int32_t pass, const uint8_t* passRow, uint32_t columns, uint32_t bitsPerPixel, uint8_t* imageRow);
