// URL streams: names that begin with "http:", "https:" or "ftp:" (any case),
// and any name once a base URL is given, read through the internet library.
// A URL is served from the library's local cache: opened offline first, and
// fetched into the cache only when the cache does not serve it, so that a
// resource crosses the network at most once while it is being opened. URL
// streams are read and sought, never written.
//
// Such a name is never read from a local file it did not name: a URL that
// cannot be opened (not served, the server down, the library missing, a
// combination with the base that fails or makes no URL) fails the open with
// -4515. Only a name that is, or resolves to, a file:// URL is opened as a
// file; a name without a scheme and without a base is a plain path.
#pragma once

#include <cstdint>

#include "io/stream_record.h"

enum class UrlOpen {
  kOpened,    // the record holds the open URL
  kNotOpened, // no URL: open the working name as a file
  kRefused,   // the open fails with -4515
};

// The base URL that the open function's fourth argument gives: the address of
// its text (on 64-bit targets an address below 4 GiB), or 0 for none, which
// is the empty text.
const char* BaseUrlText(int32_t base);

// The URL part of StreamOpen. name is the name as the caller passed it,
// classified the same name after ClassifyName, base the base URL's text. On
// kNotOpened, working holds the name to open as a file: the caller's plain
// path, or the file:// URL that it is or that the internet library made of it
// with the base.
UrlOpen UrlStreamOpen(StreamRecord* record, const char* name, const char* classified, const char* base,
                      char (&working)[kWorkingNameSize]);

// The session stays set for as long as the stream is open, even after a
// failed reopen has lost the URL itself.
inline bool IsUrlStream(const StreamRecord* record) { return record->internet != nullptr; }

// The bytes read (0 at the end), or -1 when the library fails or lacks the call.
int32_t UrlStreamRead(StreamRecord* record, void* buffer, int32_t count);
// The new position, or -1 when the library fails or lacks the call; emulated
// for ftp: streams (io/emulated_seek.h).
int32_t UrlStreamSeek(StreamRecord* record, int32_t offset, int32_t origin);

// Closes the URL and the session and releases the library, when the record
// holds them. The URL part of ReleaseStreamRecord.
void ReleaseUrlPart(StreamRecord* record);
