#include "platform/maths.h"

#include <cmath>

namespace platform {

// mingw-w64 links the maths functions into the module: nothing is loaded.
float Log2(float value) { return std::log2(value); }

}  // namespace platform
