// An interruption (Ctrl-C, a termination request) met in the middle of an
// image: the work stops at the next block of rows, what it was writing is
// discarded, and the command ends as the interruption ends a program.
#pragma once

#include "platform/interrupts.h"
#include "tools/failure.h"

namespace tool {

class Interrupted : public Failure {
 public:
  Interrupted() : Failure(std::string("interrupted by ") + platform::InterruptionName()) {}
};

inline void ThrowIfInterrupted() {
  if (platform::InterruptionNoted()) throw Interrupted();
}

}  // namespace tool
