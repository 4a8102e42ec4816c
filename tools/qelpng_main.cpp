// qelpng: the command-line host. It loads the driver library at run time
// through the host library's loader and works only through the operations
// table, exactly as a host does.

#include <cstdio>
#include <cstring>

#include "host/dodevovn.h"

namespace {

constexpr const char* kVersion = "1.0.0";

constexpr const char* kOperationNames[23] = {
    "QelPngNew",         "QelPngNew2",         "QelPngFree",          "QelPngError",     "QelPngDocOpen",
    "QelPngDocClose",    "QelPngDocTags",      "QelPngDocPageCount",  "QelPngDocPageCheck",
    "QelPngDocPageMove", "QelPngDocPageDelete", "QelPngPageOpen",     "QelPngPageReset", "QelPngPageClose",
    "QelPngPageTags",    "QelPngPageRead",     "QelPngPageWrite",     "QelPngPageGetData", "QelPngGetName",
    "QelPngSetIOFns",    "QelPngGetIOFns",     "QelPngGetFormatCount", "QelPngGetFormatName",
};

void Usage(FILE* to) {
  std::fprintf(to,
               "usage: qelpng [--driver PATH] COMMAND\n"
               "\n"
               "commands:\n"
               "  ops        load the driver and list its interface number and 23 operations\n"
               "\n"
               "  --help     show this text\n"
               "  --version  show the tool's version\n");
}

int ListOperations(const char* driverPath) {
  HostDriver driver;
  int32_t status = HostDriverLoad(driverPath, &driver);
  if (status != 0) {
    std::fprintf(stderr, "qelpng: %s: the driver cannot be loaded (%d)\n", driverPath, static_cast<int>(status));
    return 1;
  }
  std::printf("interface %d\n", static_cast<int>(driver.interfaceVersion));
  auto* slots = reinterpret_cast<void* const*>(&driver.ops);
  for (int slot = 0; slot < 23; ++slot)
    std::printf("%2d  %-22s %s\n", slot, kOperationNames[slot], slots[slot] ? "present" : "missing");
  HostDriverUnload(&driver);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const char* driverPath = "qelpng";  // found beside the host library
  int arg = 1;
  for (; arg < argc && argv[arg][0] == '-'; ++arg) {
    if (!std::strcmp(argv[arg], "--help")) {
      Usage(stdout);
      return 0;
    }
    if (!std::strcmp(argv[arg], "--version")) {
      std::printf("qelpng %s\n", kVersion);
      return 0;
    }
    if (!std::strcmp(argv[arg], "--driver") && arg + 1 < argc) {
      driverPath = argv[++arg];
      continue;
    }
    Usage(stderr);
    return 2;
  }
  if (arg + 1 == argc && !std::strcmp(argv[arg], "ops")) return ListOperations(driverPath);
  Usage(stderr);
  return 2;
}
