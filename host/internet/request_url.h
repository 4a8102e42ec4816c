// The form of a URL in which the layer requests it and keys the cache with it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qelinet {

// An http:, https: or ftp: URL (any case) as libcurl's URL parser
// normalises it: scheme in small letters, dot segments removed, the port
// dropped when it is the scheme's own, no fragment; bytes that no URL holds
// (controls, space, non-ASCII, "<>\^`{|}) percent-encoded first, so that
// "a b.png" and "a%20b.png" are one resource. Nothing for another scheme or
// a URL that does not parse.
std::optional<std::string> RequestUrl(std::string_view text);

}  // namespace qelinet
