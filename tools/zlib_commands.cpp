// qelpng inflate and qelpng deflate: zlib streams through the project's own
// compression engine.

#include "tools/batch.h"
#include "tools/commands.h"
#include "tools/failure.h"

namespace tool {

int RunInflate(const Invocation&) {
  ReportFailure("inflate", Failure("the compression engine is not part of this build yet"));
  return 1;
}

int RunDeflate(const Invocation&) {
  ReportFailure("deflate", Failure("the compression engine is not part of this build yet"));
  return 1;
}

}  // namespace tool
