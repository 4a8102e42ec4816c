// Formatting a short text for the user, always terminated and cut to the
// buffer.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/text_format.h"

namespace {

TEST(FormatText, FormatsTheConversionsTheWarningUses) {
  char text[64];
  EXPECT_EQ(platform::FormatText(text, sizeof text, "is version %d.%d", 51, 179), 17);
  EXPECT_STREQ(text, "is version 51.179");
  platform::FormatText(text, sizeof text, "\\StringFileInfo\\%04x%04x\\FileVersion", 0x409u, 0x4b0u);
  EXPECT_STREQ(text, "\\StringFileInfo\\040904b0\\FileVersion");
  platform::FormatText(text, sizeof text, "for %s files.", "PNG");
  EXPECT_STREQ(text, "for PNG files.");
}

TEST(FormatText, CutsTheResultToTheBuffer) {
  char text[8];
  std::memset(text, 'x', sizeof text);
  EXPECT_EQ(platform::FormatText(text, sizeof text, "%s", "a text longer than the buffer"), 7);
  EXPECT_STREQ(text, "a text ");
  // Longer than the 1024 bytes that wsprintfA writes at most.
  std::string wide(3000, 'w');
  char line[260];
  EXPECT_EQ(platform::FormatText(line, sizeof line, "%s", wide.c_str()), 259);
  EXPECT_EQ(std::string(line), std::string(259, 'w'));
  EXPECT_EQ(platform::FormatText(text, 1, "%d", 12345), 0);
  EXPECT_STREQ(text, "");
}

}  // namespace
