// qelpng inflate and qelpng deflate: zlib streams through the project's own
// compression engine, piece by piece, so that streams of any length pass in
// bounded memory.

#include <cerrno>
#include <cstdio>
#include <vector>

#include "support/error_codes.h"
#include "tools/batch.h"
#include "tools/commands.h"
#include "tools/failure.h"
#include "tools/file_io.h"
#include "tools/interruption.h"
#include "zip/deflater.h"
#include "zip/inflater.h"

namespace tool {

namespace {

// Used for the input pieces as well as for the inflater's output buffer.
constexpr size_t kPieceSize = 65536;

class InputFile {
 public:
  explicit InputFile(const std::string& name) {
    CheckSourceIsAFile(name);
    const std::string path = LocalPath(name);
    if (!IsStandardStream(name) && path.empty()) throw Failure("the tool reads zlib streams from paths and standard input only");
    errno = 0;
    file_ = IsStandardStream(name) ? stdin : std::fopen(path.c_str(), "rb");
    if (!file_) throw Failure(SystemWords());
  }
  ~InputFile() {
    if (file_ != stdin) std::fclose(file_);
  }
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  // The next piece; empty at the end.
  std::span<const uint8_t> read() {
    // The span points into buffer_, so the next read overwrites it; a piece must be used up before
    // then. A short piece does not mean the end, only an empty one does.
    size_t got = std::fread(buffer_.data(), 1, buffer_.size(), file_);
    // When an error strikes after some bytes have arrived, those bytes are returned first.
    if (got == 0 && std::ferror(file_)) throw Failure("the file cannot be read");
    return std::span<const uint8_t>(buffer_.data(), got);
  }

 private:
  std::FILE* file_ = nullptr;
  std::vector<uint8_t> buffer_ = std::vector<uint8_t>(kPieceSize);
};

void Inflate(const std::string& source, const std::string& dest) {
  InputFile in(source);
  OutputStream out(dest);
  zip::Inflater inflater;
  Check(inflater.status());
  std::vector<uint8_t> buffer(kPieceSize);
  inflater.SetOutput(buffer);
  for (;;) {
    ThrowIfInterrupted();
    const int32_t result = inflater.Run();
    if (result == kZipNeedsInput) {
      std::span<const uint8_t> piece = in.read();
      if (piece.empty()) throw Failure("the compressed stream ends before its last block");
      inflater.SetInput(piece);
    } else if (result == kZipOutputFull || result == kZipStreamEnd) {
      out.write(std::span<const uint8_t>(buffer.data(), inflater.produced()));
      if (result == kZipStreamEnd) break;
      inflater.SetOutput(buffer);
    } else {
      throw Failure(result == kQelEngineFailed ? Failure("the compressed stream is damaged") : Failure(result));
    }
  }
  out.finish();
}

void Deflate(const std::string& source, const std::string& dest) {
  InputFile in(source);
  OutputStream out(dest);
  zip::Deflater deflater;
  Check(deflater.status());
  std::vector<uint8_t> compressed;
  for (std::span<const uint8_t> piece = in.read(); !piece.empty(); piece = in.read()) {
    ThrowIfInterrupted();
    Check(deflater.Write(piece, compressed));
    out.write(compressed);
    compressed.clear();
  }
  Check(deflater.Finish(compressed));
  out.write(compressed);
  out.finish();
}

// A missing operand means "-", the standard stream. Exceptions end here: they are reported under
// the source's name, or the command's name for standard input, and become exit code 1.
int RunZlib(const Invocation& call, const char* name, void (*convert)(const std::string&, const std::string&)) {
  const std::string source = call.operands.size() > 0 ? call.operands[0] : "-";
  const std::string dest = call.operands.size() > 1 ? call.operands[1] : "-";
  try {
    convert(source, dest);
    return 0;
  } catch (const std::exception& failure) {
    ReportFailure(IsStandardStream(source) ? name : source, failure);
    return 1;
  }
}

}  // namespace

int RunInflate(const Invocation& call) { return RunZlib(call, "inflate", Inflate); }
int RunDeflate(const Invocation& call) { return RunZlib(call, "deflate", Deflate); }

}  // namespace tool
