// InternetCombineUrlA: RFC 3986 section 5, checked with the RFC's own
// examples (5.4.1 normal, 5.4.2 abnormal, for the strict parser), and its
// buffer contract.
#include <cstring>
#include <string>

#include "tests/internet/internet_library.h"

namespace internet_testing {
namespace {

// The last segment, the parameters and the query all differ, so the result shows which parts of
// the base were kept. For "../g" the segment "d;p?q" is dropped, leaving /b/c/, and ".." then
// removes c, which gives /b/g.
constexpr const char* kRfcBase = "http://a/b/c/d;p?q";

struct Example {
  const char* reference;
  const char* target;
};

// RFC 3986, 5.4.1.
constexpr Example kNormalExamples[] = {
    {"g:h", "g:h"},
    {"g", "http://a/b/c/g"},
    {"./g", "http://a/b/c/g"},
    {"g/", "http://a/b/c/g/"},
    {"/g", "http://a/g"},
    {"//g", "http://g"},
    {"?y", "http://a/b/c/d;p?y"},
    {"g?y", "http://a/b/c/g?y"},
    {"#s", "http://a/b/c/d;p?q#s"},
    {"g#s", "http://a/b/c/g#s"},
    {"g?y#s", "http://a/b/c/g?y#s"},
    {";x", "http://a/b/c/;x"},
    {"g;x", "http://a/b/c/g;x"},
    {"g;x?y#s", "http://a/b/c/g;x?y#s"},
    {"", "http://a/b/c/d;p?q"},
    {".", "http://a/b/c/"},
    {"./", "http://a/b/c/"},
    {"..", "http://a/b/"},
    {"../", "http://a/b/"},
    {"../g", "http://a/b/g"},
    {"../..", "http://a/"},
    {"../../", "http://a/"},
    {"../../g", "http://a/g"},
};

// RFC 3986, 5.4.2.
constexpr Example kAbnormalExamples[] = {
    {"../../../g", "http://a/g"},
    {"../../../../g", "http://a/g"},
    {"/./g", "http://a/g"},
    {"/../g", "http://a/g"},
    {"g.", "http://a/b/c/g."},
    {".g", "http://a/b/c/.g"},
    {"g..", "http://a/b/c/g.."},
    {"..g", "http://a/b/c/..g"},
    {"./../g", "http://a/b/g"},
    {"./g/.", "http://a/b/c/g/"},
    {"g/./h", "http://a/b/c/g/h"},
    {"g/../h", "http://a/b/c/h"},
    {"g;x=1/./y", "http://a/b/c/g;x=1/y"},
    {"g;x=1/../y", "http://a/b/c/y"},
    {"g?y/./x", "http://a/b/c/g?y/./x"},
    {"g?y/../x", "http://a/b/c/g?y/../x"},
    {"g#s/./x", "http://a/b/c/g#s/./x"},
    {"g#s/../x", "http://a/b/c/g#s/../x"},
    {"http:g", "http:g"},  // the strict parser
};

// Returns nullopt when the layer reports failure, so a refusal differs from an empty result. The
// length goes in as the buffer's size and comes back as the number of characters without the NUL,
// which is checked against strlen on every success.
std::optional<std::string> Combine(const char* base, const char* reference) {
  char buffer[1024];
  uint32_t length = sizeof buffer;
  if (!Layer().combineUrl(base, reference, buffer, &length, 0)) return std::nullopt;
  EXPECT_EQ(length, std::strlen(buffer));
  return std::string(buffer);
}

class InternetCombine : public InternetTest {};

// Comparing an optional string with a C string compares the text, and nullopt equals no text, so a
// refused combination fails here too.
TEST_F(InternetCombine, Rfc3986NormalExamples) {
  for (const Example& example : kNormalExamples)
    EXPECT_EQ(Combine(kRfcBase, example.reference), example.target) << example.reference;
}

// Surplus ".." segments stop at the root: "../../../g" climbs three levels from /b/c/, which has
// only two, and still gives /g. Dots inside a query or fragment are left alone.
TEST_F(InternetCombine, Rfc3986AbnormalExamples) {
  for (const Example& example : kAbnormalExamples)
    EXPECT_EQ(Combine(kRfcBase, example.reference), example.target) << example.reference;
}

TEST_F(InternetCombine, NamesAsTheDriverHandsThemOver) {
  // The third and fourth references carry their own scheme, so the base plays no part. Dot
  // segments are still removed from them: /a/./b/../c.png becomes /a/c.png, while the capitals of
  // HTTPS stay.
  const Example cases[] = {
      {"image.png", "http://127.0.0.1:8080/images/image.png"},
      {"../other/image.png", "http://127.0.0.1:8080/other/image.png"},
      {"ftp://host/pub/x.png", "ftp://host/pub/x.png"},
      {"HTTPS://host/a/./b/../c.png", "HTTPS://host/a/c.png"},
      {"/root.png", "http://127.0.0.1:8080/root.png"},
  };
  for (const Example& c : cases)
    EXPECT_EQ(Combine("http://127.0.0.1:8080/images/", c.reference), c.target) << c.reference;
  // A base that is no absolute URL (the driver's empty base among them)
  // gives a reference with a scheme as it is, and nothing for the others.
  EXPECT_EQ(Combine("", "http://host/a/../b.png"), "http://host/b.png");
  // Without a scheme in either argument there is nothing to build an absolute URL from, so the
  // call fails instead of handing back the bare name.
  EXPECT_EQ(Combine("", "image.png"), std::nullopt);
  EXPECT_EQ(Combine("images/", "image.png"), std::nullopt);
}

TEST_F(InternetCombine, TheLengthSaysWhatTheBufferNeeds) {
  const char* base = "http://host/dir/";
  const std::string expected = "http://host/dir/file.png";
  char buffer[64];
  // Too small by one: FALSE, and the size it needs with its NUL.
  uint32_t length = static_cast<uint32_t>(expected.size());
  // The fill makes a partial write visible, since a URL begun in the buffer would replace the
  // first x.
  std::memset(buffer, 'x', sizeof buffer);
  EXPECT_FALSE(Layer().combineUrl(base, "file.png", buffer, &length, 0));
  EXPECT_EQ(length, expected.size() + 1);
  EXPECT_EQ(buffer[0], 'x') << "nothing written";
  // Exactly enough.
  EXPECT_TRUE(Layer().combineUrl(base, "file.png", buffer, &length, 0));
  EXPECT_EQ(length, expected.size());
  EXPECT_EQ(std::string(buffer), expected);
  // No buffer: the size it needs.
  length = 1000;
  EXPECT_FALSE(Layer().combineUrl(base, "file.png", nullptr, &length, 0));
  EXPECT_EQ(length, expected.size() + 1);
  // Missing arguments.
  length = sizeof buffer;
  // Each call lacks just one argument, so every null is refused on its own account.
  EXPECT_FALSE(Layer().combineUrl(nullptr, "file.png", buffer, &length, 0));
  EXPECT_FALSE(Layer().combineUrl(base, nullptr, buffer, &length, 0));
  EXPECT_FALSE(Layer().combineUrl(base, "file.png", buffer, nullptr, 0));
}

}  // namespace
}  // namespace internet_testing
