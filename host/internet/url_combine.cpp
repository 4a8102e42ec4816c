/*
 * Resolves a URL reference against a base in three steps: Split cuts both texts into parts,
 * CombineUrl picks each target part from one or the other, and Recompose joins them again. It
 * works on text alone: nothing is percent-decoded, and the case of scheme and host is kept.
 */
#include "host/internet/url_combine.h"

#include <cctype>

namespace qelinet {

namespace {

// The five parts of a URL reference (RFC 3986 appendix B), each either absent
// or present, and then possibly empty.
struct UrlParts {
  std::optional<std::string> scheme;
  std::optional<std::string> authority;
  std::string path;
  // Absent and empty differ: "a?" has an empty query, which Recompose writes back as "?", while
  // "a" has none.
  std::optional<std::string> query;
  std::optional<std::string> fragment;
};

bool IsSchemeText(std::string_view text) {
  if (text.empty() || !std::isalpha(static_cast<unsigned char>(text[0]))) return false;
  for (char c : text)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return false;
  return true;
}

UrlParts Split(std::string_view text) {
  UrlParts parts;
  // The first delimiter decides: in "a/b:c" the slash comes before the colon, so there is no
  // scheme and the whole text is path.
  size_t end = text.find_first_of(":/?#");
  if (end != std::string_view::npos && text[end] == ':' && IsSchemeText(text.substr(0, end))) {
    parts.scheme = std::string(text.substr(0, end));
    text.remove_prefix(end + 1);
  }
  if (text.substr(0, 2) == "//") {
    text.remove_prefix(2);
    end = text.find_first_of("/?#");
    parts.authority = std::string(text.substr(0, end));
    text.remove_prefix(end == std::string_view::npos ? text.size() : end);
  }
  end = text.find_first_of("?#");
  parts.path = std::string(text.substr(0, end));
  text.remove_prefix(end == std::string_view::npos ? text.size() : end);
  if (!text.empty() && text[0] == '?') {
    end = text.find('#');
    // end counts from the '?', hence the minus one: for "?q#f" end is 2 and the query is the one
    // character "q".
    parts.query = std::string(text.substr(1, end == std::string_view::npos ? std::string_view::npos : end - 1));
    text.remove_prefix(end == std::string_view::npos ? text.size() : end);
  }
  if (!text.empty() && text[0] == '#') parts.fragment = std::string(text.substr(1));
  return parts;
}

// Section 5.2.4.
std::string RemoveDotSegments(std::string_view input) {
  // For "/a/b/../c", output grows to "/a/b"; "/../" then leaves "/c" as input and cuts output to
  // "/a", and the last step gives "/a/c". A ".." with nothing left to drop is simply discarded.
  std::string output;
  auto dropLastSegment = [&output] {
    size_t slash = output.rfind('/');
    output.resize(slash == std::string::npos ? 0 : slash);
  };
  while (!input.empty()) {
    if (input.substr(0, 3) == "../") {
      input.remove_prefix(3);
    } else if (input.substr(0, 2) == "./") {
      input.remove_prefix(2);
    } else if (input.substr(0, 3) == "/./") {
      input.remove_prefix(2);
    } else if (input == "/.") {
      input = "/";
    } else if (input.substr(0, 4) == "/../") {
      input.remove_prefix(3);
      dropLastSegment();
    } else if (input == "/..") {
      input = "/";
      dropLastSegment();
    } else if (input == "." || input == "..") {
      input = {};
    } else {
      // The search starts at 1 so that a leading slash moves along with its segment, and so each
      // pass consumes at least one character.
      size_t next = input.find('/', 1);
      if (next == std::string_view::npos) next = input.size();
      output.append(input.substr(0, next));
      input.remove_prefix(next);
    }
  }
  return output;
}

// Section 5.2.3.
std::string Merge(const UrlParts& base, const std::string& referencePath) {
  if (base.authority && base.path.empty()) return "/" + referencePath;
  size_t slash = base.path.rfind('/');
  // Everything after the base's last slash is replaced: "/a/b" with "c" gives "/a/c".
  return slash == std::string::npos ? referencePath : base.path.substr(0, slash + 1) + referencePath;
}

// Section 5.3.
std::string Recompose(const UrlParts& parts) {
  std::string text;
  if (parts.scheme) text += *parts.scheme + ":";
  if (parts.authority) text += "//" + *parts.authority;
  text += parts.path;
  if (parts.query) text += "?" + *parts.query;
  if (parts.fragment) text += "#" + *parts.fragment;
  return text;
}

}  // namespace

// Section 5.2.2, the strict parser.
std::optional<std::string> CombineUrl(std::string_view baseText, std::string_view referenceText) {
  const UrlParts reference = Split(referenceText);
  const UrlParts base = Split(baseText);
  UrlParts target;
  if (reference.scheme) {
    target = reference;
    target.path = RemoveDotSegments(reference.path);
  } else {
    // Only a reference without a scheme needs the base to have one.
    if (!base.scheme) return std::nullopt;
    target.scheme = base.scheme;
    if (reference.authority) {
      target.authority = reference.authority;
      target.path = RemoveDotSegments(reference.path);
      target.query = reference.query;
    } else {
      target.authority = base.authority;
      if (reference.path.empty()) {
        target.path = base.path;
        // An empty reference keeps the base's query, but a bare "?" replaces it with an empty one.
        target.query = reference.query ? reference.query : base.query;
      } else {
        target.path = RemoveDotSegments(reference.path[0] == '/' ? reference.path : Merge(base, reference.path));
        target.query = reference.query;
      }
    }
  }
  // The base's fragment is never inherited, even when the reference is empty.
  target.fragment = reference.fragment;
  return Recompose(target);
}

}  // namespace qelinet
