// The inflater's fast path: decodes the symbols of a Huffman block while input
// and window room are plentiful, with the block's wide tables, a 64-bit bit
// buffer refilled eight bytes at a time and matches copied a word at a time.
// It stops at whatever it leaves to the state machine, in the state the state
// machine would be in at that point.
#pragma once

#include "zip/inflate.h"

// Input bytes the fast path needs before each symbol: one eight-byte refill.
constexpr int32_t kFastInputMargin = 8;
// A match copy writes up to this many bytes past its end.
constexpr uint32_t kFastOvershoot = 16;
// The most bytes that may wait in the window before a symbol of the fast path:
// a match of 258 bytes and its overshoot still fit behind them.
constexpr uint32_t kFastPendingMax = kInflateWindowSize - 258 - kFastOvershoot;

// Called in the state Symbol; leaves the stream in Symbol (the next symbol is
// for the state machine), Flush (the delivery rule applies), BlockEnd (the
// end-of-block code was read) or Distance (a length was read; its distance
// code is for the state machine).
void InflateFast(InflateStream* stream);
