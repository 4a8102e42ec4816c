// qelpng decode: PNG images as Netpbm files, one (to standard output without
// DEST) or a batch.

#include "tools/batch.h"
#include "tools/commands.h"
#include "tools/failure.h"
#include "tools/file_io.h"
#include "tools/png_reading.h"

namespace tool {

namespace {

// What one image becomes: the kind from --type, else DEST's extension, else
// the plainest (standard output, /dev/stdout and other files of no
// extension), which with --alpha is PAM.
DecodeRequest RequestFor(const Invocation& call, const std::string& dest) {
  DecodeRequest request{call.kind, call.alpha, call.strict};
  if (!call.kindGiven && !IsStandardStream(dest)) KindFromExtension(dest, &request.kind);
  return request;
}

}  // namespace

int RunDecode(const Invocation& call) {
  if (call.isBatch()) {
    std::unique_ptr<LoadedDriver> driver = LoadDriverOrReport(call.driverPath);
    if (!driver) return 1;
    const DecodeRequest request{call.kind, call.alpha, call.strict};
    BatchSettings settings{call.outDir, call.jobs, {KindExtension(call.kind)}, call.json};
    if (call.kind == NetpbmKind::kNatural) settings.extensions = {".pbm", ".pgm", ".ppm"};
    if (call.alpha) settings.extensions = {".pam"};
    return RunBatch(call.operands, settings, [&](BatchItem& item) {
      PrepareSource(item.source());
      return DecodePngToNetpbm(*driver, item.source(), call.baseUrl, request,
                               [&](NetpbmKind kind) { return item.claimOutput(KindExtension(kind)); });
    });
  }
  const std::string& source = call.operands[0];
  const std::string dest = call.dest();
  try {
    CheckOutputName(dest);
    if (SameExistingFile(source, dest)) throw Failure("the output would be written over its own source").about(dest);
    PrepareSource(source);
    std::unique_ptr<LoadedDriver> driver = LoadDriverOrReport(call.driverPath);
    if (!driver) return 1;
    DecodePngToNetpbm(*driver, source, call.baseUrl, RequestFor(call, dest), [&](NetpbmKind) { return dest; });
    return 0;
  } catch (const std::exception& failure) {
    ReportFailure(source, failure);
    return 1;
  }
}

}  // namespace tool
