#include "tools/batch.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <new>
#include <thread>

#include "platform/console.h"
#include "platform/file_status.h"
#include "platform/interrupts.h"
#include "tools/file_io.h"
#include "tools/interruption.h"
#include "tools/json.h"
#include "tools/failure.h"
#include "tools/messages.h"

namespace tool {

namespace {

using Clock = std::chrono::steady_clock;

// Often enough to look alive, seldom enough not to flood a slow terminal.
constexpr auto kProgressInterval = std::chrono::milliseconds(100);

bool progressShown = false;

void ClearProgress() {
  if (!progressShown) return;
  std::fputs("\r\033[K", stderr);
  progressShown = false;
}

void ShowProgress(size_t done, size_t total, Clock::duration elapsed) {
  const double seconds = std::chrono::duration<double>(elapsed).count();
  const double rate = seconds > 0 ? static_cast<double>(done) / seconds : 0.0;
  std::fprintf(stderr, "\r\033[K[%zu/%zu] %.1f images/s", done, total, rate);
  std::fflush(stderr);
  progressShown = true;
}

// What became of one image: the line "SOURCE -> DEST" or the failure's line;
// or nothing, when an interruption stopped it.
struct Outcome {
  bool failed = false;
  bool interrupted = false;
  std::string line;
};

// The outcomes of a batch, posted by the workers in any order and taken by the
// thread that prints them in the order of the sources.
class OutcomeBoard {
 public:
  explicit OutcomeBoard(size_t count) : outcomes_(count), posted_(count, false) {}

  void post(size_t index, Outcome outcome) {
    {
      std::lock_guard<std::mutex> guard(lock_);
      outcomes_[index] = std::move(outcome);
      posted_[index] = true;
      ++finished_;
    }
    arrived_.notify_one();
  }

  // Every outcome from index on that is in, gaps left out: what is left to
  // print once the workers have stopped.
  std::vector<Outcome> takeRestFrom(size_t index) {
    std::lock_guard<std::mutex> guard(lock_);
    std::vector<Outcome> ready;
    for (; index < posted_.size(); ++index)
      if (posted_[index]) ready.push_back(std::move(outcomes_[index]));
    return ready;
  }

  // The outcomes from index on that are in without a gap, after waiting at
  // most timeout for the one at index; finished receives how many are in.
  std::vector<Outcome> takeFrom(size_t index, Clock::duration timeout, size_t* finished) {
    std::unique_lock<std::mutex> guard(lock_);
    arrived_.wait_for(guard, timeout, [&] { return posted_[index]; });
    std::vector<Outcome> ready;
    for (; index < posted_.size() && posted_[index]; ++index) ready.push_back(std::move(outcomes_[index]));
    *finished = finished_;
    return ready;
  }

