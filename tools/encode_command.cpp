// qelpng encode: Netpbm files written as PNG through the driver, one or a batch.
// The driver writes into a temporary file beside the destination, which takes
// the destination's name only once the image is complete; a failed write
// removes its file (png_writing).

#include "tools/batch.h"
#include "tools/commands.h"
#include "tools/file_io.h"
#include "tools/memory_streams.h"
#include "tools/netpbm.h"
#include "tools/png_writing.h"

namespace tool {

namespace {

void EncodeTo(const LoadedDriver& driver, const std::string& source, const std::string& dest,
              const EncodeOptions& options) {
  // Everything is read and checked before a file is made.
  PngPlan plan = PlanPng(ReadNetpbm(ReadWholeInput(source)), options);
  if (IsStandardStream(dest)) {
    WritePng(driver, plan, options, dest);
    WriteWholeOutput(dest, TakeMemoryFile(dest));
    return;
  }
  // Names of the stream functions (URLs, mem://) have no folder to put a
  // temporary file in: the driver writes them directly.
  const std::string target = IsStreamName(dest) ? dest : TemporaryNameFor(dest);
  WritePng(driver, plan, options, target);
  if (target != dest) CommitFile(target, dest);
}

}  // namespace

int RunEncode(const Invocation& call) {
  EncodeOptions options;
  options.palette = call.palette;
  options.dotsPerInch = call.dotsPerInch;
  std::unique_ptr<LoadedDriver> driver = LoadDriverOrReport(call.driverPath);
  if (!driver) return 1;
  if (call.isBatch()) {
    return RunBatch(call.operands, call.outDir, call.jobs, [&](BatchItem& item) {
      std::string dest = item.claimOutput(".png");
      EncodeTo(*driver, item.source(), dest, options);
      return dest;
    });
  }
  try {
    EncodeTo(*driver, call.operands[0], call.operands[1], options);
    return 0;
  } catch (const std::exception& failure) {
    ReportFailure(call.operands[0], failure);
    return 1;
  }
}

}  // namespace tool
