// The internet library's calls as URL streams make them: WinINet's six entries,
// looked up by name in a library loaded at run time, and the seventh that a
// host calls to say why a URL failed. On win32 that library is
// the system's WinINet; on Linux it is the project's own internet layer, which
// exports the same names with the same arguments and answers.
#pragma once

#include <cstdint>

#include "support/qel_api.h"

extern "C" {

typedef void* InternetHandle;  // HINTERNET; null is no handle

typedef InternetHandle(QEL_API* InternetOpenAFn)(const char* agent, uint32_t accessType, const char* proxy,
                                                 const char* proxyBypass, uint32_t flags);
typedef InternetHandle(QEL_API* InternetOpenUrlAFn)(InternetHandle internet, const char* url, const char* headers,
                                                    uint32_t headersLength, uint32_t flags, uintptr_t context);
// Nonzero on success; *done 0 at the end of the resource.
typedef int32_t(QEL_API* InternetReadFileFn)(InternetHandle url, void* buffer, uint32_t count, uint32_t* done);
// The new position, or kInvalidSetFilePointer.
typedef uint32_t(QEL_API* InternetSetFilePointerFn)(InternetHandle url, int32_t distance, int32_t* distanceHigh,
                                                    uint32_t method, uintptr_t context);
// Nonzero on success. *length holds the buffer's size on entry and the
// combined URL's length, without its NUL, on success.
typedef int32_t(QEL_API* InternetCombineUrlAFn)(const char* base, const char* relative, char* buffer,
                                                uint32_t* length, uint32_t flags);
typedef int32_t(QEL_API* InternetCloseHandleFn)(InternetHandle handle);
// What failed last on the calling thread: a code (an HTTP status or FTP reply,
// or a WinINet error number) and a text. Nonzero on success; *length holds the
// buffer's size on entry and the text's length, without its NUL, on success,
// or the size the text needs when the buffer is too small. Hosts call it to
// say why a URL could not be opened; the stream functions do not.
typedef int32_t(QEL_API* InternetGetLastResponseInfoAFn)(uint32_t* error, char* buffer, uint32_t* length);

}  // extern "C"

constexpr uint32_t kInternetOpenTypePreconfig = 0;    // INTERNET_OPEN_TYPE_PRECONFIG
constexpr uint32_t kInternetFlagOffline = 0x01000000;  // INTERNET_FLAG_OFFLINE: served from the cache only
constexpr uint32_t kFileBegin = 0;
constexpr uint32_t kFileCurrent = 1;
constexpr uint32_t kFileEnd = 2;
constexpr uint32_t kInvalidSetFilePointer = 0xFFFFFFFFu;
