#include "platform/processor_features.h"

namespace platform {

// Windows keeps no record a program can read cheaply: the caller asks the processor.
bool KnownX86Features(X86Features*) { return false; }

}  // namespace platform
