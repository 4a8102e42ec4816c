// The inflater's fast path: decodes the symbols of a Huffman block while input
// is plentiful, with the block's tables, a bit buffer of a machine word
// refilled a word at a time and matches copied a word at a time. It stops at
// whatever it leaves to the state machine, in the state the state machine
// would be in at that point.
#pragma once

#include <cstddef>

#include "zip/inflate.h"

// Input bytes the fast path needs before each step: the words of its refills,
// two on 64 bits, three on 32.
constexpr int32_t kFastInputMargin = sizeof(size_t) == 8 ? 2 * 8 : 3 * 4;

// Called in the state Symbol; leaves the stream in Symbol (the next symbol is
// for the state machine), Flush (the delivery rule applies), BlockEnd (the
// end-of-block code was read) or Distance (a length was read; its distance
// code is for the state machine).
void InflateFast(InflateStream* stream);
