// A local file planted in the working folder under a relative name (as an
// unpacked archive could plant one where a URL's name, read as a path, would
// lead), removed with its folders when the object goes. Windows has no file
// name with a colon: Planted() is then false.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "tests/common/test_support.h"

namespace testing_support {

class PlantedFile {
 public:
  PlantedFile(const std::string& relative, const std::vector<uint8_t>& contents)
      : top_(relative.substr(0, relative.find('/'))) {
    std::error_code error;
    const std::filesystem::path path(relative);
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), error);
    if (!error) WriteFileBytes(relative, contents);
    planted_ = !error && std::filesystem::is_regular_file(path, error);
  }
  ~PlantedFile() {
    std::error_code ignored;
    std::filesystem::remove_all(top_, ignored);
  }
  PlantedFile(const PlantedFile&) = delete;
  PlantedFile& operator=(const PlantedFile&) = delete;
  bool Planted() const { return planted_; }

 private:
  std::string top_;
  bool planted_ = false;
};

}  // namespace testing_support
