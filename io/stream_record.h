// The record behind every handle that the default stream functions hand out.
#pragma once

#include <cstdint>

#include "platform/files.h"
#include "platform/modules.h"
#include "support/internet_api.h"

struct StreamDriver;

constexpr int kStreamNameSize = 264;   // the name as finally opened, at most 263 characters
constexpr int kWorkingNameSize = 1024; // names are looked at in a buffer of this size

struct StreamRecord {
  StreamDriver* driver;      // stream driver library whose prefix the name matched; null for files and URLs
  int32_t driverHandle;      // the handle that the stream driver library answered, all 32 bits of it
  platform::File* file;      // the open file; null once a failed reopen has lost it
  InternetHandle internet;   // URL streams: the session, set for as long as the stream is open
  InternetHandle url;        // URL streams: the open URL; null once a failed reopen has lost it
  platform::Module* wininet; // the internet library as loaded for this stream
  InternetReadFileFn readFn;              // looked up on first use
  InternetSetFilePointerFn setPointerFn;  // looked up on first use
  uint32_t emulatedSeek;     // 1 for ftp: streams, read from their start and sought by reading
  uint32_t position;         // emulated-seek streams: bytes read since the URL was (re)opened
  uint32_t size;             // emulated-seek streams: the resource's size once read to its end, 0 before
  uint32_t reopenForWrite;   // 1 while a file asked for with write access is open for reading only
  char name[kStreamNameSize];
  uint32_t access;
  uint32_t share;
};
