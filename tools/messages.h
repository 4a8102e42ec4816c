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

// A code that reading the rows of an image (QelPngPageRead) answered, and one
// that writing them answered, in the words of that work: the driver's -1
// means damaged data when reading and a failed compressor when writing.
Failure ReadingFailure(int32_t code);
Failure WritingFailure(int32_t code);

// "qelpng: FILE: message (code)", or without the code for the tool's own
// findings. FILE is the file the failure names, else subject; without
// "FILE: " when both are empty. No newline.
std::string ErrorLine(const std::string& subject, const Failure& failure);

}  // namespace tool
