#include "imaging/PixelType.h"

#include "imaging/ImageException.h"

#include <algorithm>
#include <array>

namespace kv::imaging {
namespace {

struct PixelTypeInfo {
    int32_t nBitsPerPixel;
    int32_t nSamplesPerPixel;
    int32_t nBitsPerSample;
};

// Bits per pixel, samples per pixel and bits per sample of pixel types 1 to 8.
constexpr std::array<PixelTypeInfo, 8> kPixelTypes = {{
    {1, 1, 1},   // Bilevel
    {4, 1, 4},   // Gray4
    {8, 1, 8},   // Gray8
    {4, 1, 4},   // Palette4
    {8, 1, 8},   // Palette8
    {16, 3, 5},  // Rgb16
    {24, 3, 8},  // Rgb24
    {32, 4, 8},  // Rgb32
}};

const PixelTypeInfo& InfoOf(int32_t nType)
{
    if (!IsValidPixelType(nType)) {
        throw CImageException(kImageErrPixelType);
    }
    return kPixelTypes[static_cast<size_t>(nType - 1)];
}

}  // namespace

bool IsValidPixelType(int32_t nType)
{
    return nType >= Bilevel && nType <= Rgb32;
}

int32_t BitsPerPixelOf(int32_t nType)
{
    return InfoOf(nType).nBitsPerPixel;
}

int64_t RowBytesOf(int64_t nWidth, int32_t nType)
{
    const int64_t nBits = InfoOf(nType).nBitsPerPixel;
    const int64_t w = std::max<int64_t>(nWidth, 0);
    return (w * nBits + 7) / 8;
}

int32_t SamplesPerPixelOf(int32_t nType)
{
    return InfoOf(nType).nSamplesPerPixel;
}

int32_t BitsPerSampleOf(int32_t nType)
{
    return InfoOf(nType).nBitsPerSample;
}

}  // namespace kv::imaging
