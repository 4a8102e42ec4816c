#include "host/internet/last_response.h"

#include <cstring>

namespace qelinet {

namespace {

struct LastResponse {
  uint32_t code = 0;
  std::string text;
};

LastResponse& ThisThreads() {
  thread_local LastResponse last;
  return last;
}

}  // namespace

void ClearLastResponse() {
  LastResponse& last = ThisThreads();
  last.code = 0;
  last.text.clear();
}

void SetLastResponse(uint32_t code, const std::string& text) {
  LastResponse& last = ThisThreads();
  last.code = code;
  last.text.clear();
  // What a server sent is shown to a user: no control character of it passes.
  for (char c : text) {
    if (last.text.size() == kLongestResponseText) break;
    last.text += (c >= 0x20 && c < 0x7F) ? c : '?';
  }
}

bool GetLastResponse(uint32_t* code, char* buffer, uint32_t* length) {
  const LastResponse& last = ThisThreads();
  if (code) *code = last.code;
  if (!buffer || last.text.size() + 1 > *length) {
    *length = static_cast<uint32_t>(last.text.size() + 1);
    return false;
  }
  std::memcpy(buffer, last.text.c_str(), last.text.size() + 1);
  *length = static_cast<uint32_t>(last.text.size());
  return true;
}

}  // namespace qelinet
