#include "tools/driver_session.h"

#include <algorithm>

#include "platform/modules.h"
#include "support/error_codes.h"
#include "support/internet_api.h"
#include "support/tag_numbers.h"
#include "tools/batch.h"
#include "tools/failure.h"
#include "tools/file_io.h"
#include "tools/memory_streams.h"
#include "tools/messages.h"

namespace tool {

namespace {

// Tag 2314: the access and sharing bits go to the stream's open function;
// bit 16 creates the file when it cannot be opened, bit 17 skips the open.
constexpr int32_t kModeReadShared = 0x0;
// Bits 16 and 17 together, 0x10000 + 0x20000: the open is skipped and the file is created at once.
constexpr int32_t kModeCreateAnew = 0x30000;

// The driver reads file names of at most 261 bytes with their terminator.
constexpr size_t kMaxNameLength = 260;

// The type matters only for a new tag; one that is found keeps its own. Until TagSetAdd succeeds
// the tag belongs to this function, which is why a failure frees it.
Tag FindOrAddTag(TagSet set, int32_t number, int32_t type) {
  Tag tag = TagSetFind(set, number);
  if (tag) return tag;
  tag = TagCreate(number, type, 0);
  if (!tag) throw Failure(kTagNoMemory);
  int32_t status = TagSetAdd(set, tag);
  if (status != 0) {
    TagFree(tag);
    throw Failure(status);
  }
  return tag;
}

// Why the internet library says a URL failed on this thread (a status, a
// network error, a bound), when it is loaded and says anything.
std::string LastInternetFailure() {
  auto info = reinterpret_cast<InternetGetLastResponseInfoAFn>(
      platform::ModuleSymbol(platform::InternetLibraryFind(), "InternetGetLastResponseInfoA"));
  char text[512];
  uint32_t code = 0;
  uint32_t length = sizeof text;
  if (!info || !info(&code, text, &length) || length == 0) return {};
  return std::string(text, length);
}

}  // namespace

// When Check throws, the object was never constructed and the destructor does not run, so nothing
// is unloaded.
LoadedDriver::LoadedDriver(const std::string& path) { Check(HostDriverLoad(path.c_str(), &driver_)); }

// The driver stays loaded until the process ends, as it would in a host
// that keeps it for its lifetime: the loader runs its finalisers at exit all
// the same, and unloading it first would only unmap what the exit unmaps,
// which costs about 40 us of a decode's 1 ms start-up.
LoadedDriver::~LoadedDriver() = default;

std::unique_ptr<LoadedDriver> LoadDriverOrReport(const std::string& path) {
  try {
    return std::make_unique<LoadedDriver>(path);
  } catch (const Failure& failure) {
    ReportFailure("driver " + path, failure);
    return nullptr;
  }
}

DriverDocument::DriverDocument(const LoadedDriver& driver, const std::string& name, const std::string& baseUrl)
    : ops_(driver.ops()), name_(name) {
  if (name.size() > kMaxNameLength)
    throw Failure("the name is longer than the " + std::to_string(kMaxNameLength) + " characters the driver takes");
  if (!baseUrl.empty()) {
    // Tag values are int32_t, so the text must lie at an address that fits. It is kept as a member
    // because the tag holds only that address.
    baseUrl_ = std::make_unique<platform::LowMemoryText>(baseUrl);
    if (!baseUrl_->valid()) throw Failure(kQelNoMemory);
  }
  Check(ops_.New(&doc_));
  // The destructor does not run when a constructor throws, so the instance has to be freed by
  // hand.
  try {
    PutTagText(tags(), kTagFileName, name);
    if (baseUrl_) PutTagValue(tags(), kTagStreamArgBase, baseUrl_->address());
    if (name == kStandardStreamName) {
      IOFns memory = MemoryStreamFunctions();
      Check(ops_.SetIOFns(doc_, &memory));
    }
  } catch (...) {
    ops_.Free(doc_);
    throw;
  }
}

DriverDocument::~DriverDocument() { ops_.Free(doc_); }

namespace {

// The stream functions answer -4515 for every URL they cannot open: the
// failure in words, with what the internet layer knows of it.
Failure UrlOpenFailure(int32_t status) {
  const std::string why = LastInternetFailure();
  return Failure(status, "the URL cannot be opened: " +
                             (why.empty() ? std::string("its server cannot be reached or does not serve it") : why));
}

}  // namespace

void DriverDocument::openForReading() {
  PutTagValue(tags(), kTagOpenMode, kModeReadShared);
  const int32_t status = ops_.DocOpen(doc_);
  if (status == kQelOpenFailed && (IsUrl(name_) || baseUrl_)) throw UrlOpenFailure(status);
  Check(status);
}

void DriverDocument::create() {
  PutTagValue(tags(), kTagOpenMode, kModeCreateAnew);
  PutTagValue(tags(), kTagFormatCode, static_cast<int32_t>(kPngFormatCode));
  Check(ops_.DocOpen(doc_));
}

// The functions are fetched while the document is still open, then it is closed before its file is
// deleted. The instance itself stays until the destructor frees it.
void DriverDocument::removeFile() {
  IOFns fns = {};
  ops_.GetIOFns(doc_, &fns);
  ops_.DocClose(doc_);
  if (fns.remove) fns.remove(name_.c_str(), 0);
}

// A second stream on the same name, through the document's own functions, so
// that every kind of name the driver reads has a size.
int64_t DriverDocument::fileSize() const {
  IOFns fns = {};
  ops_.GetIOFns(doc_, &fns);
  if (!fns.open || !fns.seek || !fns.close) return -1;
  int32_t handle = fns.open(name_.c_str(), 0, 0, baseUrl_ ? baseUrl_->address() : 0, kModeReadShared);
  if (handle <= 0) return -1;
  // Offset 0 from the end (origin 2) answers the position there, which is the size.
  int32_t size = fns.seek(handle, 0, 2);
  fns.close(handle);
  return size;
}

PngFacts DriverDocument::readFacts() const {
  IOFns fns = {};
  ops_.GetIOFns(doc_, &fns);
  if (!fns.open || !fns.read || !fns.seek || !fns.close) return PngFacts{};
  const int32_t handle = fns.open(name_.c_str(), 0, 0, baseUrl_ ? baseUrl_->address() : 0, kModeReadShared);
  if (handle <= 0) return PngFacts{};
  PngFacts facts = ReadPngFacts(
      [&](uint8_t* buffer, size_t count) {
        const int32_t got = fns.read(handle, buffer, static_cast<int32_t>(std::min<size_t>(count, 0x7FFFFFFF)));
        return got > 0 ? static_cast<size_t>(got) : size_t{0};
      },
      [&](uint32_t count) { return count <= 0x7FFFFFFF && fns.seek(handle, static_cast<int32_t>(count), 1) >= 0; });
  fns.close(handle);
  return facts;
}

int32_t DriverDocument::lastError(int32_t answer) const {
  if (answer != kQelEngineFailed) return answer;
  // A recorded value of 0 or more is no error code, so the general answer is kept.
  int32_t recorded = ops_.Error(doc_);
  return recorded < 0 ? recorded : answer;
}

DriverPage::DriverPage(DriverDocument& document, bool forWriting) : document_(document) {
  Check(document.ops().PageOpen(document.get(), &page_, 1, forWriting ? 1 : 0));
}

DriverPage::~DriverPage() {
  if (page_) document_.ops().PageClose(page_);
}

void DriverPage::close() {
  PngPage* page = page_;
  page_ = nullptr;
  const int32_t status = document_.lastError(document_.ops().PageClose(page));
  if (status < 0) throw WritingFailure(status);
}

void PutTagValue(TagSet set, int32_t number, int32_t value) {
  Check(TagPutValue(FindOrAddTag(set, number, kTagLong), value));
}

void PutTagText(TagSet set, int32_t number, const std::string& text) {
  Tag tag = FindOrAddTag(set, number, kTagAscii);
  // The length includes the terminator: "a.png" is put as 6 bytes, and a name of 260 characters
  // fills the 261 the driver reads.
  Check(TagPutData(tag, 0, kTagAscii, static_cast<int32_t>(text.size() + 1), text.c_str()));
}

}  // namespace tool
