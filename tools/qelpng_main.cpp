// qelpng: the command-line host. It loads the driver library at run time
// through the host library's loader and works only through the operations
// table and the host tag library, exactly as a host does.

#include <cstdio>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/interrupts.h"
#include "tools/command_line.h"
#include "tools/commands.h"

namespace {

int Run(const tool::Invocation& call) {
  switch (call.command) {
    case tool::Command::kHelp: std::fputs(tool::UsageText(), stdout); return 0;
    case tool::Command::kVersion: std::printf("qelpng %s\n", tool::ToolVersion()); return 0;
    case tool::Command::kOps: return tool::RunOperations(call);
    case tool::Command::kInfo: return tool::RunInfo(call);
    case tool::Command::kDecode: return tool::RunDecode(call);
    case tool::Command::kEncode: return tool::RunEncode(call);
    case tool::Command::kFormats: return tool::RunFormats(call);
    case tool::Command::kInflate: return tool::RunInflate(call);
    case tool::Command::kDeflate: return tool::RunDeflate(call);
  }
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  platform::UseBinaryStandardStreams();
  // An interruption is noted, and the work in hand undone, before the tool ends.
  platform::WatchInterruptions();
  tool::Invocation call;
  try {
    call = tool::ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const tool::UsageError& error) {
    std::fprintf(stderr, "qelpng: %s\n%s\n", error.what(), tool::kUsageHint);
    return 2;
  }
  const int status = Run(call);
  if (platform::InterruptionNoted()) platform::EndAsInterrupted();
  return status;
}
