// Which translations of a format the driver may use: only those that take
// the same arguments as its own text.

#include <gtest/gtest.h>

#include "support/localised_text.h"

namespace {

TEST(SameConversions, AcceptsOnlyTranslationsThatTakeTheSameArguments) {
  const struct {
    const char* translation;
    bool usable;
  } cases[] = {
      {"ist Version %d.%d", true},
      {"%d.%d", true},
      {"Version %3d.%-2d (100%% sicher)", true},
      {"ist Version %d", false},
      {"ist Version %d.%d.%d", false},
      {"ist Version %s.%d", false},
      {"ist Version %ld.%d", false},
      {"ist Version %*d.%d", false},
      {"ist Version %d.%n", false},
      {"ist Version %d.%d %", false},
      {"ist Version %1$d.%2$d", false},
  };
  for (const auto& c : cases) EXPECT_EQ(SameConversions("is version %d.%d", c.translation), c.usable) << c.translation;
  EXPECT_TRUE(SameConversions("You may receive this warning.", "Keine Umwandlung, 100%% sicher."));
  EXPECT_FALSE(SameConversions("You may receive this warning.", "Mit %s."));
}

}  // namespace
