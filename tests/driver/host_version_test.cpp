// The host version check as a host meets it: the driver's format enumeration
// beside builds of the host library with the version data of each case. This
// program links neither the driver nor the host library: each case loads the
// host library it needs, then the driver, which binds to that host library,
// and unloads both, so that the next case starts with a fresh driver (the
// version is read once per loaded driver, that is once per process).

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "host/dodevovn.h"
#include "platform/modules.h"
#include "platform/version_info.h"
#include "support/error_codes.h"
#include "support/host_library.h"
#include "support/localisation.h"
#include "tests/common/host_versions.h"

#if defined(_WIN32)
#include <windows.h>
#endif

namespace {

using testing_support::HostLibraryVariant;

struct Warning {
  std::string caption;
  std::string message;
};

constexpr const char* kMessage51179 =
    "Couldn't load file driver for Portable Network Graphics (*.PNG) files.\n"
    "It requires a DODEVOV library of version 51.180 or newer.\n"
    "The loaded version of DODEVOV is version 51.179.\n"
    "You may receive this warning for other file drivers also.";

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines(1);
  for (char c : text) {
    if (c == '\n')
      lines.emplace_back();
    else
      lines.back() += c;
  }
  return lines;
}

constexpr const char* kLocalisationLibrary = "QELLOCN.DLL";

class DriverBesideHostLibrary : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(platform::ModuleFind(kHostLibraryName), nullptr) << "a host library of an earlier case is loaded";
  }

  void TearDown() override {
    if (auto use = CatalogueUse()) use("");
    platform::ModuleFree(driver_);
    platform::ModuleFree(host_);
    EXPECT_EQ(platform::ModuleFind(kHostLibraryName), nullptr) << "the host library stayed loaded";
  }

  // Loads the host library at path, with a handler that records the
  // warnings unless told otherwise, and then the driver.
  void Load(const std::string& path, bool recordWarnings = true) {
    host_ = platform::ModuleLoad(path.c_str());
    ASSERT_NE(host_, nullptr) << path;
    if (recordWarnings) {
      auto install = reinterpret_cast<decltype(&HostSetWarningHandler)>(
          platform::ModuleSymbol(host_, "HostSetWarningHandler"));
      ASSERT_NE(install, nullptr);
      ASSERT_EQ(install(Record, this), 0);
    }
    driver_ = platform::ModuleLoad("qelpng");
    ASSERT_NE(driver_, nullptr);
    auto setup = reinterpret_cast<QelIFSetupFn>(platform::ModuleSymbol(driver_, "QelIFSetup"));
    ASSERT_NE(setup, nullptr);
    int32_t version = 0;
    ASSERT_EQ(setup(&version, &ops_), 0);
  }

  static void QEL_API Record(void* context, const char* caption, const char* message) {
    static_cast<DriverBesideHostLibrary*>(context)->warnings_.push_back({caption, message});
  }

  // LocCatalogueUse of the localisation library that came with the driver.
  static decltype(&LocCatalogueUse) CatalogueUse() {
    return reinterpret_cast<decltype(&LocCatalogueUse)>(
        platform::ModuleSymbol(platform::ModuleFind(kLocalisationLibrary), "LocCatalogueUse"));
  }

  // Tells the localisation library to use a catalogue of these lines.
  void UseCatalogue(const std::string& lines) {
    const std::string path = testing_support::ScratchFile("catalogue.txt");
    testing_support::WriteFileBytes(path, std::vector<uint8_t>(lines.begin(), lines.end()));
    ASSERT_NE(CatalogueUse(), nullptr);
    ASSERT_GT(CatalogueUse()(path.c_str()), 0);
  }

  platform::Module* host_ = nullptr;
  platform::Module* driver_ = nullptr;
  QelDriverOps ops_ = {};
  std::vector<Warning> warnings_;
};

struct CheckCase {
  const char* variant;
  const char* phrase;  // of the warning; null when the check passes
};

void PrintTo(const CheckCase& c, std::ostream* out) { *out << c.variant; }

class FormatEnumerationBeside : public DriverBesideHostLibrary,
                                public ::testing::WithParamInterface<CheckCase> {};

