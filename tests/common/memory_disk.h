// Stream functions over files kept in memory, for tests that install them
// with QelPngSetIOFns: files are put in and taken out by name, and faults can
// be arranged (writes refused after a budget, seeks that land elsewhere,
// reads cut short), so that every failure path of the driver can be reached.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "driver/qelpng.h"

namespace testing_support {

// One call of the stream that misbehaves: the call-th read, write or seek
// (counted from 1 since the disk was reset) fails, comes up short or answers
// 0. Short: a read delivers half the bytes asked; a write stores half of them
// and then answers a full disk; a seek lands halfway to where it was asked.
// Zero: a read answers 0 as at the end of the file; a seek goes to the start.
// Every stream stays honest about where it is.
enum class StreamCall { kRead, kWrite, kSeek };
enum class FaultEffect { kFail, kShort, kZero };
struct CallFault {
  StreamCall call = StreamCall::kRead;
  int64_t at = -1;  // -1: no call misbehaves
  FaultEffect effect = FaultEffect::kFail;
  bool everyCallFrom = false;  // the call-th and every later call of its kind
};

struct MemoryDiskFaults {
  int64_t writeBudget = -1;  // bytes written before every further write is refused; -1: no limit
  int64_t refuseFromWriteCall = -1;  // this write call (counted from 1) and every later one are refused
  int32_t seekSkew = 0;      // added to the answer of every seek to the start (origin 0) of a position > 0
  bool seekToZeroAnswers1 = false;  // a seek to offset 0 answers 1 while the stream is at 0
  int64_t readLimit = -1;    // reads see the file as if it ended here; -1: the whole file
  CallFault callFault;
};

class MemoryDisk {
 public:
  // The disk behind the stream functions of MemoryDiskFns(); emptied by Reset.
  static MemoryDisk& Get();
  void Reset();

  void Put(const std::string& name, std::vector<uint8_t> bytes) { files_[name] = std::move(bytes); }
  bool Has(const std::string& name) const { return files_.count(name) != 0; }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& file : files_) names.push_back(file.first);
    return names;
  }
  const std::vector<uint8_t>& At(const std::string& name) { return files_[name]; }
  MemoryDiskFaults& faults() { return faults_; }
  int32_t openStreams() const;
  int64_t writeCalls() const { return writeCalls_; }
  int64_t readCalls() const { return readCalls_; }
  int64_t seekCalls() const { return seekCalls_; }

  // The stream functions' work.
  int32_t Create(const char* name);
  int32_t Open(const char* name);
  int32_t Close(int32_t handle);
  int32_t Write(int32_t handle, const void* bytes, int32_t count);
  int32_t Read(int32_t handle, void* buffer, int32_t count);
  int32_t Seek(int32_t handle, int32_t offset, int32_t origin);

 private:
  struct Stream {
    std::string name;
    int64_t position = 0;
    bool open = false;
  };
  Stream* StreamOf(int32_t handle);
  void Store(Stream* stream, const void* bytes, int32_t count);
  // Whether this call of its kind, just counted as the calls-th, misbehaves.
  bool Misbehaves(StreamCall call, int64_t calls, FaultEffect effect) const;

  std::map<std::string, std::vector<uint8_t>> files_;
  std::vector<Stream> streams_;
  MemoryDiskFaults faults_;
  int64_t written_ = 0;
  int64_t writeCalls_ = 0;
  int64_t readCalls_ = 0;
  int64_t seekCalls_ = 0;
};

// Version 3 and the seven entries, all on MemoryDisk::Get().
IOFns MemoryDiskFns();

}  // namespace testing_support
