// Numbers of the tags that the driver reads and writes in document and page
// tag sets: TIFF numbers, and the host's private ones above 2000.
#pragma once

#include <cstdint>

constexpr int32_t kTagImageWidth = 256;
constexpr int32_t kTagImageLength = 257;
constexpr int32_t kTagBitsPerSample = 258;
constexpr int32_t kTagCompression = 259;
constexpr int32_t kTagPhotometric = 262;
constexpr int32_t kTagOrientation = 274;
constexpr int32_t kTagSamplesPerPixel = 277;
constexpr int32_t kTagXResolution = 282;
constexpr int32_t kTagYResolution = 283;
constexpr int32_t kTagColourMap = 320;
constexpr int32_t kTagExtraSamples = 338;  // SHORT: what the samples after the colour ones are
constexpr int32_t kTagFormatCode = 2311;
constexpr int32_t kTagOpenMode = 2314;
constexpr int32_t kTagColourCount = 2319;
constexpr int32_t kTagStreamArgB = 2323;
constexpr int32_t kTagStreamArgBase = 2324;
constexpr int32_t kTagRefuse = 2329;
constexpr int32_t kTagFileName = 4104;

// Tag 338's value for an alpha sample that is not premultiplied.
constexpr int32_t kExtraSampleUnassociatedAlpha = 2;
