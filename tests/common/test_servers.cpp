/*
 * Runs Python server scripts as child processes and talks to them through files in a state folder.
 * The constructor starts the script and polls for its port file; Stop writes a stop file, waits
 * for the answering stopped file and then ends the process; requests are read back from a log.
 * Process handling differs by platform: the native build can wait for and kill its child, while
 * the Windows build has only the files to go by.
 */
#include "tests/common/test_servers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "tests/common/test_support.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;
#endif

namespace testing_support {

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kStartTimeout = std::chrono::seconds(60);  // a first HTTPS server also makes the certificates
constexpr auto kStopTimeout = std::chrono::seconds(20);

// The folder under the scratch folder where servers keep their state, as the
// program's file calls take it.
std::string ServersFolder() {
  // The environment variable wins over the built-in folder and is used as it stands; only the
  // built-in one is passed through ProgramPath.
  const char* scratch = std::getenv("QEL_TEST_SCRATCH_DIR");
  return (scratch ? std::string(scratch) : ProgramPath(QEL_TEST_SCRATCH_DIR)) + "/servers";
}

// The certificates are made once and shared by every test process of the
// build: the script makes them in a folder of its own and renames it into place.
std::string CertificatesFolder() { return ServersFolder() + "/certificates"; }

long long ProcessId() {
#if defined(_WIN32)
  return static_cast<long long>(GetCurrentProcessId());
#else
  return static_cast<long long>(getpid());
#endif
}

std::string CurrentTestName() {
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = test ? std::string(test->test_suite_name()) + "." + test->name() : "no-test";
  // Parameterized tests have slashes in their names, which would otherwise make nested folders.
  std::replace(name.begin(), name.end(), '/', '_');
  return name;
}

std::string ReadText(const std::string& path) {
  std::vector<uint8_t> bytes = ReadFileBytes(path);
  return std::string(bytes.begin(), bytes.end());
}

// Polls every 20 ms. An error while looking counts as not there yet, so it ends in a timeout
// rather than an exception.
bool WaitForFile(const std::string& path, Clock::duration timeout) {
  const Clock::time_point deadline = Clock::now() + timeout;
  std::error_code ignored;
  while (!std::filesystem::exists(path, ignored)) {
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

const char* ScriptName(ServerKind kind) { return kind == ServerKind::kFtp ? "ftp_server.py" : "http_server.py"; }

// Null means a server without TLS, for which the constructor leaves out the TLS arguments.
const char* TlsKind(ServerKind kind) {
  switch (kind) {
    case ServerKind::kHttps:
      return "trusted";
    case ServerKind::kHttpsOtherCa:
      return "other-ca";
    case ServerKind::kHttpsOtherHost:
      return "other-host";
    default:
      return nullptr;
  }
}

const char* Scheme(ServerKind kind) {
  switch (kind) {
    case ServerKind::kHttp:
      return "http";
    case ServerKind::kFtp:
      return "ftp";
    default:
      return "https";
  }
}

#if defined(_WIN32)

// The arguments are paths and words of our own, without quotes in them.
std::string CommandLine(const std::vector<std::string>& arguments) {
  // Only arguments with a space or tab are quoted, so that each reaches the program as one
  // argument.
  std::string line;
  for (const std::string& argument : arguments) {
    if (!line.empty()) line += ' ';
    line += argument.find_first_of(" \t") == std::string::npos ? argument : "\"" + argument + "\"";
  }
  return line;
}

// Wine runs a Linux program that a Windows program starts, but hands back no
// handle to wait for or end it: the server is told to stop through its state
// folder, and stops by itself at the end of its lifetime.
bool StartProcess(const std::vector<std::string>& arguments, long long& process, std::string& error) {
  std::string commandLine = CommandLine(arguments);
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info = {};
  if (!CreateProcessA("Z:\\usr\\bin\\python3", commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &info)) {
    error = "cannot start /usr/bin/python3 (error " + std::to_string(GetLastError()) + ")";
    return false;
  }
  // Either handle may be null, so each is tested before closing. The process id stays 0, as there
  // is nothing to wait for.
  if (info.hThread) CloseHandle(info.hThread);
  if (info.hProcess) CloseHandle(info.hProcess);
  process = 0;
  return true;
}

// Always false: a server that dies early is noticed here only when the wait for its port file
// times out.
bool ProcessEnded(long long) { return false; }
void EndProcess(long long, bool) {}

#else

bool StartProcess(const std::vector<std::string>& arguments, long long& process, std::string& error) {
  std::vector<char*> argv;
  // The pointers refer to the strings in arguments, which must stay unchanged until the spawn
  // returns. The list needs a closing null pointer.
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Gives the server an empty standard input, so it cannot take input meant for the test program.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  pid_t child = 0;
  // posix_spawn returns the error number itself, so the message is made from status and not from
  // errno.
  int status = posix_spawn(&child, "/usr/bin/python3", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (status != 0) {
    error = std::string("cannot start /usr/bin/python3: ") + std::strerror(status);
    return false;
  }
  process = child;
  return true;
}

// Does not block. A true answer also reaps the child, after which its id may be reused, so the
// caller must forget the id and not wait on it again.
bool ProcessEnded(long long process) {
  int status = 0;
  return process > 0 && waitpid(static_cast<pid_t>(process), &status, WNOHANG) == process;
}

// Reaps the server; one that did not stop when asked is killed first.
void EndProcess(long long process, bool stoppedByItself) {
  if (process <= 0) return;
  if (!stoppedByItself) kill(static_cast<pid_t>(process), SIGKILL);
  int status = 0;
  // Blocks until the child is gone, which leaves no zombie; after the kill this is short.
  waitpid(static_cast<pid_t>(process), &status, 0);
}

#endif

}  // namespace

std::string LinuxPath(const std::string& programPath) {
  // Drops a Z: drive and turns backslashes round: Z:\a\b becomes /a/b. A path already in Linux
  // form is unchanged.
  std::string path = programPath;
  if (path.size() >= 2 && (path[0] == 'Z' || path[0] == 'z') && path[1] == ':') path.erase(0, 2);
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

std::string TestCaBundle() { return LinuxPath(CertificatesFolder()) + "/ca.pem"; }

TestServer::TestServer(ServerKind kind, const std::string& root) : kind_(kind) {
  // Test name, process id and serial number together keep apart several servers in one test and
  // test processes running side by side.
  static std::atomic<int> serial{0};
  state_ =
      ServersFolder() + "/" + CurrentTestName() + "-" + std::to_string(ProcessId()) + "-" + std::to_string(serial++);
  std::error_code ignored;
  // Process ids come round again, and a port or stopped file left in a folder of the same name
  // would be taken for this server's answer.
  std::filesystem::remove_all(state_, ignored);
  std::filesystem::create_directories(state_, ignored);

  // -B: no bytecode files in the source tree.
  std::vector<std::string> arguments = {"/usr/bin/python3",
                                        "-B",
                                        LinuxPath(QEL_TEST_SERVERS_DIR "/") + ScriptName(kind),
                                        "--root",
                                        LinuxPath(root),
                                        "--state",
                                        LinuxPath(state_)};
  if (const char* tls = TlsKind(kind)) {
    arguments.insert(arguments.end(), {"--tls", tls, "--certificates", LinuxPath(CertificatesFolder())});
  }
  // A Windows process id under Wine is not the Linux id, so the server could not watch it.
  if (!RunningOnWindows()) arguments.insert(arguments.end(), {"--parent-pid", std::to_string(ProcessId())});

  started_ = StartProcess(arguments, process_, error_);
  if (started_) {
    const Clock::time_point deadline = Clock::now() + kStartTimeout;
    const std::string portFile = StateFile("port");
    std::error_code missing;
    while (!std::filesystem::exists(portFile, missing) && Clock::now() < deadline) {
      if (ProcessEnded(process_)) {
        // With started_ false, Stop returns at once instead of waiting for a stopped file that a
        // dead server never writes.
        started_ = false;  // gone, and reaped
        process_ = 0;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // A missing or empty port file reads as 0, so a timeout and an early exit both fall into the
    // error branch below.
    int port = std::atoi(ReadText(portFile).c_str());
    if (port > 0 && port < 65536) {
      port_ = static_cast<uint16_t>(port);
    } else {
      error_ = std::string(ScriptName(kind)) + " did not start: " + ReadText(StateFile("server.log"));
      // Called after the log is read into the error text; it also ends a server that is still
      // running but never reported a port.
      Stop();
    }
  }
  if (!Running()) ADD_FAILURE() << "test server: " << error_;
}

TestServer::~TestServer() {
  Stop();
  // Kept when the test failed: requests.log and server.log tell what happened.
  if (!::testing::Test::HasFailure()) {
    std::error_code ignored;
    std::filesystem::remove_all(state_, ignored);
  }
}

std::string TestServer::StateFile(const std::string& name) const { return state_ + "/" + name; }

std::string TestServer::Url(const std::string& path) const {
  // The slash is added here, so path is given without a leading one.
  return std::string(Scheme(kind_)) + "://127.0.0.1:" + std::to_string(port_) + "/" + path;
}

void TestServer::Stop() {
  if (stopped_) return;
  // Set before any work, so a second call, such as the destructor's after an explicit stop, does
  // nothing.
  stopped_ = true;
  if (!started_) return;
  // The empty file is the request to stop. If no stopped file follows within kStopTimeout,
  // EndProcess is told so and the native build kills the server.
  WriteFileBytes(StateFile("stop"), {});
  bool stopped = WaitForFile(StateFile("stopped"), kStopTimeout);
  EndProcess(process_, stopped);
  process_ = 0;
}

std::vector<std::string> TestServer::Requests() const {
  std::vector<std::string> lines;
  // Read afresh on each call, so later requests show up; a log that does not exist yet gives an
  // empty list.
  std::ifstream log(StateFile("requests.log"));
  for (std::string line; std::getline(log, line);) lines.push_back(line);
  return lines;
}

size_t TestServer::RequestCount(const std::string& line) const {
  std::vector<std::string> lines = Requests();
  // Whole lines are compared: "GET /a" does not count "GET /a?x=1".
  return static_cast<size_t>(std::count(lines.begin(), lines.end(), line));
}

}  // namespace testing_support
