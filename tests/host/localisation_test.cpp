// QELLOCN, the localisation library: texts stay as they are unless the
// catalogue in use translates them; a catalogue that cannot be read leaves
// every text as it is.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "support/localisation.h"
#include "tests/common/test_support.h"

#if defined(_WIN32)
#include <windows.h>
#endif

namespace {

// Exercises catalogue loading and both ways of getting a text: find a handle and load it, or
// measure and copy. The catalogue in use is library state that outlasts a test, so the fixture
// resets it before and after each one. Found and Copied wrap the two call sequences, and the tests
// compare their results with the catalogue lines written to a scratch file.
class Localisation : public ::testing::Test {
 protected:
  void SetUp() override { LocCatalogueUse(""); }
  void TearDown() override { LocCatalogueUse(""); }

  // Writes the lines unchanged and returns the path. A second call with the same name writes to
  // the same path, so a test that needs two files must name one itself.
  static std::string Catalogue(const std::string& lines, const char* name = "catalogue.txt") {
    const std::string path = testing_support::ScratchFile(name);
    testing_support::WriteFileBytes(path, std::vector<uint8_t>(lines.begin(), lines.end()));
    return path;
  }

  // What LocTextFind and LocTextLoad give, the way the version check asks.
  static std::string Found(const char* text, int32_t* size) {
    LocText handle = LocTextFind(text, size);
    // A null handle means there is no translation, and the caller keeps its own text.
    if (!handle) return text;
    std::vector<char> buffer(*size);
    return LocTextLoad(buffer.data(), handle, *size);
  }