TEST_P(FormatEnumerationBeside, PassesOrWarnsAtEveryRequest) {
  ASSERT_NO_FATAL_FAILURE(Load(HostLibraryVariant(GetParam().variant)));
  int16_t number = -1;
  uint8_t name[64];
  std::memset(name, 'x', sizeof name);
  TagValueList list;
  std::memset(&list, 0x55, sizeof list);
  const int32_t count = ops_.GetFormatCount(1, 0, &number);
  const int32_t named = ops_.GetFormatName(5, sizeof name, 1, name, &list.count);

  if (!GetParam().phrase) {
    EXPECT_EQ(count, 6) << "the registry's answer passes through";
    EXPECT_EQ(number, 41);
    EXPECT_EQ(named, 0);
    EXPECT_STREQ(reinterpret_cast<char*>(name), "24 bit Color");
    EXPECT_EQ(list.count, 7);
    EXPECT_TRUE(warnings_.empty()) << warnings_.front().message;
    return;
  }
  EXPECT_EQ(count, 0);
  EXPECT_EQ(number, 0);
  EXPECT_EQ(named, kQelHostTooOld);
  EXPECT_EQ(name[0], 0);
  EXPECT_EQ(name[1], 'x') << "only the first byte is cleared";
  EXPECT_EQ(list.count, 0);
  ASSERT_EQ(warnings_.size(), 2u) << "one warning at each failing check";
  for (const Warning& warning : warnings_) {
    EXPECT_EQ(warning.caption, "Can't load file driver");
    ASSERT_EQ(Lines(warning.message).size(), 4u) << warning.message;
    EXPECT_EQ(Lines(warning.message)[2], std::string("The loaded version of DODEVOV ") + GetParam().phrase + ".");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Builds, FormatEnumerationBeside,
    ::testing::Values(CheckCase{"52.3.1.7", nullptr}, CheckCase{"51.180.0.1", nullptr},
                      CheckCase{"51.179.0.1", "is version 51.179"}, CheckCase{"50.999", "is version 50.999"},
                      CheckCase{"no-translation", "has no version information"},
                      CheckCase{"other-translation", "has no version information"},
                      CheckCase{"empty-file-version", "has no version information"},
                      CheckCase{"no-version-data", nullptr}),
    [](const ::testing::TestParamInfo<CheckCase>& info) {
      std::string name = info.param.variant;
      for (char& c : name)
        if (c == '.' || c == '-') c = '_';
      return name;
    });

TEST_F(DriverBesideHostLibrary, WarningNamesTheFormatAndBothVersions) {
  ASSERT_NO_FATAL_FAILURE(Load(HostLibraryVariant("51.179.0.1")));
  EXPECT_EQ(ops_.GetFormatCount(0, 0, nullptr), 0);
  ASSERT_EQ(warnings_.size(), 1u);
  EXPECT_EQ(warnings_[0].caption, "Can't load file driver");
  EXPECT_EQ(warnings_[0].message, kMessage51179);
}

// What a fresh read of the loaded host library's version data finds now.
std::string FileVersionReadNow(const std::string& file) {
  std::vector<uint8_t> data(platform::VersionInfoSize(file.c_str()));
  const void* text = nullptr;
  uint32_t length = 0;
  if (data.empty() || !platform::VersionInfoLoad(file.c_str(), static_cast<uint32_t>(data.size()), data.data()) ||
      !platform::VersionInfoValue(data.data(), "\\StringFileInfo\\040904b0\\FileVersion", &text, &length))
    return "(none)";
  return static_cast<const char*>(text);
}

#if defined(_WIN32)
// The system reads a loaded module's version data from its image, so the
// version resource of the image itself is changed: 51.179.0.1 becomes
// 52.3.1.7 in its UTF-16 text.
bool ChangeLoadedVersionTo52(platform::Module* module) {
  auto image = reinterpret_cast<HMODULE>(module);
  HRSRC resource = FindResourceA(image, MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(16));
  if (!resource) return false;
  auto* bytes = static_cast<uint8_t*>(LockResource(LoadResource(image, resource)));
  const DWORD size = SizeofResource(image, resource);
  const std::u16string from = u"51.179.0.1", to = std::u16string(u"52.3.1.7\0\0", 10);
  const size_t span = from.size() * sizeof(char16_t);
  for (DWORD at = 0; bytes && at + span <= size; at += 2) {
    if (std::memcmp(bytes + at, from.data(), span) != 0) continue;
    DWORD previous = 0;
    if (!VirtualProtect(bytes + at, span, PAGE_READWRITE, &previous)) return false;
    std::memcpy(bytes + at, to.data(), span);
    VirtualProtect(bytes + at, span, previous, &previous);
    return true;
  }
  return false;
}
#endif

TEST_F(DriverBesideHostLibrary, ReadsTheVersionDataOnlyOnce) {
  // After the first check a fresh read of the host library's version data
  // would find a newer version; the second check still reports what the
  // first one read.
  namespace fs = std::filesystem;
  const fs::path dir = testing_support::ScratchDir();
  const std::string file = (dir / testing_support::HostLibraryFileName()).string();
  fs::copy_file(HostLibraryVariant("51.179.0.1"), file);
  ASSERT_NO_FATAL_FAILURE(Load(file));
  EXPECT_EQ(ops_.GetFormatCount(1, 0, nullptr), 0);

#if defined(_WIN32)
  ASSERT_TRUE(ChangeLoadedVersionTo52(host_));
#else
  // The version data are read from the file, which can be renamed while it
  // is loaded and replaced by a newer build.
  fs::rename(file, dir / "replaced");
  fs::copy_file(HostLibraryVariant("52.3.1.7"), file);
#endif
  ASSERT_EQ(FileVersionReadNow(file), "52.3.1.7");

  uint8_t name[32];
  EXPECT_EQ(ops_.GetFormatName(0, sizeof name, 0, name, nullptr), kQelHostTooOld);
  ASSERT_EQ(warnings_.size(), 2u);
  EXPECT_EQ(warnings_[0].message, kMessage51179);
  EXPECT_EQ(warnings_[1].message, kMessage51179);
}

TEST_F(DriverBesideHostLibrary, LocalisedWarningIsCutToItsBuffers) {
  ASSERT_NO_FATAL_FAILURE(Load(HostLibraryVariant("51.179.0.1")));
  const std::string lastLine(300, 'y');
  const std::string phrase = "carries version 51.179, which is older than this driver allows";
  UseCatalogue(
      "Can't load file driver\tDriver not loaded\n"
      "Portable Network Graphics (*.PNG)\tPNG images\n"
      "It requires a DODEVOV library of version %d.%d or newer.\tNeeds DODEVOV %d.%d.\n"
      // Longer than the 40 bytes of the phrase.
      "is version %d.%d\tcarries version %d.%d, which is older than this driver allows\n"
      "You may receive this warning for other file drivers also.\t" + lastLine + "\n");
  EXPECT_EQ(ops_.GetFormatCount(1, 0, nullptr), 0);
  ASSERT_EQ(warnings_.size(), 1u);
  EXPECT_EQ(warnings_[0].caption, "Driver not loaded");
  const std::string& message = warnings_[0].message;
  EXPECT_EQ(message.size(), 259u) << "the message is cut to its 260 bytes";
  std::vector<std::string> lines = Lines(message);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], "Couldn't load file driver for PNG images files.");
  EXPECT_EQ(lines[1], "Needs DODEVOV 51.180.");
  EXPECT_EQ(lines[2], "The loaded version of DODEVOV " + phrase.substr(0, 39) + ".") << "the phrase is cut to its 40";
  EXPECT_EQ(lines[3], lastLine.substr(0, lines[3].size()));
}

