// The tool's commands. Each reports its failures itself, one line each on
// standard error, and answers the exit status: 0 when everything was done,
// 1 when something failed.
#pragma once

#include "tools/command_line.h"

namespace tool {

int RunInfo(const Invocation& call);
int RunDecode(const Invocation& call);
int RunEncode(const Invocation& call);
int RunFormats(const Invocation& call);
int RunOperations(const Invocation& call);
int RunInflate(const Invocation& call);
int RunDeflate(const Invocation& call);

}  // namespace tool
