// The calls of the test-only stand-in for the RAM disk
// (stream_driver_variant.cpp), found in it by name.
#pragma once

#include <cstdint>

#include "support/io_fns.h"
#include "support/qel_api.h"

extern "C" {
typedef void(QEL_API* ScriptedDriverUseFn)(const IOFns* fns);
typedef int32_t(QEL_API* VariantRecordRequestsFn)(void);
}
