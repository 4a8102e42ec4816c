#include "host/internet/last_response.h"

#include <cstring>

namespace qelinet {

namespace {

// Plain data, without a destructor: the library is loaded and unloaded at
// run time, and a thread-local object with a destructor would leave the
// thread's exit handlers pointing into a library that may be gone.
struct LastResponse {
  uint32_t code;
  uint32_t length;
  char text[kLongestResponseText + 1];
};

LastResponse& ThisThreads() {
  thread_local LastResponse last;
  return last;
}

}  // namespace

void ClearLastResponse() {
  LastResponse& last = ThisThreads();
  last.code = 0;
  last.length = 0;
  last.text[0] = 0;
}

void SetLastResponse(uint32_t code, const std::string& text) {
  LastResponse& last = ThisThreads();
  last.code = code;
  last.length = 0;
  // What a server sent is shown to a user: no control character of it passes.
  for (char c : text) {
    if (last.length == kLongestResponseText) break;
    last.text[last.length++] = (c >= 0x20 && c < 0x7F) ? c : '?';
  }
  last.text[last.length] = 0;
}

bool GetLastResponse(uint32_t* code, char* buffer, uint32_t* length) {
  const LastResponse& last = ThisThreads();
  if (code) *code = last.code;
  if (!buffer || last.length + 1 > *length) {
    *length = last.length + 1;
    return false;
  }
  std::memcpy(buffer, last.text, last.length + 1);
  *length = last.length;
  return true;
}

}  // namespace qelinet
