// The record behind every handle that the default stream functions hand out.
#pragma once

#include <cstdint>

#include "platform/files.h"

struct StreamDriver;

constexpr int kStreamNameSize = 264;   // the name as finally opened, at most 263 characters
constexpr int kWorkingNameSize = 1024; // names are looked at in a buffer of this size

struct StreamRecord {
  StreamDriver* driver;      // stream driver library whose prefix the name matched; null for files and URLs
  int32_t driverHandle;      // the handle that the stream driver library answered, all 32 bits of it
  platform::File* file;      // the open file; null once a failed reopen has lost it
  void* internet;            // URL streams: the session handle
  void* url;                 // URL streams: the open URL; non-null marks a URL stream
  void* wininet;             // the internet library as loaded for this stream
  void* readFn;
  void* setPointerFn;
  uint32_t emulatedSeek;
  uint32_t position;
  uint32_t size;
  uint32_t reopenForWrite;   // 1 while a file asked for with write access is open for reading only
  char name[kStreamNameSize];
  uint32_t access;
  uint32_t share;
};
