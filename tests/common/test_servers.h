// Test servers on 127.0.0.1, started by a test from the scripts in
// tests/servers/ with the machine's /usr/bin/python3: HTTP and HTTPS (Python's
// http.server over a folder, with the misbehaving paths under /_test/ that
// tests/servers/http_server.py lists) and FTP (pyftpdlib, anonymous and
// read-only). The system picks each port; the server says which through a
// state folder of its own, and stops when the test asks or goes away.
//
// The same fixture serves the native tests and the win32 tests under Wine,
// where the servers run as Linux processes beside the Windows program.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testing_support {

enum class ServerKind {
  kHttp,
  kHttps,           // certificate for 127.0.0.1 and localhost from the test CA (TestCaBundle)
  kHttpsOtherCa,    // certificate for 127.0.0.1 from a CA that no client trusts
  kHttpsOtherHost,  // certificate from the test CA, but for another host name
  kFtp,
};

class TestServer {
 public:
  // Starts a server serving the folder root (a path as the program's own file
  // calls take it) and waits until it listens. A server that cannot start
  // adds a test failure and leaves Running() false, with the reason in Error().
  TestServer(ServerKind kind, const std::string& root);
  ~TestServer();
  TestServer(const TestServer&) = delete;
  TestServer& operator=(const TestServer&) = delete;

  bool Running() const { return port_ != 0 && !stopped_; }
  const std::string& Error() const { return error_; }
  uint16_t Port() const { return port_; }
  // "http://127.0.0.1:PORT/" (https:, ftp: by kind) followed by path.
  std::string Url(const std::string& path = "") const;
  // Returns once the port is closed: later connections are refused.
  void Stop();

  // What the server received so far, one line per request in order:
  // "GET /target" for HTTP (the target as sent), "RETR /path" for FTP.
  std::vector<std::string> Requests() const;
  size_t RequestCount(const std::string& line) const;

 private:
  std::string StateFile(const std::string& name) const;

  ServerKind kind_;
  std::string state_;  // the state folder, as the program's file calls take it
  std::string error_;
  uint16_t port_ = 0;
  bool started_ = false;
  bool stopped_ = false;
  long long process_ = 0;  // the server's process id (native only; Wine cannot wait for a Linux process)
};

// The PEM file of the test CA, which signs the kHttps and kHttpsOtherHost
// certificates: the CA bundle a client trusts for them. A Linux path (as
// libcurl and the Linux programs take it); it exists once an HTTPS server of
// the calling process has started.
std::string TestCaBundle();

// A path as the program's own file calls take it (Z:/... under Wine) turned
// into the Linux path of the same file, for the Linux processes the tests start.
std::string LinuxPath(const std::string& programPath);

}  // namespace testing_support
