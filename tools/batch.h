// A batch: many images converted by one call, one line per image on standard
// output, a progress line on standard error while a person watches it, and a
// summary at the end. One failing image does not stop the rest.
#pragma once

#include <functional>
#include <set>
#include <string>
#include <vector>

namespace tool {

// The output names of a batch, so that two sources of the same name never
// write over each other's result.
class BatchNames {
 public:
  explicit BatchNames(std::string outDir) : outDir_(std::move(outDir)) {}
  // DIR/NAME.EXT for the source's NAME. Throws Failure when the batch has
  // written that file already.
  std::string claim(const std::string& source, const std::string& extension);

 private:
  std::string outDir_;
  std::set<std::string> claimed_;
};

// The name of the source without its folders and its last extension.
std::string BaseName(const std::string& source);

// Converts every source with convert, which answers the file it wrote and
// throws Failure. Creates DIR when it is missing. Answers the exit status.
int RunBatch(const std::vector<std::string>& sources, const std::string& outDir,
             const std::function<std::string(const std::string& source, BatchNames& names)>& convert);

// Reports a failure of one image, clearing a progress line first.
void ReportFailure(const std::string& subject, const std::exception& failure);

}  // namespace tool
