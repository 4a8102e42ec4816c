/*
 * Builds a fixed set of small synthetic images whose pixels and colour maps come from arithmetic,
 * so each run gets the same bytes. Make fills the layout first, because the size of the rows is
 * computed from it.
 */
#include "tests/common/subformat_images.h"

namespace testing_support {

namespace {

SubformatImage Make(const std::string& name, int32_t bits, int32_t samples, int32_t photometric) {
  SubformatImage image;
  image.name = name;
  ImageLayout& layout = image.layout;
  // 37 pixels do not fill whole bytes at low depths: one-bit rows leave 3 bits over and four-bit
  // rows leave 4.
  layout.width = 37;
  layout.height = 5;
  layout.bitsPerSample = bits;
  layout.samplesPerPixel = samples;
  layout.photometric = photometric;
  layout.hasResolution = true;
  layout.xResolution[0] = 300;
  layout.yResolution[0] = 150;
  if (photometric == 3) {
    const int32_t entries = 1 << bits;
    for (int32_t channel = 0; channel < 3; ++channel)
      for (int32_t i = 0; i < entries; ++i)
        layout.colourMap.push_back(static_cast<uint16_t>(((i * 53 + channel * 97) % 256) * 257));
  }
  image.rows.resize(static_cast<size_t>(RowBytesOf(layout)) * static_cast<size_t>(layout.height));
  // The i / 7 term keeps the pattern from repeating every 256 bytes, as i * 29 alone would.
  for (size_t i = 0; i < image.rows.size(); ++i) image.rows[i] = static_cast<uint8_t>(i * 29 + i / 7);
  // A row's padding bits are written as given and read back as stored.
  return image;
}

}  // namespace

const std::vector<SubformatImage>& SubformatImages() {
  static const std::vector<SubformatImage> images = {
      Make("Binary", 1, 1, 1),        Make("4 bit Gray", 4, 1, 1),     Make("8 bit Gray", 8, 1, 1),
      Make("4 bit Palette", 4, 1, 3), Make("8 bit Palette", 8, 1, 3), Make("24 bit Color", 8, 3, 2),
  };
  return images;
}

}  // namespace testing_support
