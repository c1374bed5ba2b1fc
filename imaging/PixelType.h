// Pixel type codes and their per-type tables.
#pragma once

#include <cstdint>

namespace kv::imaging {

// Pixel type codes; any other value reaching a per-type table raises -3500.
enum PixelType : int32_t {
    Bilevel = 1,
    Gray4 = 2,
    Gray8 = 3,
    Palette4 = 4,
    Palette8 = 5,
    Rgb16 = 6,
    Rgb24 = 7,
    Rgb32 = 8,
};

bool IsValidPixelType(int32_t nType);
int32_t BitsPerPixelOf(int32_t nType);
// Bytes of one packed row of nWidth pixels (never rounded up to 4 bytes).  Computed in 64
// bits; a negative width counts as 0.
int64_t RowBytesOf(int64_t nWidth, int32_t nType);
int32_t SamplesPerPixelOf(int32_t nType);
int32_t BitsPerSampleOf(int32_t nType);

}  // namespace kv::imaging
