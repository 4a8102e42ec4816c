// The chunk types the driver reads and writes, as host-order numbers of their
// four letters, and the largest length PNG allows a chunk.
#pragma once

#include <cstdint>

constexpr uint32_t kChunkIhdr = 0x49484452;
constexpr uint32_t kChunkPlte = 0x504C5445;
constexpr uint32_t kChunkPhys = 0x70485973;
constexpr uint32_t kChunkIdat = 0x49444154;
constexpr uint32_t kChunkTrns = 0x74524E53;
constexpr uint32_t kChunkIend = 0x49454E44;

constexpr uint32_t kPngLengthLimit = 0x7FFFFFFF;  // 2^31 - 1, for chunk lengths, widths and heights

constexpr uint32_t kIhdrLength = 13;
constexpr uint32_t kPhysLength = 9;
