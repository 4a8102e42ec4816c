// What the PNG benchmarks share: their command line ([kodak folder] [rounds]),
// the photographs, and the driver loaded as a host loads it.
#pragma once

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/kodak_files.h"
#include "host/dodevovn.h"

namespace bench {

struct DriverBench {
  std::vector<Photograph> photos;
  int rounds = 5;
  HostDriver driver = {};
};

// False, after saying why on standard error, when there are no photographs or
// the driver cannot be loaded.
inline bool SetUpDriverBench(int argc, char** argv, DriverBench* bench) {
  const std::string folder = argc > 1 ? argv[1] : QEL_KODAK_DIR;
  bench->rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  bench->photos = LoadPhotographs(folder);
  if (bench->photos.empty()) {
    std::fprintf(stderr, "no photographs in %s\n", folder.c_str());
    return false;
  }
  if (HostDriverLoad("qelpng", &bench->driver) != 0) {
    std::fprintf(stderr, "the driver library cannot be loaded\n");
    return false;
  }
  return true;
}

}  // namespace bench
