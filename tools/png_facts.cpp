#include "tools/png_facts.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace tool {

namespace {

constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
// A walk past this many chunks before IDAT is no file worth reading further.
constexpr int kMaxChunksLookedAt = 4096;

uint32_t BigEndian32(const uint8_t* bytes) {
  return uint32_t{bytes[0]} << 24 | uint32_t{bytes[1]} << 16 | uint32_t{bytes[2]} << 8 | bytes[3];
}

// PNG's CRC-32, bit by bit: the tool checks only the few small chunks it reads.
uint32_t ChunkCrc(const uint8_t* type, const std::vector<uint8_t>& data) {
  uint32_t crc = 0xFFFFFFFFu;
  auto fold = [&crc](uint8_t byte) {
    crc ^= byte;
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  };
  for (int i = 0; i < 4; ++i) fold(type[i]);
  for (uint8_t byte : data) fold(byte);
  return ~crc;
}

bool ReadExactly(const ReadBytes& read, uint8_t* buffer, size_t count) {
  while (count > 0) {
    const size_t got = read(buffer, count);
    if (got == 0) return false;
    buffer += got;
    count -= got;
  }
  return true;
}

bool TypeIs(const uint8_t* type, const char* name) { return std::memcmp(type, name, 4) == 0; }

bool IsLetter(uint8_t byte) { return (byte | 0x20) >= 'a' && (byte | 0x20) <= 'z'; }

// A chunk type is four letters; a type of other bytes is damage.
bool IsChunkType(const uint8_t* type) { return IsLetter(type[0]) && IsLetter(type[1]) && IsLetter(type[2]) && IsLetter(type[3]); }

// The type as libpng names it, bytes other than letters in hex: "[C5]RNS".
std::string TypeName(const uint8_t* type) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string name;
  for (int i = 0; i < 4; ++i) {
    if (IsLetter(type[i]))
      name += static_cast<char>(type[i]);
    else
      name += std::string("[") + kHex[type[i] >> 4] + kHex[type[i] & 15] + "]";
  }
  return name;
}

}  // namespace

bool PngFacts::headerIsValid() const {
  if (!hasHeader || compression != 0 || filter != 0 || interlace > 1) return false;
  switch (colourType) {
    case 0: return bitDepth == 1 || bitDepth == 2 || bitDepth == 4 || bitDepth == 8 || bitDepth == 16;
    case 3: return bitDepth == 1 || bitDepth == 2 || bitDepth == 4 || bitDepth == 8;
    case 2:
    case 4:
    case 6: return bitDepth == 8 || bitDepth == 16;
    default: return false;
  }
}

PngFacts ReadPngFacts(const ReadBytes& read, const SkipBytes& skip) {
  PngFacts facts;
  uint8_t signature[8];
  if (!ReadExactly(read, signature, 8) || std::memcmp(signature, kSignature, 8) != 0) return facts;
  facts.isPng = true;
  std::vector<uint8_t> data;
  for (int chunk = 0; chunk < kMaxChunksLookedAt; ++chunk) {
    uint8_t head[8];
    if (!ReadExactly(read, head, 8)) {
      if (chunk == 0) facts.damagedChunk = "IHDR";
      return facts;
    }
    const uint32_t length = BigEndian32(head);
    const uint8_t* type = head + 4;
    const std::string typeName = TypeName(type);
    if (chunk == 0 && !TypeIs(type, "IHDR")) return facts;  // hasHeader stays false
    if (!IsChunkType(type)) {
      if (facts.damagedChunk.empty()) facts.damagedChunk = typeName;
      return facts;
    }
    if (TypeIs(type, "IDAT")) {
      facts.reachedImageData = true;
      return facts;
    }
    if (TypeIs(type, "IEND")) {
      facts.endsBeforeImageData = true;
      return facts;
    }
    const bool looked = TypeIs(type, "IHDR") || TypeIs(type, "PLTE") || TypeIs(type, "tRNS");
    if (!looked) {
      if (length > 0x7FFFFFFF || !skip(length + 4)) return facts;
      continue;
    }
    // The chunks read are small: IHDR 13 bytes, PLTE and tRNS at most 768.
    if (length > 4096) {
      if (facts.damagedChunk.empty()) facts.damagedChunk = typeName;
      return facts;
    }
    data.resize(length);
    uint8_t crc[4];
    if (!ReadExactly(read, data.data(), length) || !ReadExactly(read, crc, 4)) {
      if (facts.damagedChunk.empty()) facts.damagedChunk = typeName;
      return facts;
    }
    if (ChunkCrc(type, data) != BigEndian32(crc) && facts.damagedChunk.empty()) facts.damagedChunk = typeName;
    if (TypeIs(type, "IHDR")) {
      if (chunk != 0 || length != 13) continue;
      facts.hasHeader = true;
      facts.width = BigEndian32(data.data());
      facts.height = BigEndian32(data.data() + 4);
      facts.bitDepth = data[8];
      facts.colourType = data[9];
      facts.compression = data[10];
      facts.filter = data[11];
      facts.interlace = data[12];
    } else if (TypeIs(type, "PLTE")) {
      facts.paletteEntries = length / 3;
    } else {
      facts.hasTransparency = true;
    }
  }
  return facts;
}

PngFacts ReadPngFacts(std::span<const uint8_t> bytes) {
  size_t at = 0;
  return ReadPngFacts(
      [&](uint8_t* buffer, size_t count) {
        const size_t done = std::min(count, bytes.size() - at);
        if (done > 0) std::memcpy(buffer, bytes.data() + at, done);
        at += done;
        return done;
      },
      [&](uint32_t count) {
        if (count > bytes.size() - at) return false;
        at += count;
        return true;
      });
}

std::string RefusalWords(const PngFacts& facts, Reading reading) {
  if (!facts.isPng) return "the file is not a PNG image";
  if (!facts.damagedChunk.empty()) return "the file is damaged: its " + facts.damagedChunk + " chunk does not check out";
  if (!facts.hasHeader) return "the file is damaged: it does not begin with an IHDR chunk";
  if (!facts.headerIsValid())
    return "the file's IHDR chunk is not valid PNG (bit depth " + std::to_string(facts.bitDepth) + ", colour type " +
           std::to_string(facts.colourType) + ")";
  if (facts.width == 0 || facts.height == 0 || facts.width > 0x7FFFFFFF || facts.height > 0x7FFFFFFF)
    return "the file's IHDR chunk gives a size PNG does not allow (" + std::to_string(facts.width) + " x " +
           std::to_string(facts.height) + ")";
  if (facts.endsBeforeImageData) return "the file holds no image data: its IEND chunk comes before any IDAT chunk";
  if (facts.colourType == 3 && facts.paletteEntries == 0 && facts.reachedImageData)
    return "the palette image has no PLTE chunk before its image data";
  if (reading == Reading::kEveryPng) return "";
  std::string feature;
  if (facts.bitDepth != 1 && facts.bitDepth != 4 && facts.bitDepth != 8)
    feature = "the image has " + std::to_string(facts.bitDepth) + " bits per sample";
  else if (facts.isInterlaced())
    feature = "the image is interlaced (Adam7)";
  if (feature.empty()) return "";
  return feature + ", which the plain driver does not read; without --strict it is read";
}

}  // namespace tool