TEST_F(DriverBesideHostLibrary, TranslationsThatTakeOtherArgumentsAreNotUsed) {
  ASSERT_NO_FATAL_FAILURE(Load(HostLibraryVariant("51.179.0.1")));
  UseCatalogue(
      "Couldn't load file driver for %s files.\tNo driver for %d files.\n"
      "It requires a DODEVOV library of version %d.%d or newer.\tNeeds %s.\n"
      "is version %d.%d\tis %d.%d.%d\n");
  EXPECT_EQ(ops_.GetFormatCount(1, 0, nullptr), 0);
  ASSERT_EQ(warnings_.size(), 1u);
  EXPECT_EQ(warnings_[0].message, kMessage51179);
}

TEST_F(DriverBesideHostLibrary, WithoutAHandlerTheWarningBoxIsShown) {
#if defined(_WIN32)
  GTEST_SKIP() << "the box would wait for someone to close it";
#else
  ASSERT_NO_FATAL_FAILURE(Load(HostLibraryVariant("51.179.0.1"), false));
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(ops_.GetFormatCount(1, 0, nullptr), 0);
  std::string line = "Can't load file driver: " + std::string(kMessage51179) + "\n";
  for (size_t i = 0; i + 1 < line.size(); ++i)
    if (line[i] == '\n') line[i] = ' ';
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), line) << "one line on standard error";
#endif
}

TEST_F(DriverBesideHostLibrary, RemovedHandlerGivesTheWarningBackToTheBox) {
#if defined(_WIN32)
  GTEST_SKIP() << "the box would wait for someone to close it";
#else
  ASSERT_NO_FATAL_FAILURE(Load(HostLibraryVariant("50.999")));
  EXPECT_EQ(ops_.GetFormatCount(1, 0, nullptr), 0);
  auto install = reinterpret_cast<decltype(&HostSetWarningHandler)>(
      platform::ModuleSymbol(host_, "HostSetWarningHandler"));
  ASSERT_EQ(install(nullptr, this), 0);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(ops_.GetFormatCount(1, 0, nullptr), 0);
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("is version 50.999"), std::string::npos);
  EXPECT_EQ(warnings_.size(), 1u);
#endif
}

}  // namespace
