#include "tools/messages.h"

#include "host/dodevovn.h"
#include "support/error_codes.h"

namespace tool {

namespace {

// The text is a string literal, so pointers to it stay good for the whole run.
struct CodeText {
  int32_t code;
  const char* text;
};

// Several names share a number (the driver's -4515 and the file open's, the
// two -4500s, -4501 for a missing engine and a bad parameter, -4517 for both
// seeks); each number has one entry that fits all its uses.
constexpr CodeText kMessages[] = {
    {kQelEngineFailed, "the compression engine failed"},
    {kQelPageNotFound, "the file holds no image yet"},
    {kQelShortRead, "the file ends too early, or cannot be read"},
    {kQelNotPng, "the file is not a PNG image that the driver reads, or the image is not one it writes"},
    {kQelNoMemory, "not enough memory"},
    {kQelNoEngine, "an operation was given an invalid parameter, or no compression engine"},
    {kQelWriteRefused, "the file refused a write"},
    {kQelOpenFailed, "the file cannot be opened"},
    {kQelSeekMissed, "a seek in the file did not land where it was asked to"},
    {kQelDataUsedUp, "the image data ends before the image is complete"},
    {kQelHostTooOld, "the host library is too old for the driver"},
    {kQelPageAboveOne, "a PNG file holds only one image"},
    // The driver's own string resource 15001.
    {kQelBitDepth, "Unsupported PNG bit depth."},

    {kStreamWriteFailed, "the file cannot be written"},
    {kStreamCloseFailed, "the file cannot be closed"},
    {kStreamCreateFailed, "the file cannot be created"},
    {kStreamDiskFull, "the disk is full"},
    {kStreamInvalidHandle, "the file's handle is not valid"},
    {kStreamAccessDenied, "Permission denied"},
    {kStreamNotFound, "No such file or directory"},
    {kStreamNoFunction, "the stream library lacks a function that the name needs"},
    {kStreamNoResources, "the system has run out of resources (open files or memory), or the name is too long"},
    {kStreamDeleteFailed, "the file cannot be deleted"},
    {kStreamLockViolation, "part of the file is locked by another program"},
    {kStreamSharingBufferExceeded, "too many locks are held on files"},
    {kStreamReadFailed, "the file cannot be read"},

    {kTagInvalidArgument, "the tag library was given an invalid argument"},
    {kTagOutOfRange, "a tag value is outside the tag's values or its type"},
    {kTagTypeMismatch, "a tag holds values of another type than asked"},
    {kTagAlreadyOwned, "the tag already belongs to a tag set"},
    {kTagDuplicate, "the tag set already holds a tag of that number"},
    {kTagNoValue, "a tag that the image needs has no value"},
    {kFormatBadDescription, "the driver's format description is not one the host library reads"},
    {kFormatNoSuchEntry, "the host's format registry has no such entry"},
    {kHostDriverNotFound, "the driver library cannot be loaded"},
    {kHostDriverNoEntry, "the library is no driver: it has no QelIFSetup entry"},
    {kHostDriverWrongVersion, "the driver's interface number is not 99"},
    {kHostDriverSetupFailed, "the driver's QelIFSetup failed"},
};

// The first match wins, so a second entry for the same number would never be shown. Null means
// that the table has no such code.
const CodeText* Find(int32_t code) {
  for (const CodeText& entry : kMessages)
    if (entry.code == code) return &entry;
  return nullptr;
}

}  // namespace

// The base class copies the text, so what() does not depend on the table afterwards.
Failure::Failure(int32_t code) : std::runtime_error(CodeMessage(code)), code_(code) {}

// Tells a code with its own entry from one for which CodeMessage falls back to the general text.
bool CodeIsKnown(int32_t code) { return Find(code) != nullptr; }

// Never null, so the result can go straight into a std::string.
const char* CodeMessage(int32_t code) {
  const CodeText* entry = Find(code);
  return entry ? entry->text : "an unexpected failure";
}

Failure ReadingFailure(int32_t code) {
  switch (code) {
    case kQelEngineFailed: return Failure(code, "the image data stream is damaged");
    case kQelShortRead: return Failure(code, "the file ends inside its image data, or cannot be read");
    // An IDAT chunk whose CRC does not match, or a row's filter type above 4.
    case kQelNotPng: return Failure(code, "the image data is damaged: a chunk of it does not check out, or a row has a filter type PNG does not have");
    default: return Failure(code);
  }
}

Failure WritingFailure(int32_t code) {
  if (code == kQelEngineFailed) return Failure(code, "the image cannot be compressed, or its compressed data cannot be written");
  return Failure(code);
}

std::string ErrorLine(const std::string& subject, const Failure& failure) {
  std::string line = "qelpng: ";
  const std::string& name = failure.file().empty() ? subject : failure.file();
  if (!name.empty()) line += name + ": ";
  line += failure.what();
  if (failure.hasCode()) line += " (" + std::to_string(failure.code()) + ")";
  return line;
}

}  // namespace tool
