// Every code that the driver, its stream functions and the host library can
// answer has words of its own, and failures are reported in one line.

#include <gtest/gtest.h>

#include <set>

#include "host/dodevovn.h"
#include "support/error_codes.h"
#include "tools/messages.h"

namespace tool {
namespace {

constexpr int32_t kEveryCode[] = {
    kQelEngineFailed,  kQelPageNotFound, kQelShortRead,    kQelNotPng,      kQelNoMemory,     kQelNoEngine,
    kQelWriteRefused,  kQelOpenFailed,   kQelSeekMissed,   kQelDataUsedUp,  kQelHostTooOld,   kQelPageAboveOne,
    kQelBitDepth,      kStreamInvalidParameter, kStreamWriteFailed, kStreamCloseFailed, kStreamCreateFailed,
    kStreamDiskFull,   kStreamInvalidHandle, kStreamAccessDenied, kStreamNotFound, kStreamOpenFailed,
    kStreamSeekFailed, kStreamNoFunction, kStreamNoResources, kStreamDeleteFailed, kStreamLockViolation,
    kStreamSharingBufferExceeded, kStreamReadFailed, kTagInvalidArgument, kTagOutOfRange, kTagTypeMismatch,
    kTagAlreadyOwned,  kTagDuplicate,    kTagNoValue,      kTagNoMemory,    kFormatBadDescription, kFormatNoSuchEntry,
    kHostDriverNotFound, kHostDriverNoEntry, kHostDriverWrongVersion, kHostDriverSetupFailed,
};

TEST(Messages, EveryCodeOfTheDriverAndTheHostHasItsOwnWords) {
  std::set<std::string> texts;
  std::set<int32_t> codes;
  for (int32_t code : kEveryCode) {
    EXPECT_TRUE(CodeIsKnown(code)) << code;
    // Codes that share a number share one text; different numbers never do.
    if (codes.insert(code).second) {
      EXPECT_TRUE(texts.insert(CodeMessage(code)).second) << code << " " << CodeMessage(code);
    }
  }
}

TEST(Messages, TheBitDepthCodeUsesTheDriversOwnText) {
  EXPECT_STREQ(CodeMessage(kQelBitDepth), "Unsupported PNG bit depth.");
}

TEST(Messages, AnUnknownCodeStillGetsWords) {
  EXPECT_FALSE(CodeIsKnown(-12345));
  EXPECT_STRNE(CodeMessage(-12345), "");
}

TEST(Messages, AFailureIsOneLineNamingTheFileAndTheCode) {
  EXPECT_EQ(ErrorLine("missing.png", Failure(kQelOpenFailed)), "qelpng: missing.png: the file cannot be opened (-4515)");
  EXPECT_EQ(ErrorLine("a.pam", Failure("the Netpbm maxval is 0")), "qelpng: a.pam: the Netpbm maxval is 0");
  EXPECT_EQ(ErrorLine("", Failure(kQelNoMemory)), "qelpng: not enough memory (-4500)");
}

}  // namespace
}  // namespace tool
