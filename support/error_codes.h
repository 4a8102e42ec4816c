// Answers of the driver and its stream functions, in the host's numbering:
// 0 (or a count) for success, a negative code for failure.
#pragma once

#include <cstdint>

// Driver operations.
constexpr int32_t kQelEngineFailed = -1;      // engine failed or its output cannot be written
constexpr int32_t kQelPageNotFound = -4401;   // reading a page above the page count
constexpr int32_t kQelShortRead = -4415;      // a read gave fewer bytes than asked, or failed
constexpr int32_t kQelNotPng = -4453;         // not a PNG file the driver reads or writes
constexpr int32_t kQelNoMemory = -4500;
constexpr int32_t kQelNoEngine = -4501;       // a run on a ZipStream without an engine
constexpr int32_t kQelBadArgument = -4501;    // a null instance, page, result or buffer; a negative count
constexpr int32_t kQelWriteRefused = -4512;   // the stream refused a write
constexpr int32_t kQelOpenFailed = -4515;     // the file cannot be opened
constexpr int32_t kQelSeekMissed = -4517;     // a seek did not land where asked
constexpr int32_t kQelDataUsedUp = -4522;     // the image data is used up
constexpr int32_t kQelHostTooOld = -4594;     // the host library is too old or shows no version
constexpr int32_t kQelPageAboveOne = -4607;
constexpr int32_t kQelBitDepth = -15001;      // text: string resource 15001

// Default stream functions: default codes of each function, and what the
// error map makes of the operating system's errors.
constexpr int32_t kStreamInvalidParameter = -4501;
constexpr int32_t kStreamWriteFailed = -4505;
constexpr int32_t kStreamCloseFailed = -4507;
constexpr int32_t kStreamCreateFailed = -4508;
constexpr int32_t kStreamDiskFull = -4509;
constexpr int32_t kStreamInvalidHandle = -4510;
constexpr int32_t kStreamAccessDenied = -4513;
constexpr int32_t kStreamNotFound = -4514;
constexpr int32_t kStreamOpenFailed = -4515;
constexpr int32_t kStreamSeekFailed = -4517;
constexpr int32_t kStreamNoFunction = -4518;
constexpr int32_t kStreamNoResources = -4523;
constexpr int32_t kStreamDeleteFailed = -4524;
constexpr int32_t kStreamLockViolation = -4542;
constexpr int32_t kStreamSharingBufferExceeded = -4543;
constexpr int32_t kStreamReadFailed = -4546;
