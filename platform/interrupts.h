// Interruptions of a command-line program: Ctrl-C, a hang-up, a termination
// request, a closed pipe. Once watched, the first interruption is only noted,
// so that the program can undo what it was writing and then end as that
// interruption ends a program; a second one ends it at once.
#pragma once

namespace platform {

void WatchInterruptions();
bool InterruptionNoted();
// "SIGINT" and the like; empty before an interruption.
const char* InterruptionName();
// Ends the process as the noted interruption would have ended it.
[[noreturn]] void EndAsInterrupted();

}  // namespace platform
