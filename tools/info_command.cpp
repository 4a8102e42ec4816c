// qelpng info: what each image's page tags say, in words or as JSON.

#include <cstdio>
#include <string>

#include "tools/batch.h"
#include "tools/commands.h"
#include "tools/png_reading.h"

namespace tool {

namespace {

std::string JsonString(const std::string& text) {
  std::string out = "\"";
  // Unsigned, because a signed char would make bytes from 0x80 up negative and send them into the
  // control character branch.
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
      out += escaped;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

void PrintWords(const std::string& name, const PageDescription& page) {
  std::printf("%s\n", name.c_str());
  std::printf("  width:               %u pixels\n", page.width);
  std::printf("  height:              %u pixels\n", page.height);
  std::printf("  bits per sample:     %u\n", page.bitsPerSample);
  std::printf("  samples per pixel:   %u\n", page.samplesPerPixel);
  std::printf("  photometric:         %s\n", PhotometricWords(page.photometric));
  // No entries are told as "none" here, while PrintJson keeps the number 0.
  if (page.colourMapEntries)
    std::printf("  colour map entries:  %u\n", page.colourMapEntries);
  else
    std::printf("  colour map entries:  none\n");
  if (page.hasResolution) std::printf("  resolution:          %u x %u pixels per inch\n", page.xResolution, page.yResolution);
  if (page.fileSize >= 0) std::printf("  file size:           %lld bytes\n", static_cast<long long>(page.fileSize));
}

// Prints one object on one line, so several images give a JSON text per line and not an array. The
// resolution and file size keys are left out, not set to null, when the page has no such value.
void PrintJson(const std::string& name, const PageDescription& page) {
  std::string line = "{\"file\":" + JsonString(name) + ",\"width\":" + std::to_string(page.width) +
                     ",\"height\":" + std::to_string(page.height) +
                     ",\"bitsPerSample\":" + std::to_string(page.bitsPerSample) +
                     ",\"samplesPerPixel\":" + std::to_string(page.samplesPerPixel) +
                     ",\"photometric\":" + JsonString(PhotometricWords(page.photometric)) +
                     ",\"colourMapEntries\":" + std::to_string(page.colourMapEntries);
  if (page.hasResolution)
    line += ",\"xResolution\":" + std::to_string(page.xResolution) + ",\"yResolution\":" + std::to_string(page.yResolution);
  if (page.fileSize >= 0) line += ",\"fileSize\":" + std::to_string(page.fileSize);
  std::printf("%s}\n", line.c_str());
}

}  // namespace

// An image that fails is reported and the loop goes on with the next; the exit status is then 1
// even if later images succeed.
int RunInfo(const Invocation& call) {
  std::unique_ptr<LoadedDriver> driver = LoadDriverOrReport(call.driverPath);
  if (!driver) return 1;
  int status = 0;
  bool first = true;
  for (const std::string& name : call.operands) {
    try {
      PrepareSource(name);
      // The description is complete before anything is printed, so an image that fails here leaves
      // no partial block.
      PageDescription page = DescribePng(*driver, name, call.baseUrl);
      if (call.json) {
        PrintJson(name, page);
      } else {
        if (!first) std::printf("\n");
        PrintWords(name, page);
      }
      // Cleared only after an image was printed, so failures at the start cause no leading blank
      // line.
      first = false;
    } catch (const std::exception& failure) {
      ReportFailure(name, failure);
      status = 1;
    }
    std::fflush(stdout);
  }
  return status;
}

}  // namespace tool
