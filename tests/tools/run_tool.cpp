/*
 * Starts a program as a child process, waits for it to end and returns its exit status with
 * everything it wrote. The two Run functions do this through the Windows and the POSIX process
 * calls; RunTool and RunProgram differ only in where the program path comes from. Both output
 * streams go to numbered scratch files, which are read back only after the child has finished. A
 * child that could not be started, or that a signal ended, leaves the exit code at -1.
 */
#include "tests/tools/run_tool.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "tests/common/test_support.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace tool_testing {

namespace {

std::string ReadText(const std::string& path) {
  std::vector<uint8_t> bytes = testing_support::ReadFileBytes(path);
  return std::string(bytes.begin(), bytes.end());
}

// Output goes to files rather than pipes, so a talkative program never waits
// on a full pipe while the test waits on the program.
std::string CaptureName(const char* what) {
  // Shared by all runs of this process, so each captured stream gets its own number and later runs
  // do not overwrite earlier output.
  static std::atomic<int> counter{0};
  return testing_support::ScratchFile("run" + std::to_string(counter++) + "." + what);
}

#if defined(_WIN32)

// Quoting as the C runtime's argument parser undoes it.
std::string Quote(const std::string& argument) {
  // An empty argument still needs quotes, or it would vanish from the command line.
  if (!argument.empty() && argument.find_first_of(" \t\"") == std::string::npos) return argument;
  std::string quoted = "\"";
  // Backslashes are held back because their meaning depends on what follows: only those in front
  // of a quote need doubling.
  size_t backslashes = 0;
  for (char c : argument) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    // One backslash before a quote becomes 1 * 2 + 1 = 3: a doubled one, and one that escapes the
    // quote.
    quoted.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
    backslashes = 0;
    quoted += c;
  }
  // The closing quote follows these, so a folder ending in one backslash must end in two.
  quoted.append(backslashes * 2, '\\');
  return quoted + "\"";
}

HANDLE InheritableFile(const std::string& path, bool forWriting) {
  // The TRUE makes the handle inheritable; without it the child could not use it as a standard
  // stream.
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  return CreateFileA(path.c_str(), forWriting ? GENERIC_WRITE : GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                     &inherit, forWriting ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

ToolRun Run(const std::string& program, const std::vector<std::string>& arguments, const std::string& stdinPath) {
  ToolRun run;
  const std::string outPath = CaptureName("out"), errPath = CaptureName("err"), emptyPath = CaptureName("in");
  if (stdinPath.empty()) testing_support::WriteFileBytes(emptyPath, {});
  HANDLE in = InheritableFile(stdinPath.empty() ? emptyPath : stdinPath, false);
  HANDLE out = InheritableFile(outPath, true);
  HANDLE err = InheritableFile(errPath, true);
  std::string commandLine = Quote(program);
  for (const std::string& argument : arguments) commandLine += " " + Quote(argument);
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = in;
  startup.hStdOutput = out;
  startup.hStdError = err;
  PROCESS_INFORMATION process = {};
  // The program is given as the application name, so no search path is consulted, and again as the
  // first word of the command line, where the child expects argv[0].
  if (CreateProcessA(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                     &process)) {
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    run.exitCode = static_cast<int>(code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  }
  CloseHandle(in);
  CloseHandle(out);
  CloseHandle(err);
  run.out = ReadText(outPath);
  // Standard error is a text stream on Windows, its line ends CR LF; standard
  // output carries image bytes and is binary.
  run.err = ReadText(errPath);
  // Removes only the CR of each pair, so expected texts can use plain LF on both platforms.
  for (size_t at; (at = run.err.find("\r\n")) != std::string::npos;) run.err.erase(at, 1);
  return run;
}

#else

ToolRun Run(const std::string& program, const std::vector<std::string>& arguments, const std::string& stdinPath) {
  ToolRun run;
  const std::string outPath = CaptureName("out"), errPath = CaptureName("err");
  // Built before the fork, so the child need not allocate memory. The pointers borrow from program
  // and arguments, which stay unchanged until execv.
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  pid_t child = fork();
  if (child == 0) {
    int in = open(stdinPath.empty() ? "/dev/null" : stdinPath.c_str(), O_RDONLY);
    int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // _exit skips the exit handlers and buffered output copied from the test process. A failed
    // open or execv therefore shows as exit code 127.
    if (in < 0 || out < 0 || err < 0) _exit(127);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  int status = 0;
  // A child killed by a signal has no exit status, so -1 remains and cannot be mistaken for a
  // refusal.
  if (child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
  run.out = ReadText(outPath);
  run.err = ReadText(errPath);
  return run;
}

#endif

std::string ToolPath() {
  std::string path = QEL_TOOL_PATH;
#if defined(_WIN32)
  // Under Wine the Unix root is drive Z:, so /build/tool becomes Z:/build/tool.
  if (!path.empty() && path[0] == '/') path = "Z:" + path;
#endif
  return path;
}

}  // namespace

ToolRun RunTool(const std::vector<std::string>& arguments, const std::string& stdinPath) {
  return Run(ToolPath(), arguments, stdinPath);
}

ToolRun RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                   const std::string& stdinPath) {
  return Run(program, arguments, stdinPath);
}

std::string FindProgram(const std::string& name) {
#if defined(_WIN32)
  return "";
#else
  const char* path = std::getenv("PATH");
  std::string directories = path ? path : "/usr/bin:/bin";
  size_t start = 0;
  // With "/usr/bin:/bin" the entries end at 8 and 13; start then becomes 14, past the size, and
  // the loop stops.
  while (start <= directories.size()) {
    size_t end = directories.find(':', start);
    if (end == std::string::npos) end = directories.size();
    std::string candidate = directories.substr(start, end - start) + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return "";
#endif
}

}  // namespace tool_testing
