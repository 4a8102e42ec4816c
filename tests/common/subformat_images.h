// One small image of each kind the driver writes ("Binary", "4 bit Gray",
// "8 bit Gray", "4 bit Palette", "8 bit Palette", "24 bit Color"), with rows
// that change from byte to byte and a resolution, for the campaigns that take
// every subformat through a full write and a full read.
#pragma once

#include <string>
#include <vector>

#include "tests/common/driver_session.h"
#include "tests/common/png_builder.h"

namespace testing_support {

struct SubformatImage {
  std::string name;
  ImageLayout layout;
  Bytes rows;  // as the host hands them to QelPngPageWrite and receives them back
};

const std::vector<SubformatImage>& SubformatImages();

}  // namespace testing_support
