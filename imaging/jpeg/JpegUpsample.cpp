/*
 * Doubles sub-sampled component samples over their own source, so the plane needs room for the
 * doubled size beforehand. The general routines send each row or column through DoubleLine,
 * differing only in the step between samples, while the eight-sample kernels apply the same
 * weights and rounding to whole rows at once. Source samples are copied before the first store
 * that could cover them, because doubled output lands on positions still to be read. When both
 * directions are doubled, rows go first so that the column step finds sixteen filled columns.
 */
#include "imaging/jpeg/JpegUpsample.h"

#include "imaging/jpeg/JpegVectorise.h"

#include <cstring>

namespace kv::jpeg {
namespace {

// An MCU line holds at most 8 * 2 samples; a sub-sampled one at most 8.
constexpr int32_t kMaxLine = 16;

// Doubles s[0 .. n-1] (samples nStep bytes apart) into 2n samples in the same place.
inline void DoubleLine(uint8_t* p, int32_t nStep, int32_t n)
{
    // A longer line would overrun s, so it is left unchanged and nothing is reported to the
    // caller.
    if (n <= 0 || n > kMaxLine)
        return;
    uint8_t s[kMaxLine];
    for (int32_t i = 0; i < n; ++i)
        s[i] = p[i * nStep];
    // Samples 10, 20 become 10, 13, 18, 20: the ends are copied, then (3 * 20 + 10 + 2) >> 2 = 18
    // and (3 * 10 + 20 + 2) >> 2 = 13.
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

KV_INLINE_BODY void UpsampleRows8Body(uint8_t* pPlane, int32_t nStride, int32_t nRows)
{
    using V8u16 = uint16_t __attribute__((vector_size(16)));
    using V16u16 = uint16_t __attribute__((vector_size(32)));
    using V16u8 = uint8_t __attribute__((vector_size(16)));
    using V8u8 = uint8_t __attribute__((vector_size(8)));
    for (int32_t r = 0; r < nRows; ++r) {
        uint8_t* p = pPlane + r * nStride;
        V8u8 vIn;
        std::memcpy(&vIn, p, sizeof vIn);
        const V8u16 s = __builtin_convertvector(vIn, V8u16);
        // The neighbours with the edge sample repeated: (3 * s0 + s0 + 2) >> 2 is s0 again.
        const V8u16 vPrev = __builtin_shufflevector(s, s, 0, 0, 1, 2, 3, 4, 5, 6);
        const V8u16 vNext = __builtin_shufflevector(s, s, 1, 2, 3, 4, 5, 6, 7, 7);
        // The largest sum, 3 * 255 + 255 + 2 = 1022, fits a 16-bit lane and shifts down to 255, so
        // the later narrowing to bytes loses nothing.
        const V8u16 vEven = (s * 3 + vPrev + 2) >> 2;
        const V8u16 vOdd = (s * 3 + vNext + 2) >> 2;
        const V16u16 vBoth = __builtin_shufflevector(vEven, vOdd, 0, 8, 1, 9, 2, 10, 3, 11, 4, 12, 5, 13, 6, 14, 7, 15);
        const V16u8 vOut = __builtin_convertvector(vBoth, V16u8);
        std::memcpy(p, &vOut, sizeof vOut);
    }
}

template <int32_t kColumns>
KV_INLINE_BODY void DoubleColumns8(uint8_t* pPlane, int32_t nStride)
{
    // Output row 1 already covers source row 1, so all eight rows are saved before any is written.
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

KV_INLINE_BODY void UpsampleColumns8Body(uint8_t* pPlane, int32_t nStride, int32_t nColumns)
{
    // The two template widths give the inner loops a constant length; other widths take the
    // general routine with the same results.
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

namespace {

KV_INLINE_BODY void UpsampleBoth8Body(uint8_t* pPlane, int32_t nStride)
{
    UpsampleRows8Body(pPlane, nStride, 8);
    DoubleColumns8<16>(pPlane, nStride);
}

}  // namespace

KV_KERNEL(void, UpsampleBoth8, (uint8_t * pPlane, int32_t nStride), (pPlane, nStride))
KV_KERNEL(void, UpsampleRows8, (uint8_t * pPlane, int32_t nStride, int32_t nRows), (pPlane, nStride, nRows))
KV_KERNEL(void, UpsampleColumns8, (uint8_t * pPlane, int32_t nStride, int32_t nColumns), (pPlane, nStride, nColumns))

}  // namespace kv::jpeg
