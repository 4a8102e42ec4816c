// qelpng encode: Netpbm files written as PNG through the driver, one (to
// standard output without DEST) or a batch. The driver writes into a
// temporary file beside the destination, which takes the destination's name
// only once the image is complete; a failed or interrupted write removes its
// file (png_writing).

#include "tools/batch.h"
#include "tools/commands.h"
#include "tools/failure.h"
#include "tools/file_io.h"
#include "tools/memory_streams.h"
#include "tools/netpbm.h"
#include "tools/png_writing.h"

namespace tool {

namespace {

// Standard output and files that are no regular file (/dev/stdout, a FIFO)
// take the finished image in one write; the driver writes other files itself.
bool WrittenThroughMemory(const std::string& dest) { return IsStandardStream(dest) || IsWrittenInPlace(dest); }

void EncodeTo(const LoadedDriver& driver, const std::string& source, const std::string& dest,
              const EncodeOptions& options) {
  CheckOutputName(dest);
  // Everything is read and checked before a file is made.
  PngPlan plan = PlanPng(ReadNetpbm(ReadWholeInput(source)), options);
  if (WrittenThroughMemory(dest)) {
    WritePng(driver, plan, options, kStandardStreamName);
    WriteWholeOutput(dest, TakeMemoryFile(kStandardStreamName));
    return;
  }
  const std::string path = LocalPath(dest);
  const std::string temporary = TemporaryNameFor(path);
  try {
    WritePng(driver, plan, options, temporary);
  } catch (Failure& failure) {
    // The driver's failures to create or write the file are the output's.
    if (failure.file().empty() && failure.hasCode()) failure.about(dest);
    throw;
  }
  CommitFile(temporary, path);
}

}  // namespace

int RunEncode(const Invocation& call) {
  EncodeOptions options;
  options.palette = call.palette;
  options.dotsPerInch = call.dotsPerInch;
  options.strict = call.strict;
  options.level = call.level;
  options.filter = call.filter;
  if (call.isBatch()) {
    std::unique_ptr<LoadedDriver> driver = LoadDriverOrReport(call.driverPath);
    if (!driver) return 1;
    return RunBatch(call.operands, BatchSettings{call.outDir, call.jobs, {".png"}, call.json}, [&](BatchItem& item) {
      std::string dest = item.claimOutput(".png");
      EncodeTo(*driver, item.source(), dest, options);
      return dest;
    });
  }
  const std::string& source = call.operands[0];
  const std::string dest = call.dest();
  try {
    if (SameExistingFile(source, dest)) throw Failure("the output would be written over its own source").about(dest);
    std::unique_ptr<LoadedDriver> driver = LoadDriverOrReport(call.driverPath);
    if (!driver) return 1;
    EncodeTo(*driver, source, dest, options);
    return 0;
  } catch (const std::exception& failure) {
    ReportFailure(source, failure);
    return 1;
  }
}

}  // namespace tool
