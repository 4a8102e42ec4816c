// Running the command-line tool as a user does: a separate process with its
// own arguments (no shell in between), standard input from a file, and its
// exit status, standard output and standard error collected.
#pragma once

#include <string>
#include <vector>

namespace tool_testing {

struct ToolRun {
  int exitCode = -1;
  std::string out;
  std::string err;
};

// Runs the tool built beside the tests; stdinPath empty gives it an empty input.
ToolRun RunTool(const std::vector<std::string>& arguments, const std::string& stdinPath = "");

// Any program, by its full path.
ToolRun RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                   const std::string& stdinPath = "");

// A program on the machine's search path (native only), or empty.
std::string FindProgram(const std::string& name);

}  // namespace tool_testing
