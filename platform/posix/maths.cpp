#include "platform/maths.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

namespace platform {

namespace {

using FloatFunction = float (*)(float);

// The maths library is part of the C library's installation: a system
// without it runs nothing, so failing to find it ends the process rather
// than compute other bits.
FloatFunction MathsFunction(const char* name) {
  void* library = dlopen("libm.so.6", RTLD_NOW | RTLD_LOCAL);
  void* function = library ? dlsym(library, name) : nullptr;
  if (!function) {
    std::fprintf(stderr, "the C library's maths library (libm.so.6) gives no %s\n", name);
    std::abort();
  }
  return reinterpret_cast<FloatFunction>(function);
}

}  // namespace

float Log2(float value) {
  static const FloatFunction log2f = MathsFunction("log2f");
  return log2f(value);
}

}  // namespace platform
