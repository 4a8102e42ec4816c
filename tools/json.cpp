#include "tools/json.h"

#include <cstdio>

#include "tools/batch.h"
#include "tools/failure.h"

namespace tool {

std::string JsonString(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
      out += escaped;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

std::string JsonFailure(const std::string& name, const std::exception& failure, const std::string& extra) {
  const auto* known = dynamic_cast<const Failure*>(&failure);
  const int32_t code = known ? known->code() : 0;
  // The words without "qelpng: " and a subject, as the line would give them.
  const std::string words = known ? known->what() : FailureLine("", failure).substr(8);
  std::string object = "{\"file\":" + JsonString(name);
  if (known && !known->file().empty() && known->file() != name) object += ",\"failedFile\":" + JsonString(known->file());
  return object + ",\"code\":" + std::to_string(code) + ",\"message\":" + JsonString(words) + extra + "}";
}

}  // namespace tool
