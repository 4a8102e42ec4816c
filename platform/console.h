// The standard streams of a command-line program: whether a person is watching
// standard error, and raw bytes on standard input and output.
#pragma once

namespace platform {

bool StandardErrorIsTerminal();
// Image and compressed data pass through standard input and output unchanged:
// no newline translation, where the system would otherwise apply it.
void UseBinaryStandardStreams();

}  // namespace platform
