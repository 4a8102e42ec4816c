// qelpng info: what each image's page tags say, and what its own chunks say
// of depth, interlace, alpha and transparency, in words or as JSON: one
// object a file on standard output, failures included.

#include <cstdio>
#include <string>

#include "tools/batch.h"
#include "tools/commands.h"
#include "tools/interruption.h"
#include "tools/json.h"
#include "tools/messages.h"
#include "tools/png_reading.h"

namespace tool {

namespace {

const char* Bool(bool value) { return value ? "true" : "false"; }

const char* ColourTypeWords(uint8_t colourType) {
  switch (colourType) {
    case 0: return "grey";
    case 2: return "RGB";
    case 3: return "palette";
    case 4: return "grey with alpha";
    case 6: return "RGB with alpha";
    default: return "unknown";
  }
}

void PrintWords(const std::string& name, const PageDescription& page, const PngFacts& facts) {
  std::printf("%s\n", name.c_str());
  std::printf("  width:               %u pixels\n", page.width);
  std::printf("  height:              %u pixels\n", page.height);
  std::printf("  bits per sample:     %u\n", page.bitsPerSample);
  std::printf("  samples per pixel:   %u\n", page.samplesPerPixel);
  std::printf("  photometric:         %s\n", PhotometricWords(page.photometric));
  if (page.colourMapEntries)
    std::printf("  colour map entries:  %u\n", page.colourMapEntries);
  else
    std::printf("  colour map entries:  none\n");
  if (page.hasResolution) std::printf("  resolution:          %u x %u pixels per inch\n", page.xResolution, page.yResolution);
  if (page.fileSize >= 0) std::printf("  file size:           %lld bytes\n", static_cast<long long>(page.fileSize));
  if (facts.hasHeader) {
    std::printf("  in the file:         %u-bit %s\n", facts.bitDepth, ColourTypeWords(facts.colourType));
    std::printf("  interlace:           %s\n", facts.isInterlaced() ? "Adam7" : "none");
    std::printf("  alpha:               %s\n", facts.hasAlpha() ? "a sample in every pixel" : "none");
    std::printf("  transparency:        %s\n", facts.hasTransparency ? "a tRNS chunk" : "none");
  }
}

// The fields the file's own chunks give, for success and failure alike.
std::string JsonFacts(const PngFacts& facts) {
  if (!facts.hasHeader) return "";
  return ",\"fileBitDepth\":" + std::to_string(facts.bitDepth) + ",\"colourType\":" +
         std::to_string(facts.colourType) + ",\"interlaced\":" + Bool(facts.isInterlaced()) +
         ",\"alpha\":" + Bool(facts.hasAlpha()) + ",\"transparency\":" + Bool(facts.hasTransparency);
}

void PrintJson(const std::string& name, const PageDescription& page, const PngFacts& facts) {
  std::string line = "{\"file\":" + JsonString(name) + ",\"width\":" + std::to_string(page.width) +
                     ",\"height\":" + std::to_string(page.height) +
                     ",\"bitsPerSample\":" + std::to_string(page.bitsPerSample) +
                     ",\"samplesPerPixel\":" + std::to_string(page.samplesPerPixel) +
                     ",\"photometric\":" + JsonString(PhotometricWords(page.photometric)) +
                     ",\"colourMapEntries\":" + std::to_string(page.colourMapEntries);
  if (page.hasResolution)
    line += ",\"xResolution\":" + std::to_string(page.xResolution) + ",\"yResolution\":" + std::to_string(page.yResolution);
  if (page.fileSize >= 0) line += ",\"fileSize\":" + std::to_string(page.fileSize);
  std::printf("%s%s}\n", line.c_str(), JsonFacts(facts).c_str());
}

}  // namespace

int RunInfo(const Invocation& call) {
  std::unique_ptr<LoadedDriver> driver = LoadDriverOrReport(call.driverPath);
  if (!driver) return 1;
  int status = 0;
  bool first = true;
  for (const std::string& name : call.operands) {
    if (platform::InterruptionNoted()) return 1;
    PngFacts facts;
    try {
      PrepareSource(name);
      facts = ReadFactsOf(*driver, name, call.baseUrl);
      PageDescription page = DescribePng(*driver, name, call.baseUrl, InfoReading(call.strict));
      if (call.json) {
        PrintJson(name, page, facts);
      } else {
        if (!first) std::printf("\n");
        PrintWords(name, page, facts);
      }
      first = false;
    } catch (const std::exception& failure) {
      if (call.json)
        std::printf("%s\n", JsonFailure(name, failure, JsonFacts(facts)).c_str());
      else
        ReportFailure(name, failure);
      status = 1;
    }
    std::fflush(stdout);
  }
  return status;
}

}  // namespace tool
