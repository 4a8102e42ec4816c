// The driver as the tool holds it: the library taken into use through the host
// library's loader, and documents made on it, each released when its owner
// goes. Everything the tool does with images goes through the operations
// table and the host tag library from here.
#pragma once

#include <memory>
#include <string>

#include "host/dodevovn.h"
#include "platform/low_memory.h"
#include "tools/png_facts.h"

namespace tool {

// The name under which images come from standard input or go to standard
// output, through the memory stream functions.
inline constexpr const char* kStandardStreamName = "-";

class LoadedDriver {
 public:
  // Throws Failure with the loader's code. The library stays loaded until
  // the process ends.
  explicit LoadedDriver(const std::string& path);
  ~LoadedDriver();
  LoadedDriver(const LoadedDriver&) = delete;
  LoadedDriver& operator=(const LoadedDriver&) = delete;

  const QelDriverOps& ops() const { return driver_.ops; }

 private:
  HostDriver driver_ = {};
};

// The driver, or null after reporting why it cannot be loaded.
std::unique_ptr<LoadedDriver> LoadDriverOrReport(const std::string& path);

// One instance of the driver (QelPngNew), freed with its document and pages.
class DriverDocument {
 public:
  // The document's file name, the base URL (tag 2324) when one is given, and,
  // for kStandardStreamName, the memory stream functions. Throws Failure.
  DriverDocument(const LoadedDriver& driver, const std::string& name, const std::string& baseUrl = "");
  ~DriverDocument();
  DriverDocument(const DriverDocument&) = delete;
  DriverDocument& operator=(const DriverDocument&) = delete;

  const QelDriverOps& ops() const { return ops_; }
  PngDocument* get() const { return doc_; }
  TagSet tags() const { return ops_.DocTags(doc_); }
  const std::string& name() const { return name_; }

  // Opens the existing file for reading. Throws Failure.
  void openForReading();
  // Creates the file anew, replacing one of that name. Throws Failure.
  void create();
  // Closes the document and deletes its file through its stream functions:
  // what a failed write leaves is not kept.
  void removeFile();
  // The size of the file as the document's stream functions see it, or -1.
  int64_t fileSize() const;
  // The file's own chunks, read through a second stream of the document's
  // stream functions; the facts of no PNG when it cannot be opened.
  PngFacts readFacts() const;
  // The code of a failed operation that answered only -1: the document's
  // last error where it holds one.
  int32_t lastError(int32_t answer) const;

 private:
  const QelDriverOps& ops_;
  PngDocument* doc_ = nullptr;
  std::string name_;
  std::unique_ptr<platform::LowMemoryText> baseUrl_;  // tag 2324 holds its address
};

// A page of a document, closed when its owner goes unless closed before.
class DriverPage {
 public:
  // Page 1, for reading (flags 0) or writing. Throws Failure.
  DriverPage(DriverDocument& document, bool forWriting);
  ~DriverPage();
  DriverPage(const DriverPage&) = delete;
  DriverPage& operator=(const DriverPage&) = delete;

  PngPage* get() const { return page_; }
  TagSet tags() const { return document_.ops().PageTags(page_); }
  // Closes the page, finishing a written image. Throws Failure.
  void close();

 private:
  DriverDocument& document_;
  PngPage* page_ = nullptr;
};

// Puts value into the set's tag number, making the tag when the set lacks it.
// Throws Failure.
void PutTagValue(TagSet set, int32_t number, int32_t value);
void PutTagText(TagSet set, int32_t number, const std::string& text);

}  // namespace tool
