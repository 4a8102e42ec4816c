// qelpng decode: PNG images as Netpbm files, one or a batch.

#include "tools/batch.h"
#include "tools/commands.h"
#include "tools/file_io.h"
#include "tools/png_reading.h"

namespace tool {

namespace {

// The whole image is decoded and converted in memory before DEST is written, so a failure in
// either step leaves an existing file there untouched.
void DecodeTo(const LoadedDriver& driver, const std::string& source, const std::string& baseUrl,
              const std::string& dest, NetpbmKind kind) {
  PrepareSource(source);
  RasterImage image = DecodePng(driver, source, baseUrl);
  std::vector<uint8_t> file = WriteNetpbm(image, kind);
  WriteWholeOutput(dest, file);
}

}  // namespace

int RunDecode(const Invocation& call) {
  std::unique_ptr<LoadedDriver> loaded = LoadDriverOrReport(call.driverPath);
  if (!loaded) return 1;
  const LoadedDriver& driver = *loaded;
  if (call.isBatch()) {
    return RunBatch(call.operands, call.outDir, call.jobs, [&](BatchItem& item) {
      // Decoding comes first because the kind can depend on the image, and the extension of that
      // kind is part of the name claimed. A source that fails to decode therefore throws before it
      // claims a name.
      RasterImage image = DecodePng(driver, item.source(), call.baseUrl);
      NetpbmKind kind = ResolveKind(image, call.batchKind);
      std::string dest = item.claimOutput(KindExtension(kind));
      WriteWholeOutput(dest, WriteNetpbm(image, kind));
      return dest;
    });
  }
  const std::string& source = call.operands[0];
  const std::string& dest = call.operands[1];
  // Standard output gets PAM. For other names ParseCommandLine has already made sure that the
  // extension gives a kind.
  NetpbmKind kind = NetpbmKind::kPam;
  if (!IsStandardStream(dest)) KindFromExtension(dest, &kind);
  try {
    DecodeTo(driver, source, call.baseUrl, dest, kind);
    return 0;
  } catch (const std::exception& failure) {
    ReportFailure(source, failure);
    return 1;
  }
}

}  // namespace tool
