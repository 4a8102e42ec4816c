// qelinet_fetch URL...: opens each URL online through the internet layer, on
// a session of its own, as the driver's cache fill does, reads it to its end
// and prints how many bytes came. Exit status 0 when every resource was read
// whole, 1 otherwise.
#include <cstdio>
#include <vector>

#include "platform/modules.h"
#include "support/internet_api.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: qelinet_fetch URL...\n");
    return 2;
  }
  platform::Module* layer = platform::InternetLibraryLoad();
  auto open = reinterpret_cast<InternetOpenAFn>(platform::ModuleSymbol(layer, "InternetOpenA"));
  auto openUrl = reinterpret_cast<InternetOpenUrlAFn>(platform::ModuleSymbol(layer, "InternetOpenUrlA"));
  auto read = reinterpret_cast<InternetReadFileFn>(platform::ModuleSymbol(layer, "InternetReadFile"));
  auto close = reinterpret_cast<InternetCloseHandleFn>(platform::ModuleSymbol(layer, "InternetCloseHandle"));
  if (!open || !openUrl || !read || !close) {
    std::fprintf(stderr, "qelinet_fetch: the internet layer cannot be loaded\n");
    return 1;
  }
  bool allWhole = true;
  for (int i = 1; i < argc; ++i) {
    InternetHandle session = open("QelFile", kInternetOpenTypePreconfig, nullptr, nullptr, 0);
    InternetHandle url = session ? openUrl(session, argv[i], nullptr, 0, 0, 0) : nullptr;
    bool whole = false;
    size_t total = 0;
    if (url) {
      std::vector<char> buffer(32000);
      uint32_t done = 0;
      while ((whole = read(url, buffer.data(), static_cast<uint32_t>(buffer.size()), &done)) && done > 0)
        total += done;
    }
    if (session) close(session);
    std::printf("%zu\n", total);
    allWhole = allWhole && whole;
  }
  return allWhole ? 0 : 1;
}