  // What LocTextLength and LocTextCopy give, the way the format names ask.
  static std::string Copied(const char* text) {
    const int32_t length = LocTextLength(text);
    // LocTextLength leaves out the terminator, hence the extra byte. The x filling keeps a
    // terminator that was not written from passing as one.
    std::vector<char> buffer(length + 1, 'x');
    char* copy = LocTextCopy(buffer.data(), text, length + 1);
    EXPECT_EQ(copy, buffer.data());
    EXPECT_EQ(std::strlen(copy), static_cast<size_t>(length));
    return copy;
  }
};

TEST_F(Localisation, WithoutACatalogueEveryTextStaysAsItIs) {
  int32_t size = 0;
  EXPECT_EQ(LocTextFind("Can't load file driver", &size), nullptr);
  EXPECT_EQ(size, 23) << "the text's own size, terminator included";
  EXPECT_EQ(Copied("Can't load file driver"), "Can't load file driver");
  EXPECT_EQ(LocTextLength(""), 0);
  // A null text counts as an empty one: size 1 for the terminator alone, length 0.
  EXPECT_EQ(LocTextFind(nullptr, &size), nullptr);
  EXPECT_EQ(size, 1);
  EXPECT_EQ(LocTextLength(nullptr), 0);
}

TEST_F(Localisation, CatalogueGivesTranslationsAndLeavesOtherTextsAlone) {
  ASSERT_EQ(LocCatalogueUse(Catalogue("Can't load file driver\tTreiber nicht geladen\n"
                                      "is version %d.%d\tist Version %d.%d\n")
                                .c_str()),
            2);
  int32_t size = 0;
  EXPECT_EQ(Found("Can't load file driver", &size), "Treiber nicht geladen");
  // The size is now that of the translation, 21 characters and a terminator, while LocTextLength
  // below gives 17 without one.
  EXPECT_EQ(size, 22);
  EXPECT_EQ(Copied("is version %d.%d"), "ist Version %d.%d");
  EXPECT_EQ(LocTextLength("is version %d.%d"), 17);
  EXPECT_EQ(Found("has no version information", &size), "has no version information");
  EXPECT_EQ(size, 27);
  EXPECT_EQ(Copied("has no version information"), "has no version information");
}

TEST_F(Localisation, CopiesAreCutToTheBuffer) {
  ASSERT_EQ(LocCatalogueUse(Catalogue("Binary\tZweiwertig\n").c_str()), 1);
  char buffer[6];
  std::memset(buffer, 'x', sizeof buffer);
  // A size of 5 gives four characters and a terminator at index 4, so the x at index 5 must
  // survive.
  EXPECT_STREQ(LocTextCopy(buffer, "Binary", 5), "Zwei");
  EXPECT_EQ(buffer[5], 'x');
  EXPECT_STREQ(LocTextCopy(buffer, "8 bit Gray", 6), "8 bit");
  int32_t size = 0;
  LocText handle = LocTextFind("Binary", &size);
  ASSERT_NE(handle, nullptr);
  EXPECT_STREQ(LocTextLoad(buffer, handle, 3), "Zw");
  EXPECT_EQ(LocTextCopy(buffer, "Binary", 0), buffer) << "a buffer of no size is left alone";
  EXPECT_EQ(LocTextCopy(nullptr, "Binary", 10), nullptr);
}

TEST_F(Localisation, CatalogueLinesFollowTheirFormat) {
  const std::string path = Catalogue(
      "# a comment\tnot a translation\n"
      "\n"
      "a line without a tab\n"
      "Binary\tZweiwertig\r\n"
      "Binary\tsecond entry for the same text\n"
      "Two\\tparts\tZwei\\nZeilen \\\\ und mehr\n"
      "Empty\t\n"
      "Tab\tin\tthe translation");
  // Four entries count: Binary, the text with the escaped tab, Empty and Tab. The comment, the
  // blank line, the line without a tab and the repeated Binary do not. In the file an escape is a
  // backslash and a letter, so only a real tab separates the two halves.
  ASSERT_EQ(LocCatalogueUse(path.c_str()), 4);
  EXPECT_EQ(Copied("Binary"), "Zweiwertig") << "the carriage return goes, the first entry counts";
  EXPECT_EQ(Copied("Two\tparts"), "Zwei\nZeilen \\ und mehr");
  // An empty translation is still a translation; the original text does not come back.
  EXPECT_EQ(Copied("Empty"), "");
  EXPECT_EQ(Copied("Tab"), "in\tthe translation") << "the first tab separates; a last line needs no line feed";
  EXPECT_EQ(Copied("# a comment"), "# a comment");
  EXPECT_EQ(Copied("a line without a tab"), "a line without a tab");
}

TEST_F(Localisation, UnreadableCatalogueLeavesEveryTextAsItIs) {
  ASSERT_EQ(LocCatalogueUse(Catalogue("Binary\tZweiwertig\n").c_str()), 1);
  ASSERT_EQ(Copied("Binary"), "Zweiwertig");
  // One path names no file and the other names a directory; both must give -1 and drop the
  // catalogue loaded above.
  for (const std::string& path : {testing_support::ScratchFile("no such catalogue.txt"), testing_support::ScratchDir()}) {
    EXPECT_EQ(LocCatalogueUse(path.c_str()), -1) << path;
    EXPECT_EQ(Copied("Binary"), "Binary") << "the earlier catalogue is no longer used";
    int32_t size = 0;
    EXPECT_EQ(LocTextFind("Binary", &size), nullptr);
    EXPECT_EQ(size, 7);
  }
}

TEST_F(Localisation, SettingNamesTheCatalogue) {
  const std::string path = Catalogue("24 bit Color\t24 Bit Farbe\n");
#if defined(_WIN32)
  _putenv_s("QELLOCN_CATALOGUE", path.c_str());
#else
  setenv("QELLOCN_CATALOGUE", path.c_str(), 1);
#endif
  // Expectations rather than assertions, so that a failure here still reaches the lines that
  // remove the variable, which would otherwise leak into later tests.
  EXPECT_EQ(LocCatalogueUse(nullptr), 1) << "null goes back to the catalogue that the setting names";
  EXPECT_EQ(Copied("24 bit Color"), "24 Bit Farbe");
#if defined(_WIN32)
  // On Windows an empty value removes the variable.
  _putenv_s("QELLOCN_CATALOGUE", "");
#else
  unsetenv("QELLOCN_CATALOGUE");
#endif
  // With no setting the result is 0 entries, unlike the -1 of a catalogue that cannot be read.
  EXPECT_EQ(LocCatalogueUse(nullptr), 0);
  EXPECT_EQ(Copied("24 bit Color"), "24 bit Color");
}

TEST_F(Localisation, HandlesStayGoodWhenTheCatalogueChanges) {
  ASSERT_EQ(LocCatalogueUse(Catalogue("Binary\tZweiwertig\n").c_str()), 1);
  int32_t size = 0;
  LocText handle = LocTextFind("Binary", &size);
  ASSERT_NE(handle, nullptr);
  // The second catalogue has its own file name, so the first file stays as it was and only the
  // change of catalogue is tested.
  ASSERT_EQ(LocCatalogueUse(Catalogue("Binary\tBinaer\n", "other.txt").c_str()), 1);
  std::vector<char> buffer(size);
  EXPECT_STREQ(LocTextLoad(buffer.data(), handle, size), "Zweiwertig");
  EXPECT_EQ(Copied("Binary"), "Binaer");
}

#if defined(_WIN32)
TEST(LocalisationLibrary, ExportsItsOperationsByNameAndOrdinal) {
  // This finds only a module that is already loaded in the process; it does not load one.
  HMODULE module = GetModuleHandleA("QELLOCN.dll");
  ASSERT_NE(module, nullptr);
  const struct {
    const char* name;
    WORD ordinal;
  } exports[] = {{"LocTextFind", 64}, {"LocTextLoad", 67}, {"LocTextCopy", 70}, {"LocTextLength", 71}};
  for (const auto& entry : exports) {
    FARPROC byName = GetProcAddress(module, entry.name);
    ASSERT_NE(byName, nullptr) << entry.name;
    // MAKEINTRESOURCEA passes the ordinal in place of a name pointer, and both lookups must reach
    // the same function.
    EXPECT_EQ(GetProcAddress(module, MAKEINTRESOURCEA(entry.ordinal)), byName) << entry.name;
  }
}
#endif

}  // namespace
