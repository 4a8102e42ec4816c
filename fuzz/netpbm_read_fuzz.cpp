// libFuzzer target of the tool's Netpbm reader: any bytes either give an image
// whose samples match its size, or a Failure; nothing is read or sized beyond
// what the header allows. An image read is written back and read again.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "tools/failure.h"
#include "tools/netpbm.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  try {
    const tool::RasterImage image = tool::ReadNetpbm(std::span<const uint8_t>(data, size));
    if (image.samples.size() != image.rowSamples() * image.height) std::abort();
    for (uint16_t sample : image.samples)
      if (sample > image.maxval) std::abort();
    const std::vector<uint8_t> written = tool::WriteNetpbm(image, tool::NetpbmKind::kPam);
    const tool::RasterImage again = tool::ReadNetpbm(written);
    if (again.samples != image.samples) std::abort();
  } catch (const tool::Failure&) {
  }
  return 0;
}
