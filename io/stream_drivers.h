// The stream driver table: names that begin with a prefix of the table are
// handed to a stream driver library, loaded at run time, that offers an
// IOFns record of its own. The one entry is "mem://", the RAM disk "dazevud".
#pragma once

#include <atomic>
#include <cstdint>

#include "support/io_fns.h"

namespace platform {
struct Module;
}
struct StreamRecord;

// One entry of the table, process-wide, for as long as the driver is loaded.
// A library once loaded stays loaded, unless its record is refused; from then
// on, as after a failed load, loadFailed is set and the library is not tried
// again. The fields are atomics so that streams read fns while another thread
// classifies a name.
struct StreamDriver {
  const char* prefix;   // compared with the start of a name, case-sensitively
  const char* library;  // base name; loaded only from the driver's own folder
  std::atomic<uint32_t> loadFailed;
  std::atomic<platform::Module*> module;
  std::atomic<const IOFns*> fns;  // the record that the library's entry answered
};

// The table, ending with an entry whose prefix is null.
StreamDriver* StreamDrivers();

// Rewrites, in place, the run of slashes and backslashes right after the
// first colon of name to slashes, and answers the entry whose prefix the name
// begins with (also stored in the record, when one is given), or null. For
// that entry the library is loaded on first use and its record asked for and
// checked at every classification: a record below version 3 is refused. The
// entry is answered whether or not its library is available.
StreamDriver* ClassifyName(StreamRecord* record, char* name);
