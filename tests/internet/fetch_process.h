// qelinet_fetch (fetch_main.cpp) run as a process of its own, for the tests
// of what several processes, or a process that dies, do to the cache.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace internet_testing {

// Starts qelinet_fetch on the URLs, its standard output thrown away and its
// standard error written to errorFile (thrown away when empty). -1 when it
// cannot be started.
pid_t StartFetch(const std::vector<std::string>& urls, const std::string& errorFile = "");
// Waits for the process: its exit status, or -1 when it did not exit.
int ExitCode(pid_t child);

}  // namespace internet_testing
