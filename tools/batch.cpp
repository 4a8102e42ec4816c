#include "tools/batch.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <new>
#include <system_error>
#include <thread>

#include "platform/console.h"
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

// What became of one image: the line "SOURCE -> DEST" or the failure's line.
struct Outcome {
  bool failed = false;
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
                const std::string& source) {
  Outcome outcome;
  try {
    BatchItem item(names, index, source);
    outcome.line = source + " -> " + convert(item);
  } catch (const std::exception& failure) {
    outcome = {true, FailureLine(source, failure)};
  } catch (...) {
    // Nothing may leave a worker: it would end the whole process.
    outcome = {true, FailureLine(source, Failure("an unexpected failure"))};
  }
  names.settle(index);
  return outcome;
}

}  // namespace

std::string FailureLine(const std::string& subject, const std::exception& failure) {
  if (const auto* known = dynamic_cast<const Failure*>(&failure)) return ErrorLine(subject, *known);
  if (dynamic_cast<const std::bad_alloc*>(&failure)) return ErrorLine(subject, Failure("not enough memory"));
  return ErrorLine(subject, Failure(failure.what()));
}

void ReportFailure(const std::string& subject, const std::exception& failure) {
  ClearProgress();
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
    : outDir_(std::move(outDir)), earlierOfSameName_(sources.size(), kNone), settled_(sources.size(), false) {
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

std::string BatchNames::claim(size_t index, const std::string& extension) {
  std::unique_lock<std::mutex> guard(lock_);
  // The earlier source waits for its own earlier one in turn, so one wait
  // covers them all.
  const size_t earlier = earlierOfSameName_[index];
  settledOne_.wait(guard, [&] { return earlier == kNone || settled_[earlier]; });
  settled_[index] = true;
  settledOne_.notify_all();
  const std::string name = outDir_ + baseNames_[index] + extension;
  if (!claimed_.insert(name).second) throw Failure("another image of this batch was written to " + name + " already");
  return name;
}

void BatchNames::settle(size_t index) {
  {
    std::lock_guard<std::mutex> guard(lock_);
    settled_[index] = true;
  }
  settledOne_.notify_all();
}

unsigned DefaultJobs() {
  const unsigned processors = std::thread::hardware_concurrency();
  return processors ? processors : 1;
}

int RunBatch(const std::vector<std::string>& sources, const std::string& outDir, unsigned jobs,
             const std::function<std::string(BatchItem& item)>& convert) {
  std::error_code error;
  std::filesystem::create_directories(outDir, error);
  if (!std::filesystem::is_directory(outDir, error)) {
    ReportFailure(outDir, Failure("the output folder cannot be made"));
    return 1;
  }
  const size_t total = sources.size();
  BatchNames names(outDir, sources);
  OutcomeBoard board(total);
  std::atomic<size_t> next{0};
  auto work = [&] {
    for (size_t i; (i = next.fetch_add(1)) < total;) board.post(i, Convert(convert, names, i, sources[i]));
  };

  const size_t workerCount = std::min<size_t>(jobs ? jobs : DefaultJobs(), total);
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
  size_t printed = 0;
  size_t failed = 0;
  while (printed < total) {
    size_t finished = 0;
    std::vector<Outcome> ready = board.takeFrom(printed, kProgressInterval, &finished);
    if (!ready.empty()) ClearProgress();
    for (const Outcome& outcome : ready) {
      if (outcome.failed) {
        // Standard output first, so that both streams sent to one file keep
        // the order of the sources.
        std::fflush(stdout);
        std::fprintf(stderr, "%s\n", outcome.line.c_str());
        ++failed;
      } else {
        std::printf("%s\n", outcome.line.c_str());
      }
    }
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
  if (failed == 0)
    std::printf("%zu image%s converted\n", total, total == 1 ? "" : "s");
  else
    std::printf("%zu of %zu images converted, %zu failed\n", total - failed, total, failed);
  std::fflush(stdout);
  return failed == 0 ? 0 : 1;
}

}  // namespace tool
