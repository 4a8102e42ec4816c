// The host library's version, and the check that it is new enough for the
// driver.
#pragma once

#include <cstdint>

// The host library's file version as its version data tell it: the numbers
// before and after the first dot of the FileVersion text.
struct HostVersion {
  int32_t major;
  int32_t minor;
  friend bool operator==(const HostVersion&, const HostVersion&) = default;
};

// The version data exist but hold no readable version.
constexpr HostVersion kHostVersionMissing = {0, 0};
// No host library is loaded, or its version data cannot be reached or loaded.
constexpr HostVersion kHostVersionUnreachable = {0, -1};

// Reads the version of the host library loaded in the process, afresh at each
// call.
HostVersion ReadHostVersion();

// Answers 0 when the host library is at least requiredMajor.requiredMinor, or
// when it cannot be reached. Otherwise it shows the warning, naming the format
// by name, and answers kQelHostTooOld once the warning is closed. The version
// is read once per process, at the first check; the warning comes at every
// check that fails.
int32_t HostVersionCheck(int32_t requiredMajor, int32_t requiredMinor, const char* name);
