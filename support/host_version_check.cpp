// The check that the host library is new enough, and the warning when it is
// not.

#include <cstring>
#include <mutex>

#include "platform/text_format.h"
#include "support/error_codes.h"
#include "support/host_version.h"
#include "support/localised_text.h"
#include "support/show_host_warning.h"

namespace {

// Compares the host library's version, kept from one reading, with the one a driver requires. A
// host that is unreachable or new enough ends the check with 0. Otherwise a short phrase for what
// was found goes into a four-line message, which is handed to ShowHostWarning before the failure
// code is returned.
constexpr size_t kMessageSize = 260;
constexpr size_t kPhraseSize = 40;

HostVersion CachedHostVersion() {
  // Threads that arrive together wait for the one reading, so none copies a half-written version.
  static std::once_flag read;
  static HostVersion version;
  std::call_once(read, [] { version = ReadHostVersion(); });
  return version;
}

// The size must be at least 1: size - 1 would wrap at 0, and the NUL needs its byte.
void CopyCut(char* to, size_t size, const char* text) {
  size_t length = std::strlen(text);
  if (length > size - 1) length = size - 1;
  std::memcpy(to, text, length);
  to[length] = 0;
}

// The message, one line after the other, cut to its buffer.
class WarningMessage {
 public:
  void AddLine(const char* line) {
    // No newline goes into the last byte. With used_ at 259, CopyCut gets size 1 and writes only
    // the NUL.
    if (used_ > 0 && used_ < sizeof text_ - 1) text_[used_++] = '\n';
    CopyCut(text_ + used_, sizeof text_ - used_, line);
    // Counts what was stored, since the line may have been cut.
    used_ += std::strlen(text_ + used_);
  }
  const char* text() const { return text_; }

 private:
  char text_[kMessageSize] = {};
  size_t used_ = 0;
};

void ShowTooOldWarning(int32_t requiredMajor, int32_t requiredMinor, const char* name, const char* phrase) {
  WarningMessage message;
  char line[kMessageSize];
  platform::FormatText(line, sizeof line, LocalisedText::FoundFormat("Couldn't load file driver for %s files.").text(),
                       name ? name : "");
  message.AddLine(line);
  platform::FormatText(line, sizeof line,
                       LocalisedText::FoundFormat("It requires a DODEVOV library of version %d.%d or newer.").text(),
                       requiredMajor, requiredMinor);
  message.AddLine(line);
  platform::FormatText(line, sizeof line, LocalisedText::FoundFormat("The loaded version of DODEVOV %s.").text(),
                       phrase);
  message.AddLine(line);
  message.AddLine(LocalisedText::Found("You may receive this warning for other file drivers also.").text());
  ShowHostWarning(LocalisedText::Found("Can't load file driver").text(), message.text());
}

}  // namespace

int32_t HostVersionCheck(int32_t requiredMajor, int32_t requiredMinor, const char* name) {
  // The required numbers count as 16-bit values, as hosts have always passed
  // them.
  const int32_t major = static_cast<int16_t>(requiredMajor);
  // For example, 65587 counts as 51.
  const int32_t minor = static_cast<int16_t>(requiredMinor);
  const HostVersion host = CachedHostVersion();
  // Must precede the comparison, where 0.-1 would rank below a requirement such as 51.179.
  if (host == kHostVersionUnreachable) return 0;

  char phrase[kPhraseSize];
  if (host == kHostVersionMissing) {
    CopyCut(phrase, sizeof phrase, LocalisedText::Found("has no version information").text());
  } else if (host.major > major || (host.major == major && host.minor >= minor)) {
    return 0;
  } else {
    platform::FormatText(phrase, sizeof phrase, LocalisedText::FoundFormat("is version %d.%d").text(), host.major,
                         host.minor);
  }
  ShowTooOldWarning(major, minor, name, phrase);
  return kQelHostTooOld;
}
