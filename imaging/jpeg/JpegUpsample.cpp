#include "JpegUpsample.h"

namespace kv::jpeg {
namespace {

// An MCU line holds at most 8 * 2 samples; a sub-sampled one at most 8.
constexpr int32_t kMaxLine = 16;

// Doubles s[0 .. n-1] (samples nStep bytes apart) into 2n samples in the same place.
inline void DoubleLine(uint8_t* p, int32_t nStep, int32_t n)
{
    if (n <= 0 || n > kMaxLine)
        return;
    uint8_t s[kMaxLine];
    for (int32_t i = 0; i < n; ++i)
        s[i] = p[i * nStep];
    p[0] = s[0];
    p[(2 * n - 1) * nStep] = s[n - 1];
    for (int32_t i = 1; i < n; ++i)
        p[2 * i * nStep] = static_cast<uint8_t>((3 * s[i] + s[i - 1] + 2) >> 2);
    for (int32_t i = 0; i + 1 < n; ++i)
        p[(2 * i + 1) * nStep] = static_cast<uint8_t>((3 * s[i] + s[i + 1] + 2) >> 2);
}

}  // namespace

void UpsampleRows(uint8_t* pPlane, int32_t nStride, int32_t n, int32_t nRows)
{
    for (int32_t r = 0; r < nRows; ++r)
        DoubleLine(pPlane + r * nStride, 1, n);
}

void UpsampleColumns(uint8_t* pPlane, int32_t nStride, int32_t n, int32_t nColumns)
{
    for (int32_t c = 0; c < nColumns; ++c)
        DoubleLine(pPlane + c, nStride, n);
}

}  // namespace kv::jpeg
