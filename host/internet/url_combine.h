// Resolving a URL reference against a base URL, as RFC 3986 section 5 gives
// it: the strict form (a reference with a scheme is taken as it stands), dot
// segments removed, the result recomposed from its five parts.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qelinet {

// The target URL, or nothing when the base has no scheme (it must be an
// absolute URL) and the reference has none either.
std::optional<std::string> CombineUrl(std::string_view base, std::string_view reference);

}  // namespace qelinet
