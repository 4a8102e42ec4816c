// The tool's JSON for scripts: one object a line, a file's result or its
// failure, so that a reader of standard output misses nothing.
#pragma once

#include <exception>
#include <string>

namespace tool {

// The text as a JSON string, quotes included.
std::string JsonString(const std::string& text);

// {"file":NAME,"code":CODE,"message":TEXT followed by extra (",\"key\":value"
// pairs) and "}": the failure's code is 0 for the tool's own findings.
std::string JsonFailure(const std::string& name, const std::exception& failure, const std::string& extra = "");

}  // namespace tool
