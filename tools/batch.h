// A batch: many images converted by one call, several at once, one line per
// image in the order of the sources (on standard output, or the failure on
// standard error), a progress line on standard error while a person watches
// it, and a summary at the end. One failing image neither stops nor disturbs
// the rest.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <map>
#include <string>
#include <vector>

namespace tool {

// The output names of a batch, so that two sources of the same name never
// write over each other's result, and no output writes over a source. Which
// of two sources gets a name does not depend on which worker is faster: the
// earlier source in the batch does.
class BatchNames {
 public:
  BatchNames(std::string outDir, const std::vector<std::string>& sources);

  // The sources that an output of the batch would replace: one line for
  // each, "OUTPUT: ..." naming the source whose output it would be. The
  // extensions are those the outputs can have.
  std::vector<std::string> outputsOverSources(const std::vector<std::string>& extensions) const;

  // DIR/NAME.EXT for the NAME of the source at index. Waits until every
  // earlier source of the same NAME is done. Throws Failure when an earlier
  // source has that output already, saying whether it was written or failed.
  std::string claim(size_t index, const std::string& extension);
  // The source at index is done: written, or failed.
  void settle(size_t index, bool written);

 private:
  static constexpr size_t kNone = static_cast<size_t>(-1);

  std::string outDir_;
  const std::vector<std::string>& sources_;
  std::vector<std::string> baseNames_;
  std::vector<size_t> earlierOfSameName_;  // kNone for the first source of its name
  std::vector<bool> settled_;
  std::vector<bool> written_;
  std::map<std::string, size_t> claimed_;  // output name: the source that claimed it
  std::mutex lock_;
  std::condition_variable settledOne_;
};

// One image of a batch, as the worker converting it sees it.
class BatchItem {
 public:
  BatchItem(BatchNames& names, size_t index, const std::string& source)
      : names_(names), index_(index), source_(source) {}

  const std::string& source() const { return source_; }
  // The file to write the result to. Throws Failure.
  std::string claimOutput(const std::string& extension) { return names_.claim(index_, extension); }

 private:
  BatchNames& names_;
  size_t index_;
  const std::string& source_;
};

// The name of the source without its folders and its last extension.
std::string BaseName(const std::string& source);

// How many images a batch converts at once when not told: one per processor.
unsigned DefaultJobs();

// How a batch runs: its folder, its workers (0: DefaultJobs()), the
// extensions its outputs can have, and whether it reports in JSON.
struct BatchSettings {
  std::string outDir;
  unsigned jobs = 0;
  std::vector<std::string> extensions;
  bool json = false;
};

// Converts every source with convert, which answers the file it wrote and
// throws Failure, on the settings' workers at once. convert is called from
// the workers' threads, each image on a driver instance of its own. Refuses
// the whole batch, before anything is written, when an output would replace
// a source. Creates DIR when it is missing. An interruption stops the batch
// after the images in hand are undone, and it says which were done. With
// json, each image is one object on standard output, failures included, and
// there is no summary. Answers the exit status.
int RunBatch(const std::vector<std::string>& sources, const BatchSettings& settings,
             const std::function<std::string(BatchItem& item)>& convert);

// "qelpng: SUBJECT: message (code)" for any failure. No newline.
std::string FailureLine(const std::string& subject, const std::exception& failure);

// Reports a failure of one image, clearing a progress line first.
void ReportFailure(const std::string& subject, const std::exception& failure);

}  // namespace tool
