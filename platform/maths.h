// The C library's mathematical functions that the code needs, called through
// this interface so that a native process loads the maths library (libm) only
// when one of them is first called, not at start-up, where loading it costs
// about 50 us of a short process's 1 ms: only the compressor's cost model
// calls one, so a process that only reads never loads it. Each answers the
// very bits of the C library's function of the same name.
#pragma once

namespace platform {

// log2f.
float Log2(float value);

}  // namespace platform
