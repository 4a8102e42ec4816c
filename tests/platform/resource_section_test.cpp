// The resource blocks that Linux modules of ours carry in sections of their
// files, and how they are read from a file by name. Everything read from a
// file is checked before it is used.

#include <gtest/gtest.h>

#if !defined(_WIN32)

#include <cstring>
#include <string>
#include <vector>

#include "platform/posix/resource_section.h"
#include "platform/version_info.h"
#include "tests/common/test_support.h"

namespace {

using platform::ResourceEntry;

constexpr ResourceEntry kEntries[] = {
    {"\\VarFileInfo\\Translation", std::string_view("\x09\x04\xb0\x04", 4)},
    {"\\StringFileInfo\\040904b0\\FileVersion", std::string_view("51.179.0.1", 11)},
};
constexpr auto kBlock = platform::BuildResourceBlock<platform::ResourceBlockSize(kEntries)>(kEntries);

std::string Value(const uint8_t* block, size_t size, const char* name) {
  const uint8_t* value = nullptr;
  uint32_t length = 0;
  if (!platform::FindResourceEntry(block, size, name, &value, &length)) return "(none)";
  return std::string(reinterpret_cast<const char*>(value), length);
}

TEST(ResourceBlock, FindsEntriesByNameIgnoringCase) {
  EXPECT_EQ(Value(kBlock.bytes, sizeof kBlock.bytes, "\\VarFileInfo\\Translation"), std::string("\x09\x04\xb0\x04", 4));
  EXPECT_EQ(Value(kBlock.bytes, sizeof kBlock.bytes, "\\STRINGFILEINFO\\040904B0\\FileVersion"),
            std::string("51.179.0.1", 11));
  EXPECT_EQ(Value(kBlock.bytes, sizeof kBlock.bytes, "\\StringFileInfo\\040904b0\\ProductVersion"), "(none)");
  EXPECT_EQ(Value(kBlock.bytes, sizeof kBlock.bytes, "\\VarFileInfo"), "(none)");
}

TEST(ResourceBlock, PaddingAfterTheBlockIsIgnored) {
  std::vector<uint8_t> padded(kBlock.bytes, kBlock.bytes + sizeof kBlock.bytes);
  padded.resize(padded.size() + 32, 0);
  EXPECT_EQ(Value(padded.data(), padded.size(), "\\StringFileInfo\\040904b0\\FileVersion"),
            std::string("51.179.0.1", 11));
}

TEST(ResourceBlock, MalformedBlocksGiveNothingAndReadNothingOutside) {
  // Each block is cut or corrupted in one way; none may be read past its end
  // (the sanitizer build checks that).
  auto whole = [] { return std::vector<uint8_t>(kBlock.bytes, kBlock.bytes + sizeof kBlock.bytes); };
  const char* name = "\\StringFileInfo\\040904b0\\FileVersion";
  for (size_t cut = 0; cut < sizeof kBlock.bytes; ++cut) {
    // Cut inside the header, a name, a length or a value, and saying so.
    std::vector<uint8_t> block = whole();
    if (cut >= 4) block[0] = static_cast<uint8_t>(cut), block[1] = 0;
    block.resize(cut);
    block.shrink_to_fit();
    EXPECT_EQ(Value(block.data(), block.size(), name), "(none)") << "cut at " << cut;
  }
  std::vector<uint8_t> block = whole();
  block[0] = 0xFF;  // a length beyond the bytes given
  EXPECT_EQ(Value(block.data(), block.size(), name), "(none)");
  block = whole();
  const size_t firstValueLength = 4 + std::strlen("\\VarFileInfo\\Translation") + 1;
  block[firstValueLength + 3] = 0x7F;  // a value beyond the block
  EXPECT_EQ(Value(block.data(), block.size(), name), "(none)");
  EXPECT_EQ(Value(nullptr, 0, name), "(none)");
}

TEST(FileSection, FilesThatAreNoModulesHaveNoSection) {
  std::vector<uint8_t> bytes;
  EXPECT_FALSE(platform::ReadFileSection(testing_support::ScratchFile("missing.so").c_str(), ".qel_version", &bytes));
  EXPECT_FALSE(platform::ReadFileSection(testing_support::ScratchDir().c_str(), ".qel_version", &bytes));
  const std::string text = testing_support::ScratchFile("text.so");
  testing_support::WriteFileBytes(text, std::vector<uint8_t>(200, 'a'));
  EXPECT_FALSE(platform::ReadFileSection(text.c_str(), ".qel_version", &bytes));
  EXPECT_EQ(platform::VersionInfoSize(text.c_str()), 0u);
}

TEST(FileSection, CutModulesHaveNoSection) {
  // A real module with a version section, cut at many points: every cut
  // file either still has the whole section or none.
  std::vector<uint8_t> module = testing_support::ReadFileBytes(QEL_MODULE_WITH_VERSION);
  ASSERT_GT(module.size(), 1000u);
  std::vector<uint8_t> whole;
  ASSERT_TRUE(platform::ReadFileSection(QEL_MODULE_WITH_VERSION, ".qel_version", &whole));
  const std::string cutFile = testing_support::ScratchFile("cut.so");
  for (size_t cut : {size_t{0}, size_t{10}, size_t{63}, size_t{64}, module.size() / 2, module.size() - 1}) {
    testing_support::WriteFileBytes(cutFile, std::vector<uint8_t>(module.begin(), module.begin() + cut));
    std::vector<uint8_t> bytes;
    if (platform::ReadFileSection(cutFile.c_str(), ".qel_version", &bytes)) {
      EXPECT_EQ(bytes, whole) << "cut at " << cut;
    }
  }
}

TEST(VersionInfo, ASmallBufferCutsTheBlockItself) {
  const uint32_t size = platform::VersionInfoSize(QEL_MODULE_WITH_VERSION);
  ASSERT_GT(size, 8u);
  std::vector<uint8_t> block(size);
  ASSERT_TRUE(platform::VersionInfoLoad(QEL_MODULE_WITH_VERSION, size, block.data()));
  const void* value = nullptr;
  uint32_t length = 0;
  EXPECT_TRUE(platform::VersionInfoValue(block.data(), "\\VarFileInfo\\Translation", &value, &length));
  // Only the first bytes fit: no value lies wholly inside them.
  std::vector<uint8_t> small(12);
  ASSERT_TRUE(platform::VersionInfoLoad(QEL_MODULE_WITH_VERSION, small.size(), small.data()));
  EXPECT_FALSE(platform::VersionInfoValue(small.data(), "\\StringFileInfo\\040904b0\\FileVersion", &value, &length));
  EXPECT_FALSE(platform::VersionInfoLoad(QEL_MODULE_WITH_VERSION, 3, small.data()));
}

}  // namespace

#endif
