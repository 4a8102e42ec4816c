#include "host/internet/notices.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace qelinet {

namespace {

std::atomic<bool> said[2];

}  // namespace

void NoteCacheProblem(CacheProblem kind, const std::string& text) {
  if (said[static_cast<int>(kind)].exchange(true)) return;
  const std::string line = "qelinet: " + text + "\n";
  // Written whole in one call where the system allows, so that another
  // thread's output does not cut the line.
  for (size_t done = 0; done < line.size();) {
    ssize_t written = write(STDERR_FILENO, line.data() + done, line.size() - done);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) break;
    done += static_cast<size_t>(written);
  }
}

}  // namespace qelinet
