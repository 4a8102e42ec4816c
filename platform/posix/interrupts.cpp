#include "platform/interrupts.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>

namespace platform {

namespace {

std::atomic<int> noted{0};

void Note(int signal) { noted.store(signal); }

}  // namespace

void WatchInterruptions() {
  struct sigaction action = {};
  action.sa_handler = Note;
  // The first signal resets the handler, so a second one acts at once.
  action.sa_flags = SA_RESETHAND;
  sigemptyset(&action.sa_mask);
  for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) sigaction(signal, &action, nullptr);
}

bool InterruptionNoted() { return noted.load() != 0; }

const char* InterruptionName() {
  switch (noted.load()) {
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
    case SIGHUP: return "SIGHUP";
    case SIGPIPE: return "SIGPIPE";
    default: return "";
  }
}

void EndAsInterrupted() {
  const int signal = noted.load();
  if (signal != 0) {
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
    sigset_t unblock;
    sigemptyset(&unblock);
    sigaddset(&unblock, signal);
    sigprocmask(SIG_UNBLOCK, &unblock, nullptr);
    raise(signal);
  }
  _exit(128 + signal);
}

}  // namespace platform
