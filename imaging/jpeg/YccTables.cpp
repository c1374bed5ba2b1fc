#include "YccTables.h"

#include "JpegVectorise.h"

#include <algorithm>
#include <cstring>

namespace kv::jpeg {
namespace {

using V16u8 = uint8_t __attribute__((vector_size(16)));

inline uint8_t Clamp255(int32_t nValue)
{
    return static_cast<uint8_t>(std::clamp(nValue, 0, 255));
}

template <bool kInvert>
void ConvertPlanes(uint8_t* pY, uint8_t* pCb, uint8_t* pCr, int32_t nCount)
{
    const YccTables& t = kYccTables;
    for (int32_t i = 0; i < nCount; ++i) {
        const int32_t y = pY[i];
        const int32_t cb = pCb[i];
        const int32_t cr = pCr[i];
        uint8_t r = Clamp255(y + t.crToR[cr]);
        uint8_t g = Clamp255(y + ((t.cbToG[cb] + t.crToG[cr]) >> 16));
        uint8_t b = Clamp255(y + t.cbToB[cb]);
        if constexpr (kInvert) {
            r = static_cast<uint8_t>(255 - r);
            g = static_cast<uint8_t>(255 - g);
            b = static_cast<uint8_t>(255 - b);
        }
        pY[i] = r;
        pCb[i] = g;
        pCr[i] = b;
    }
}

}  // namespace

void YccToRgbPlanes(uint8_t* pY, uint8_t* pCb, uint8_t* pCr, int32_t nCount)
{
    ConvertPlanes<false>(pY, pCb, pCr, nCount);
}

void YccToRgbPlanesInverted(uint8_t* pY, uint8_t* pCb, uint8_t* pCr, int32_t nCount)
{
    ConvertPlanes<true>(pY, pCb, pCr, nCount);
}

// The tables' own formulas, computed instead of looked up so that the loop vectorises; the
// results are the same.
KV_VECTOR_CLONES
void YccToRgbInterleaved(const uint8_t* pY, const uint8_t* pCb, const uint8_t* pCr, uint8_t* pOut, int32_t n)
{
    constexpr int32_t kChunk = 16;
    int32_t i0 = 0;
    for (; i0 + kChunk <= n; i0 += kChunk) {
        int32_t r[kChunk], g[kChunk], b[kChunk];
        for (int32_t i = 0; i < kChunk; ++i) {
            const int32_t y = pY[i0 + i];
            const int32_t cb = pCb[i0 + i];
            const int32_t cr = pCr[i0 + i];
            r[i] = std::clamp(y + ((91882 * cr - 11728128) >> 16), 0, 255);
            g[i] = std::clamp(y + ((8910336 - 22554 * cb - 46802 * cr) >> 16), 0, 255);
            b[i] = std::clamp(y + ((116130 * cb - 14831872) >> 16), 0, 255);
        }
        // Interleaved with byte shuffles: 16 pixels are three 16-byte stores.
        V16u8 vR, vG, vB;
        for (int32_t i = 0; i < kChunk; ++i) {
            vR[i] = static_cast<uint8_t>(r[i]);
            vG[i] = static_cast<uint8_t>(g[i]);
            vB[i] = static_cast<uint8_t>(b[i]);
        }
        const V16u8 v0 = __builtin_shufflevector(__builtin_shufflevector(vR, vG, 0, 16, 0, 1, 17, 0, 2, 18, 0, 3, 19, 0, 4, 20, 0, 5), vB, 0, 1, 16, 3, 4, 17, 6, 7, 18, 9, 10, 19, 12, 13, 20, 15);
        const V16u8 v1 = __builtin_shufflevector(__builtin_shufflevector(vR, vG, 21, 0, 6, 22, 0, 7, 23, 0, 8, 24, 0, 9, 25, 0, 10, 26), vB, 0, 21, 2, 3, 22, 5, 6, 23, 8, 9, 24, 11, 12, 25, 14, 15);
        const V16u8 v2 = __builtin_shufflevector(__builtin_shufflevector(vR, vG, 0, 11, 27, 0, 12, 28, 0, 13, 29, 0, 14, 30, 0, 15, 31, 0), vB, 26, 1, 2, 27, 4, 5, 28, 7, 8, 29, 10, 11, 30, 13, 14, 31);
        uint8_t* p = pOut + 3 * i0;
        std::memcpy(p, &v0, 16);
        std::memcpy(p + 16, &v1, 16);
        std::memcpy(p + 32, &v2, 16);
    }
    if (i0 + 8 <= n) {
        // Eight pixels (an MCU of full-resolution chroma): the same, in 16 + 8 bytes.
        int32_t r[8], g[8], b[8];
        for (int32_t i = 0; i < 8; ++i) {
            const int32_t y = pY[i0 + i];
            const int32_t cb = pCb[i0 + i];
            const int32_t cr = pCr[i0 + i];
            r[i] = std::clamp(y + ((91882 * cr - 11728128) >> 16), 0, 255);
            g[i] = std::clamp(y + ((8910336 - 22554 * cb - 46802 * cr) >> 16), 0, 255);
            b[i] = std::clamp(y + ((116130 * cb - 14831872) >> 16), 0, 255);
        }
        V16u8 vR{}, vG{}, vB{};
        for (int32_t i = 0; i < 8; ++i) {
            vR[i] = static_cast<uint8_t>(r[i]);
            vG[i] = static_cast<uint8_t>(g[i]);
            vB[i] = static_cast<uint8_t>(b[i]);
        }
        const V16u8 v0 = __builtin_shufflevector(__builtin_shufflevector(vR, vG, 0, 16, 0, 1, 17, 0, 2, 18, 0, 3, 19, 0, 4, 20, 0, 5), vB, 0, 1, 16, 3, 4, 17, 6, 7, 18, 9, 10, 19, 12, 13, 20, 15);
        const V16u8 v1 = __builtin_shufflevector(__builtin_shufflevector(vR, vG, 21, 0, 6, 22, 0, 7, 23, 0, 8, 24, 0, 9, 25, 0, 10, 26), vB, 0, 21, 2, 3, 22, 5, 6, 23, 8, 9, 24, 11, 12, 25, 14, 15);
        uint8_t* p = pOut + 3 * i0;
        std::memcpy(p, &v0, 16);
        std::memcpy(p + 16, &v1, 8);
        i0 += 8;
    }
    for (; i0 < n; ++i0) {
        const int32_t y = pY[i0];
        const int32_t cb = pCb[i0];
        const int32_t cr = pCr[i0];
        pOut[3 * i0] = Clamp255(y + ((91882 * cr - 11728128) >> 16));
        pOut[3 * i0 + 1] = Clamp255(y + ((8910336 - 22554 * cb - 46802 * cr) >> 16));
        pOut[3 * i0 + 2] = Clamp255(y + ((116130 * cb - 14831872) >> 16));
    }
}

}  // namespace kv::jpeg
