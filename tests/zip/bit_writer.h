// Hand-made Deflate streams for the cases no encoder writes on purpose: bits
// written as Deflate sends them (first bit in bit 0), with the fixed code and
// the pieces of a dynamic block header.
#pragma once

#include <cstdint>
#include <vector>

namespace zip_testing {

class BitWriter {
 public:
  // A zlib header for a 32 KB window, no dictionary.
  BitWriter() { bytes_ = {0x78, 0x9C}; }

  void Bits(uint32_t value, uint32_t count) {
    for (uint32_t bit = 0; bit < count; ++bit) {
      if (used_ == 0) bytes_.push_back(0);
      bytes_.back() |= static_cast<uint8_t>(((value >> bit) & 1) << used_);
      used_ = (used_ + 1) % 8;
    }
  }
  // A Huffman code, sent from its first (most significant) bit.
  void Code(uint32_t code, uint32_t length) {
    for (uint32_t bit = length; bit-- > 0;) Bits((code >> bit) & 1, 1);
  }
  void AlignToByte() { used_ = 0; }

  void BlockHeader(bool final, uint32_t type) {
    Bits(final ? 1 : 0, 1);
    Bits(type, 2);
  }
  // A stored block with its LEN and NLEN.
  void Stored(bool final, const std::vector<uint8_t>& data) {
    BlockHeader(final, 0);
    AlignToByte();
    uint32_t length = static_cast<uint32_t>(data.size());
    for (uint32_t value : {length & 0xFF, length >> 8, ~length & 0xFF, (~length >> 8) & 0xFF}) bytes_.push_back(static_cast<uint8_t>(value));
    bytes_.insert(bytes_.end(), data.begin(), data.end());
  }
  // A symbol of the fixed literal/length code.
  void FixedSymbol(uint32_t symbol) {
    if (symbol < 144) Code(0x30 + symbol, 8);
    else if (symbol < 256) Code(0x190 + symbol - 144, 9);
    else if (symbol < 280) Code(symbol - 256, 7);
    else Code(0xC0 + symbol - 280, 8);
  }
  void FixedDistanceCode(uint32_t code) { Code(code, 5); }

  std::vector<uint8_t> Finish() const { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
  uint32_t used_ = 0;  // bits used in the last byte
};

}  // namespace zip_testing
