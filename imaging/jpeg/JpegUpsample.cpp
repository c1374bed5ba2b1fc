#include "JpegUpsample.h"

#include "JpegVectorise.h"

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

KV_VECTOR_CLONES
void UpsampleRows8(uint8_t* pPlane, int32_t nStride, int32_t nRows)
{
    for (int32_t r = 0; r < nRows; ++r) {
        uint8_t* p = pPlane + r * nStride;
        uint8_t s[8];
        for (int i = 0; i < 8; ++i)
            s[i] = p[i];
        p[0] = s[0];
        p[15] = s[7];
        for (int i = 1; i < 8; ++i)
            p[2 * i] = static_cast<uint8_t>((3 * s[i] + s[i - 1] + 2) >> 2);
        for (int i = 0; i < 7; ++i)
            p[2 * i + 1] = static_cast<uint8_t>((3 * s[i] + s[i + 1] + 2) >> 2);
    }
}

template <int32_t kColumns>
inline void DoubleColumns8(uint8_t* pPlane, int32_t nStride)
{
    uint8_t s[8][kColumns];
    for (int i = 0; i < 8; ++i)
        for (int32_t c = 0; c < kColumns; ++c)
            s[i][c] = pPlane[i * nStride + c];
    auto row = [&](int i) { return pPlane + i * nStride; };
    for (int32_t c = 0; c < kColumns; ++c) {
        row(0)[c] = s[0][c];
        row(15)[c] = s[7][c];
    }
    for (int i = 1; i < 8; ++i) {
        uint8_t* pOut = row(2 * i);
        for (int32_t c = 0; c < kColumns; ++c)
            pOut[c] = static_cast<uint8_t>((3 * s[i][c] + s[i - 1][c] + 2) >> 2);
    }
    for (int i = 0; i < 7; ++i) {
        uint8_t* pOut = row(2 * i + 1);
        for (int32_t c = 0; c < kColumns; ++c)
            pOut[c] = static_cast<uint8_t>((3 * s[i][c] + s[i + 1][c] + 2) >> 2);
    }
}

KV_VECTOR_CLONES
void UpsampleColumns8(uint8_t* pPlane, int32_t nStride, int32_t nColumns)
{
    if (nColumns == 16)
        DoubleColumns8<16>(pPlane, nStride);
    else if (nColumns == 8)
        DoubleColumns8<8>(pPlane, nStride);
    else
        UpsampleColumns(pPlane, nStride, 8, nColumns);
}

void UpsampleColumns(uint8_t* pPlane, int32_t nStride, int32_t n, int32_t nColumns)
{
    for (int32_t c = 0; c < nColumns; ++c)
        DoubleLine(pPlane + c, nStride, n);
}

}  // namespace kv::jpeg
