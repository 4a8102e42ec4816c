#include "platform/warning_box.h"

#include <cstdio>
#include <string>

namespace platform {

// Without a screen to put a box on, the warning becomes one line on standard
// error: the caption, then the message with its line breaks turned to spaces.
void ShowWarningBox(const char* caption, const char* message) {
  std::string line = caption ? caption : "";
  line += ": ";
  for (const char* c = message ? message : ""; *c; ++c) line += (*c == '\n' || *c == '\r') ? ' ' : *c;
  line += '\n';
  std::fputs(line.c_str(), stderr);
  std::fflush(stderr);
}

}  // namespace platform
