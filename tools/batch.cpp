#include "tools/batch.h"

#include <cstdio>
#include <filesystem>
#include <new>

#include "platform/console.h"
#include "tools/failure.h"
#include "tools/messages.h"

namespace tool {

namespace {

bool progressShown = false;

void ClearProgress() {
  if (!progressShown) return;
  std::fputs("\r\033[K", stderr);
  progressShown = false;
}

void ShowProgress(size_t done, size_t total, const std::string& source) {
  std::fprintf(stderr, "\r\033[K[%zu/%zu] %s", done, total, source.c_str());
  std::fflush(stderr);
  progressShown = true;
}

}  // namespace

void ReportFailure(const std::string& subject, const std::exception& failure) {
  ClearProgress();
  if (const auto* known = dynamic_cast<const Failure*>(&failure))
    std::fprintf(stderr, "%s\n", ErrorLine(subject, *known).c_str());
  else if (dynamic_cast<const std::bad_alloc*>(&failure))
    std::fprintf(stderr, "%s\n", ErrorLine(subject, Failure("not enough memory")).c_str());
  else
    std::fprintf(stderr, "%s\n", ErrorLine(subject, Failure(failure.what())).c_str());
}

std::string BaseName(const std::string& source) {
  size_t slash = source.find_last_of("/\\");
  std::string name = slash == std::string::npos ? source : source.substr(slash + 1);
  size_t dot = name.find_last_of('.');
  if (dot != std::string::npos && dot > 0) name.resize(dot);
  return name.empty() ? "image" : name;
}

std::string BatchNames::claim(const std::string& source, const std::string& extension) {
  std::string name = outDir_;
  if (name.back() != '/' && name.back() != '\\') name += '/';
  name += BaseName(source) + extension;
  if (!claimed_.insert(name).second) throw Failure("another image of this batch was written to " + name + " already");
  return name;
}

int RunBatch(const std::vector<std::string>& sources, const std::string& outDir,
             const std::function<std::string(const std::string& source, BatchNames& names)>& convert) {
  std::error_code error;
  std::filesystem::create_directories(outDir, error);
  if (!std::filesystem::is_directory(outDir, error)) {
    ReportFailure(outDir, Failure("the output folder cannot be made"));
    return 1;
  }
  const bool watched = platform::StandardErrorIsTerminal();
  BatchNames names(outDir);
  size_t failed = 0;
  for (size_t i = 0; i < sources.size(); ++i) {
    if (watched) ShowProgress(i + 1, sources.size(), sources[i]);
    try {
      std::string written = convert(sources[i], names);
      ClearProgress();
      std::printf("%s -> %s\n", sources[i].c_str(), written.c_str());
    } catch (const std::exception& failure) {
      ReportFailure(sources[i], failure);
      ++failed;
    }
  }
  ClearProgress();
  if (failed == 0)
    std::printf("%zu image%s converted\n", sources.size(), sources.size() == 1 ? "" : "s");
  else
    std::printf("%zu of %zu images converted, %zu failed\n", sources.size() - failed, sources.size(), failed);
  std::fflush(stdout);
  return failed == 0 ? 0 : 1;
}

}  // namespace tool