 private:
  std::mutex lock_;
  std::condition_variable arrived_;
  std::vector<Outcome> outcomes_;
  std::vector<bool> posted_;
  size_t finished_ = 0;
};

Outcome Convert(const std::function<std::string(BatchItem& item)>& convert, BatchNames& names, size_t index,
                const std::string& source, bool json) {
  Outcome outcome;
  auto failed = [&](const std::exception& failure) {
    return Outcome{true, false, json ? JsonFailure(source, failure) : FailureLine(source, failure)};
  };
  try {
    BatchItem item(names, index, source);
    const std::string output = convert(item);
    outcome.line = json ? "{\"file\":" + JsonString(source) + ",\"output\":" + JsonString(output) + "}"
                        : source + " -> " + output;
  } catch (const Interrupted&) {
    outcome = {false, true, ""};
  } catch (const std::exception& failure) {
    outcome = failed(failure);
  } catch (...) {
    // Nothing may leave a worker: it would end the whole process.
    outcome = failed(Failure("an unexpected failure"));
  }
  names.settle(index, !outcome.failed && !outcome.interrupted);
  return outcome;
}

void Print(const Outcome& outcome, bool json, size_t* done, size_t* failed) {
  if (outcome.interrupted) return;
  if (outcome.failed && !json) {
    // Standard output first, so that both streams sent to one file keep
    // the order of the sources.
    std::fflush(stdout);
    std::fprintf(stderr, "%s\n", outcome.line.c_str());
    ++*failed;
  } else {
    std::printf("%s\n", outcome.line.c_str());
    ++*(outcome.failed ? failed : done);
  }
}

// The path a name comes to in the end, for comparing names of one file.
std::string Canonical(const std::string& name) {
  return platform::CanonicalPath(LocalPath(name).c_str());
}

}  // namespace

std::string FailureLine(const std::string& subject, const std::exception& failure) {
  if (const auto* known = dynamic_cast<const Failure*>(&failure)) return ErrorLine(subject, *known);
  if (dynamic_cast<const std::bad_alloc*>(&failure)) return ErrorLine(subject, Failure("not enough memory"));
  return ErrorLine(subject, Failure(failure.what()));
}

void ReportFailure(const std::string& subject, const std::exception& failure) {
  ClearProgress();
  // An interrupted command ends as the interruption ends a program, quietly.
  if (platform::InterruptionNoted()) return;
  std::fprintf(stderr, "%s\n", FailureLine(subject, failure).c_str());
}

std::string BaseName(const std::string& source) {
  size_t slash = source.find_last_of("/\\");
  std::string name = slash == std::string::npos ? source : source.substr(slash + 1);
  size_t dot = name.find_last_of('.');
  if (dot != std::string::npos && dot > 0) name.resize(dot);
  return name.empty() ? "image" : name;
}

BatchNames::BatchNames(std::string outDir, const std::vector<std::string>& sources)
    : outDir_(std::move(outDir)),
      sources_(sources),
      earlierOfSameName_(sources.size(), kNone),
      settled_(sources.size(), false),
      written_(sources.size(), false) {
  if (!outDir_.empty() && outDir_.back() != '/' && outDir_.back() != '\\') outDir_ += '/';
  std::map<std::string, size_t> lastOfName;
  for (size_t i = 0; i < sources.size(); ++i) {
    baseNames_.push_back(BaseName(sources[i]));
    auto [at, first] = lastOfName.try_emplace(baseNames_.back(), i);
    if (!first) {
      earlierOfSameName_[i] = at->second;
      at->second = i;
    }
  }
}

std::vector<std::string> BatchNames::outputsOverSources(const std::vector<std::string>& extensions) const {
  std::map<std::string, size_t> sourceAt;  // canonical path: index
  for (size_t i = 0; i < sources_.size(); ++i)
    if (std::string path = Canonical(sources_[i]); !path.empty()) sourceAt.emplace(path, i);
  std::vector<std::string> clashes;
  for (size_t i = 0; i < sources_.size(); ++i)
    for (const std::string& extension : extensions) {
      const std::string output = outDir_ + baseNames_[i] + extension;
      const std::string path = Canonical(output);
      auto found = path.empty() ? sourceAt.end() : sourceAt.find(path);
      if (found == sourceAt.end()) continue;
      clashes.push_back(ErrorLine(output, Failure("the output of " + sources_[i] + " would be written over " +
                                                  sources_[found->second] + ", a source of this batch")));
    }
  return clashes;
}

std::string BatchNames::claim(size_t index, const std::string& extension) {
  std::unique_lock<std::mutex> guard(lock_);
  // The earlier source waits for its own earlier one in turn, so one wait
  // covers them all.
  const size_t earlier = earlierOfSameName_[index];
  settledOne_.wait(guard, [&] { return earlier == kNone || settled_[earlier]; });
  const std::string name = outDir_ + baseNames_[index] + extension;
  auto [at, added] = claimed_.try_emplace(name, index);
  if (!added) {
    const size_t owner = at->second;
    if (written_[owner])
      throw Failure("another image of this batch was written to " + name + " already: " + sources_[owner]);
    throw Failure(name + " is the output of " + sources_[owner] + ", earlier in this batch, which failed");
  }
  return name;
}

void BatchNames::settle(size_t index, bool written) {
  {
    std::lock_guard<std::mutex> guard(lock_);
    settled_[index] = true;
    written_[index] = written;
  }
  settledOne_.notify_all();
}

unsigned DefaultJobs() {
  const unsigned processors = std::thread::hardware_concurrency();
  return processors ? processors : 1;
}

int RunBatch(const std::vector<std::string>& sources, const BatchSettings& settings,
             const std::function<std::string(BatchItem& item)>& convert) {
  const std::string& outDir = settings.outDir;
  const size_t total = sources.size();
  BatchNames names(outDir, sources);
  if (std::vector<std::string> clashes = names.outputsOverSources(settings.extensions); !clashes.empty()) {
    for (const std::string& line : clashes) std::fprintf(stderr, "%s\n", line.c_str());
    std::fprintf(stderr, "qelpng: the batch writes nothing: its outputs would replace its own sources\n");
    return 1;
  }
  if (!platform::MakeFolders(outDir.c_str())) {
    ReportFailure(outDir, Failure("the output folder cannot be made"));
    return 1;
  }
  OutcomeBoard board(total);
  std::atomic<size_t> next{0};
  auto work = [&] {
    for (size_t i; !platform::InterruptionNoted() && (i = next.fetch_add(1)) < total;)
      board.post(i, Convert(convert, names, i, sources[i], settings.json));
  };

  const size_t workerCount = std::min<size_t>(settings.jobs ? settings.jobs : DefaultJobs(), total);
  std::vector<std::thread> workers;
  for (size_t i = 0; i < workerCount; ++i) {
    try {
      workers.emplace_back(work);
    } catch (const std::system_error&) {
      break;  // fewer workers than asked: the ones running share the images
    }
  }
  if (workers.empty()) work();

  const bool watched = platform::StandardErrorIsTerminal();
  const Clock::time_point start = Clock::now();
  Clock::time_point shown = start - kProgressInterval;
  size_t printed = 0, done = 0, failed = 0;
  while (printed < total && !platform::InterruptionNoted()) {
    size_t finished = 0;
    std::vector<Outcome> ready = board.takeFrom(printed, kProgressInterval, &finished);
    if (!ready.empty()) ClearProgress();
    for (const Outcome& outcome : ready) Print(outcome, settings.json, &done, &failed);
    printed += ready.size();
    const Clock::time_point now = Clock::now();
    if (watched && printed < total && (!ready.empty() || now - shown >= kProgressInterval)) {
      std::fflush(stdout);
      ShowProgress(finished, total, now - start);
      shown = now;
    }
  }
  for (std::thread& worker : workers) worker.join();
  ClearProgress();
  if (platform::InterruptionNoted()) {
    // The workers undid the images in hand; what they finished is listed.
    for (const Outcome& outcome : board.takeRestFrom(printed)) Print(outcome, settings.json, &done, &failed);
    std::fflush(stdout);
    std::fprintf(stderr, "qelpng: interrupted by %s: %zu of %zu images done (listed above), %zu failed, %zu not done\n",
                 platform::InterruptionName(), done, total, failed, total - done - failed);
    return 1;
  }
  // In JSON each image has its object, and there is nothing more.
  if (!settings.json && failed == 0)
    std::printf("%zu image%s converted\n", total, total == 1 ? "" : "s");
  else if (!settings.json)
    std::printf("%zu of %zu images converted, %zu failed\n", total - failed, total, failed);
  std::fflush(stdout);
  return failed == 0 ? 0 : 1;
}

}  // namespace tool
