// Plain-language words for every code that the driver, its stream functions
// and the host library answer, and the one-line form in which the tool reports
// a failure: "qelpng: FILE: message (code)".
#pragma once

#include <cstdint>
#include <string>

#include "tools/failure.h"

namespace tool {

// The message for a code; codes outside the tables get a general text.
const char* CodeMessage(int32_t code);
bool CodeIsKnown(int32_t code);

// "qelpng: FILE: message (code)", or without the code for the tool's own
// findings; without "FILE: " when subject is empty. No newline.
std::string ErrorLine(const std::string& subject, const Failure& failure);

}  // namespace tool
