// What the end-to-end tests compare the tool's output with: libpng's decoding
// of a PNG file (native), and the reference list that records it for the
// win32 run, where libpng is not at hand. The native run checks the list
// against libpng on every run, so it cannot go stale.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tool_testing {

// Samples of one byte each, channels per pixel, row after row.
struct SampleImage {
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t channels = 0;
  uint32_t maxval = 0;
  std::vector<uint8_t> samples;
};

bool operator==(const SampleImage& a, const SampleImage& b);

// A raw Netpbm file as the tool writes it (P4, P5, P6 or P7, maxval up to
// 255), parsed here on its own terms; nullopt when it is not one.
std::optional<SampleImage> ParseToolNetpbm(const std::vector<uint8_t>& bytes);

// The same picture in the form the reference list holds: a grey image of
// maxval 1 or 255 as 8-bit RGB when the reference is colour (a palette that
// is all grey, which the tool writes as grey).
SampleImage InReferenceForm(const SampleImage& image, uint32_t referenceChannels);

uint64_t SampleHash(const SampleImage& image);

// libpng's decoding, without alpha, palette expanded to 8-bit RGB, grey at its
// own bit depth; CRC errors ignored, as the driver ignores them. nullopt where
// libpng is not built in (win32) or refuses the file.
bool LibpngAvailable();
std::optional<SampleImage> DecodeWithLibpng(const std::string& path);

// One line of the reference list: a file that the driver reads ("ok", with
// what libpng makes of it), or one that it refuses with a code.
struct ReferenceEntry {
  bool accepted = false;
  int32_t code = 0;
  uint32_t width = 0, height = 0, channels = 0, maxval = 0;
  uint64_t hash = 0;
};

std::map<std::string, ReferenceEntry> ReadReferenceList(const std::string& path);
void WriteReferenceList(const std::string& path, const std::map<std::string, ReferenceEntry>& entries);

}  // namespace tool_testing
