/*
 * Turns Y, Cb and Cr samples into RGB, either over the three planes through kYccTables or into
 * interleaved rows by fixed-point arithmetic; other kernels interleave planes unchanged or swap
 * each pixel's outer bytes. The vector conversions widen bytes to 16-bit lanes, form unclamped
 * sums, clamp them in a saturating pack and shuffle the result into pixels. Sub-sampled chroma is
 * doubled across, blended with a neighbouring row if the height doubles too, then joined with
 * luminance. The scalar, SSE2 and AVX2 forms have to agree exactly, so a changed coefficient or
 * rounding step must be changed in each.
 */
#include "imaging/jpeg/YccTables.h"

#include "imaging/jpeg/JpegVectorise.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#endif

namespace kv::jpeg {
namespace {

using V16u8 = uint8_t __attribute__((vector_size(16)));

inline uint8_t Clamp255(int32_t nValue)
{
    return static_cast<uint8_t>(std::clamp(nValue, 0, 255));
}

// Works in place: afterwards pY holds red, pCb green and pCr blue. kInvert is a template argument,
// so the choice is settled at compile time and not tested for each sample.
template <bool kInvert>
void ConvertPlanes(uint8_t* pY, uint8_t* pCb, uint8_t* pCr, int32_t nCount)
{
    const YccTables& t = kYccTables;
    for (int32_t i = 0; i < nCount; ++i) {
        // All three samples are read before any store, because the results go back to the same
        // three positions.
        const int32_t y = pY[i];
        const int32_t cb = pCb[i];
        const int32_t cr = pCr[i];
        uint8_t r = Clamp255(y + t.crToR[cr]);
        // The two green terms still carry 16 fraction bits and are added before the shift, so
        // green is rounded once; the red and blue entries are added as whole numbers.
        uint8_t g = Clamp255(y + ((t.cbToG[cb] + t.crToG[cr]) >> 16));
        uint8_t b = Clamp255(y + t.cbToB[cb]);
        // Inversion comes after the clamp, so 255 - r stays within 0..255 and the cast cannot
        // wrap.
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

namespace {

#if defined(__SSE2__)
// The tables' formulas in 16-bit lanes, exactly: with c = Cr - 128 and d = Cb - 128,
//   R = Y + c + ((26346 c + 32768) >> 16)            (91882 = 65536 + 26346)
//   G = Y - c + ((18734 c - 22554 d + 32768) >> 16)  (46802 = 65536 - 18734)
//   B = Y + 2 d + ((32768 - 14942 d) >> 16)          (116130 = 131072 - 14942)
// each product pair summed in 32 bits by pmaddwd; the final saturating pack to bytes is the
// clamp to 0..255.
struct YccLanes {
    // The sums run from -227 (blue with Y = 0, Cb = 0) to 480 (blue with Y = 255, Cb = 255), well
    // inside a signed 16-bit lane, so no bits are lost before the clamp.
    __m128i r, g, b;  // 8 results each, as 16-bit values (not yet clamped)
};

// The arithmetic shift keeps the sign and rounds downwards, as >> 16 does in the scalar formulas.
// The shifted values are small, so the signed pack only narrows them; lo supplies results 0..3 and
// hi 4..7.
[[gnu::always_inline]] inline __m128i High16(__m128i lo, __m128i hi)
{
    return _mm_packs_epi32(_mm_srai_epi32(lo, 16), _mm_srai_epi32(hi, 16));
}

// The multiply-add takes signed 16-bit factors, which 91882, 46802 and 116130 exceed; the whole
// multiples of 65536 are therefore split off and added as plain c and d. With Y = 100, Cb = 128,
// Cr = 228, c is 100 and d is 0: R = 100 + 100 + 40 = 240, G = 100 - 100 + 29 = 29 and B = 100.
[[gnu::always_inline]] inline YccLanes Convert8(__m128i y, __m128i cb, __m128i cr)
{
    const __m128i k128 = _mm_set1_epi16(128);
    const __m128i kTwo = _mm_set1_epi16(2);
    const __m128i c = _mm_sub_epi16(cr, k128);
    const __m128i d = _mm_sub_epi16(cb, k128);
    // Pairs (c, 2) * (26346, 16384) = 26346 c + 32768.
    const __m128i kR = _mm_set1_epi32((16384 << 16) | 26346);
    // Pairing each c with 2 brings the rounding half in through the multiply itself, 2 * 16384 =
    // 32768, which saves a separate addition.
    const __m128i rT =
        High16(_mm_madd_epi16(_mm_unpacklo_epi16(c, kTwo), kR), _mm_madd_epi16(_mm_unpackhi_epi16(c, kTwo), kR));
    // Pairs (d, 2) * (-14942, 16384) = 32768 - 14942 d.
    const __m128i kB = _mm_set1_epi32((16384 << 16) | (-14942 & 0xFFFF));
    const __m128i bT =
        High16(_mm_madd_epi16(_mm_unpacklo_epi16(d, kTwo), kB), _mm_madd_epi16(_mm_unpackhi_epi16(d, kTwo), kB));
    // Pairs (d, c) * (-22554, 18734), plus 32768.
    const __m128i kG = _mm_set1_epi32((18734 << 16) | (-22554 & 0xFFFF));
    // Green fills both places of each pair with d and c, leaving none for the constant 2, so its
    // rounding half is added separately.
    const __m128i kHalf = _mm_set1_epi32(32768);
    const __m128i gLo = _mm_add_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(d, c), kG), kHalf);
    const __m128i gHi = _mm_add_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(d, c), kG), kHalf);
    const __m128i gT = High16(gLo, gHi);
    return {_mm_add_epi16(_mm_add_epi16(y, c), rT), _mm_add_epi16(_mm_sub_epi16(y, c), gT),
            _mm_add_epi16(_mm_add_epi16(y, _mm_add_epi16(d, d)), bT)};
}

// Sixteen pixels: the three 16-byte planes of R, G and B.
[[gnu::always_inline]] inline void Convert16(const uint8_t* pY, const uint8_t* pCb, const uint8_t* pCr, V16u8& vR,
                                             V16u8& vG, V16u8& vB)
{
    const __m128i kZero = _mm_setzero_si128();
    const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pY));
    const __m128i cb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pCb));
    const __m128i cr = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pCr));
    // Interleaving with zero bytes extends the samples to 16 bits without a sign, so 200 stays
    // 200. The low halves are pixels 0..7 and the high halves 8..15.
    const YccLanes lo =
        Convert8(_mm_unpacklo_epi8(y, kZero), _mm_unpacklo_epi8(cb, kZero), _mm_unpacklo_epi8(cr, kZero));
    const YccLanes hi =
        Convert8(_mm_unpackhi_epi8(y, kZero), _mm_unpackhi_epi8(cb, kZero), _mm_unpackhi_epi8(cr, kZero));
    // The pack reads signed lanes and saturates to unsigned bytes: -179 becomes 0 and 433 becomes
    // 255. Passing lo first keeps the pixels in order.
    const __m128i r = _mm_packus_epi16(lo.r, hi.r);
    const __m128i g = _mm_packus_epi16(lo.g, hi.g);
    const __m128i b = _mm_packus_epi16(lo.b, hi.b);
    std::memcpy(&vR, &r, 16);
    std::memcpy(&vG, &g, 16);
    std::memcpy(&vB, &b, 16);
}
#else
[[gnu::always_inline]] inline void Convert16(const uint8_t* pY, const uint8_t* pCb, const uint8_t* pCr, V16u8& vR,
                                             V16u8& vG, V16u8& vB)
{
    for (int32_t i = 0; i < 16; ++i) {
        const int32_t y = pY[i];
        const int32_t cb = pCb[i];
        const int32_t cr = pCr[i];
        // The offsets fold the removal of 128 and the rounding half into one constant: 91882 * 128
        // - 32768 = 11728128, 116130 * 128 - 32768 = 14831872, and (22554 + 46802) * 128 + 32768 =
        // 8910336 for green.
        vR[i] = Clamp255(y + ((91882 * cr - 11728128) >> 16));
        vG[i] = Clamp255(y + ((8910336 - 22554 * cb - 46802 * cr) >> 16));
        vB[i] = Clamp255(y + ((116130 * cb - 14831872) >> 16));
    }
}
#endif

// Sixteen pixels of R, G and B planes interleaved with byte shuffles: three 16-byte stores.
[[gnu::always_inline]] inline void StoreInterleaved16(const V16u8& vR, const V16u8& vG, const V16u8& vB, uint8_t* p)
{
    // Each output vector takes two shuffles, as one shuffle has only two sources. The inner one
    // places R and G and leaves index 0 as a filler where B belongs; the outer one replaces the
    // fillers, its indices from 16 up selecting from vB. The 48 bytes split inside pixels: v0 ends
    // with R of pixel 5, v1 starts with its G, and v2 starts with B of pixel 10.
    const V16u8 v0 =
        __builtin_shufflevector(__builtin_shufflevector(vR, vG, 0, 16, 0, 1, 17, 0, 2, 18, 0, 3, 19, 0, 4, 20, 0, 5),
                                vB, 0, 1, 16, 3, 4, 17, 6, 7, 18, 9, 10, 19, 12, 13, 20, 15);
    const V16u8 v1 =
        __builtin_shufflevector(__builtin_shufflevector(vR, vG, 21, 0, 6, 22, 0, 7, 23, 0, 8, 24, 0, 9, 25, 0, 10, 26),
                                vB, 0, 21, 2, 3, 22, 5, 6, 23, 8, 9, 24, 11, 12, 25, 14, 15);
    const V16u8 v2 = __builtin_shufflevector(
        __builtin_shufflevector(vR, vG, 0, 11, 27, 0, 12, 28, 0, 13, 29, 0, 14, 30, 0, 15, 31, 0), vB, 26, 1, 2, 27, 4,
        5, 28, 7, 8, 29, 10, 11, 30, 13, 14, 31);
    std::memcpy(p, &v0, 16);
    std::memcpy(p + 16, &v1, 16);
    std::memcpy(p + 32, &v2, 16);
}

// The tables' own formulas, computed instead of looked up; the results are the same.
KV_INLINE_BODY void YccToRgbInterleavedBody(const uint8_t* pY, const uint8_t* pCb, const uint8_t* pCr, uint8_t* pOut,
                                            int32_t n)
{
    // A row of sixteen or more is finished entirely by the first loop. With n = 20 it converts
    // pixels 0..15, then steps back to i0 = 4 and converts 4..19, storing 4..15 a second time with
    // equal values. This relies on pOut not overlapping the input rows, which are read again for
    // those pixels.
    int32_t i0 = 0;
    // Sixteen pixels at a time (and the last sixteen of a row of eight or more, again).
    for (; i0 < n && n >= 16; i0 += 16) {
        if (i0 + 16 > n)
            i0 = n - 16;
        V16u8 vR, vG, vB;
        Convert16(pY + i0, pCb + i0, pCr + i0, vR, vG, vB);
        StoreInterleaved16(vR, vG, vB, pOut + 3 * i0);
    }
#if defined(__SSE2__)
    // Pixels are left here only when n is below 16, so i0 is still 0. A row of 13 takes this step
    // once and leaves five pixels for the scalar loop.
    if (i0 + 8 <= n) {
        // Eight pixels (an MCU of full-resolution chroma): the same in 16 + 8 bytes.
        const __m128i kZero = _mm_setzero_si128();
        const YccLanes v =
            Convert8(_mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(pY + i0)), kZero),
                     _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(pCb + i0)), kZero),
                     _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(pCr + i0)), kZero));
        // Packing against zero puts the eight clamped results in the low bytes, the only ones used
        // by the 24 bytes stored below.
        const __m128i r = _mm_packus_epi16(v.r, kZero);
        const __m128i g = _mm_packus_epi16(v.g, kZero);
        const __m128i b = _mm_packus_epi16(v.b, kZero);
        V16u8 vR, vG, vB;
        std::memcpy(&vR, &r, 16);
        std::memcpy(&vG, &g, 16);
        std::memcpy(&vB, &b, 16);
        const V16u8 v0 = __builtin_shufflevector(
            __builtin_shufflevector(vR, vG, 0, 16, 0, 1, 17, 0, 2, 18, 0, 3, 19, 0, 4, 20, 0, 5), vB, 0, 1, 16, 3, 4,
            17, 6, 7, 18, 9, 10, 19, 12, 13, 20, 15);
        const V16u8 v1 = __builtin_shufflevector(
            __builtin_shufflevector(vR, vG, 21, 0, 6, 22, 0, 7, 23, 0, 8, 24, 0, 9, 25, 0, 10, 26), vB, 0, 21, 2, 3, 22,
            5, 6, 23, 8, 9, 24, 11, 12, 25, 14, 15);
        uint8_t* p = pOut + 3 * i0;
        std::memcpy(p, &v0, 16);
        // Only the first half of v1 belongs to these pixels, ending with B of pixel 7; storing all
        // sixteen bytes would write past the eighth pixel.
        std::memcpy(p + 16, &v1, 8);
        i0 += 8;
    }
#endif
    // Handles what is left of a row shorter than sixteen, at most seven pixels with SSE2 and up to
    // fifteen without it. A zero or negative n falls through every step and writes nothing.
    for (; i0 < n; ++i0) {
        const int32_t y = pY[i0];
        const int32_t cb = pCb[i0];
        const int32_t cr = pCr[i0];
        pOut[3 * i0] = Clamp255(y + ((91882 * cr - 11728128) >> 16));
        pOut[3 * i0 + 1] = Clamp255(y + ((8910336 - 22554 * cb - 46802 * cr) >> 16));
        pOut[3 * i0 + 2] = Clamp255(y + ((116130 * cb - 14831872) >> 16));
    }
}

// Three rows of n samples interleaved as they are (RGB data), on the same shuffles.
KV_INLINE_BODY void InterleaveRowBody(const uint8_t* p0, const uint8_t* p1, const uint8_t* p2, uint8_t* pOut, int32_t n)
{
    // The blocks here never overlap: a row of 29 is done as 16, then 8, then 5 single pixels.
    int32_t i0 = 0;
    for (; i0 + 16 <= n; i0 += 16) {
        V16u8 vR, vG, vB;
        std::memcpy(&vR, p0 + i0, 16);
        std::memcpy(&vG, p1 + i0, 16);
        std::memcpy(&vB, p2 + i0, 16);
        const V16u8 v0 = __builtin_shufflevector(
            __builtin_shufflevector(vR, vG, 0, 16, 0, 1, 17, 0, 2, 18, 0, 3, 19, 0, 4, 20, 0, 5), vB, 0, 1, 16, 3, 4,
            17, 6, 7, 18, 9, 10, 19, 12, 13, 20, 15);
        const V16u8 v1 = __builtin_shufflevector(
            __builtin_shufflevector(vR, vG, 21, 0, 6, 22, 0, 7, 23, 0, 8, 24, 0, 9, 25, 0, 10, 26), vB, 0, 21, 2, 3, 22,
            5, 6, 23, 8, 9, 24, 11, 12, 25, 14, 15);
        const V16u8 v2 = __builtin_shufflevector(
            __builtin_shufflevector(vR, vG, 0, 11, 27, 0, 12, 28, 0, 13, 29, 0, 14, 30, 0, 15, 31, 0), vB, 26, 1, 2, 27,
            4, 5, 28, 7, 8, 29, 10, 11, 30, 13, 14, 31);
        uint8_t* p = pOut + 3 * i0;
        std::memcpy(p, &v0, 16);
        std::memcpy(p + 16, &v1, 16);
        std::memcpy(p + 32, &v2, 16);
    }
    if (i0 + 8 <= n) {
        // Only eight bytes are loaded into each vector, so the braces give the upper halves a
        // defined value before the shuffles read the whole vectors.
        V16u8 vR{}, vG{}, vB{};
        std::memcpy(&vR, p0 + i0, 8);
        std::memcpy(&vG, p1 + i0, 8);
        std::memcpy(&vB, p2 + i0, 8);
        const V16u8 v0 = __builtin_shufflevector(
            __builtin_shufflevector(vR, vG, 0, 16, 0, 1, 17, 0, 2, 18, 0, 3, 19, 0, 4, 20, 0, 5), vB, 0, 1, 16, 3, 4,
            17, 6, 7, 18, 9, 10, 19, 12, 13, 20, 15);
        const V16u8 v1 = __builtin_shufflevector(
            __builtin_shufflevector(vR, vG, 21, 0, 6, 22, 0, 7, 23, 0, 8, 24, 0, 9, 25, 0, 10, 26), vB, 0, 21, 2, 3, 22,
            5, 6, 23, 8, 9, 24, 11, 12, 25, 14, 15);
        uint8_t* p = pOut + 3 * i0;
        std::memcpy(p, &v0, 16);
        std::memcpy(p + 16, &v1, 8);
        i0 += 8;
    }
    for (; i0 < n; ++i0) {
        pOut[3 * i0] = p0[i0];
        pOut[3 * i0 + 1] = p1[i0];
        pOut[3 * i0 + 2] = p2[i0];
    }
}

// Exchanges the first and third byte of each pixel, so the same routine also turns BGR into RGB.
// pOut must be a different row from pIn, because the single-pixel loop stores the first output
// byte before it reads pIn[3 * i0].
KV_INLINE_BODY void RgbToBgrRowBody(const uint8_t* pIn, uint8_t* pOut, int32_t n)
{
    int32_t i0 = 0;
    // Sixteen pixels (48 bytes) at a time: each output vector gathers its bytes from the
    // input vectors they straddle.
    for (; i0 + 16 <= n; i0 += 16) {
        V16u8 a, b, c;
        std::memcpy(&a, pIn + 3 * i0, 16);
        std::memcpy(&b, pIn + 3 * i0 + 16, 16);
        std::memcpy(&c, pIn + 3 * i0 + 32, 16);
        // Fifteen of these bytes are pixels 0..4 reversed. The last, index 17, is input byte 17,
        // the third byte of pixel 5, whose other two bytes open v1.
        const V16u8 v0 = __builtin_shufflevector(a, b, 2, 1, 0, 5, 4, 3, 8, 7, 6, 11, 10, 9, 14, 13, 12, 17);
        // The middle vector needs bytes from all three inputs, so it takes two shuffles. Position
        // 14 is a filler here, and the next shuffle puts input byte 32, the first of c, there for
        // pixel 10.
        const V16u8 vAb = __builtin_shufflevector(a, b, 16, 15, 20, 19, 18, 23, 22, 21, 26, 25, 24, 29, 28, 27, 0, 31);
        const V16u8 v1 = __builtin_shufflevector(vAb, c, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 16, 15);
        const V16u8 v2 = __builtin_shufflevector(b, c, 14, 19, 18, 17, 22, 21, 20, 25, 24, 23, 28, 27, 26, 31, 30, 29);
        uint8_t* p = pOut + 3 * i0;
        std::memcpy(p, &v0, 16);
        std::memcpy(p + 16, &v1, 16);
        std::memcpy(p + 32, &v2, 16);
    }
    for (; i0 < n; ++i0) {
        pOut[3 * i0] = pIn[3 * i0 + 2];
        pOut[3 * i0 + 1] = pIn[3 * i0 + 1];
        pOut[3 * i0 + 2] = pIn[3 * i0];
    }
}

// Sub-sampled chroma doubled in the same steps as the up-sampling routines (each direction
// rounded on its own, edges replicated), kept in 16-bit lanes and converted with the luminance
// row as it is made, instead of being written to the planes and read back.
#if defined(__SSE2__)
// Eight chroma samples doubled across: lo holds output samples 0 .. 7, hi 8 .. 15.
[[gnu::always_inline]] inline void DoubleAcross(const uint8_t* p, __m128i& lo, __m128i& hi)
{
    const __m128i kZero = _mm_setzero_si128();
    const __m128i kTwo = _mm_set1_epi16(2);
    // _mm_set_epi16 lists the highest lane first, so kFirst selects lane 0 and kLast lane 7.
    const __m128i kFirst = _mm_set_epi16(0, 0, 0, 0, 0, 0, 0, -1);
    const __m128i kLast = _mm_set_epi16(-1, 0, 0, 0, 0, 0, 0, 0);
    const __m128i s = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), kZero);
    // Shifting by two bytes moves every sample one lane up and leaves lane 0 empty; the masked
    // copy puts s0 there, so the first sample is its own neighbour. vNext does the same at the
    // other end with s7.
    const __m128i vPrev = _mm_or_si128(_mm_slli_si128(s, 2), _mm_and_si128(s, kFirst));
    const __m128i vNext = _mm_or_si128(_mm_srli_si128(s, 2), _mm_and_si128(s, kLast));
    const __m128i s3 = _mm_add_epi16(_mm_add_epi16(s, s), s);
    const __m128i vEven = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(s3, vPrev), kTwo), 2);
    const __m128i vOdd = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(s3, vNext), kTwo), 2);
    // Interleaving puts the even and odd results in output order: 0, 1, 2 and so on up to 15
    // across lo and hi.
    lo = _mm_unpacklo_epi16(vEven, vOdd);
    hi = _mm_unpackhi_epi16(vEven, vOdd);
}

// (3 near + far + 2) >> 2.
[[gnu::always_inline]] inline __m128i Weigh(__m128i vNear, __m128i vFar)
{
    const __m128i kTwo = _mm_set1_epi16(2);
    return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(_mm_add_epi16(vNear, vNear), _mm_add_epi16(vNear, vFar)), kTwo),
                          2);
}

// One chroma row already doubled to sixteen samples, Lo holding 0..7 and Hi 8..15. The values are
// still 0..255 in 16-bit lanes; Convert8 takes away the 128.
struct ChromaRow {
    __m128i cbLo, cbHi, crLo, crHi;
};

[[gnu::always_inline]] inline ChromaRow DoubleRowAcross(const uint8_t* pCb, const uint8_t* pCr)
{
    ChromaRow row;
    DoubleAcross(pCb, row.cbLo, row.cbHi);
    DoubleAcross(pCr, row.crLo, row.crHi);
    return row;
}

// The order of the arguments matters, as vNear weighs three times as much. Near 100 and far 60
// give (300 + 60 + 2) >> 2 = 90, while the other way round gives 70.
[[gnu::always_inline]] inline ChromaRow WeighRows(const ChromaRow& vNear, const ChromaRow& vFar)
{
    return {Weigh(vNear.cbLo, vFar.cbLo), Weigh(vNear.cbHi, vFar.cbHi), Weigh(vNear.crLo, vFar.crLo),
            Weigh(vNear.crHi, vFar.crHi)};
}

// Sixteen pixels of one output row: the luminance at pY, the chroma given.
[[gnu::always_inline]] inline void ConvertRow16(const uint8_t* pY, const ChromaRow& chroma, uint8_t* pOut)
{
    const __m128i kZero = _mm_setzero_si128();
    const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pY));
    // The chroma lanes are 16 bits wide already, so only the luminance needs widening.
    const YccLanes lo = Convert8(_mm_unpacklo_epi8(y, kZero), chroma.cbLo, chroma.crLo);
    const YccLanes hi = Convert8(_mm_unpackhi_epi8(y, kZero), chroma.cbHi, chroma.crHi);
    const __m128i r = _mm_packus_epi16(lo.r, hi.r);
    const __m128i g = _mm_packus_epi16(lo.g, hi.g);
    const __m128i b = _mm_packus_epi16(lo.b, hi.b);
    V16u8 vR, vG, vB;
    std::memcpy(&vR, &r, 16);
    std::memcpy(&vG, &g, 16);
    std::memcpy(&vB, &b, 16);
    StoreInterleaved16(vR, vG, vB, pOut);
}
#else
// Bytes are wide enough between the two doubling steps, because each step rounds to a whole sample
// of at most 255; the results match the 16-bit lanes of the SSE2 form.
struct ChromaRow {
    uint8_t cb[16], cr[16];
};

inline void DoubleAcross(const uint8_t* p, uint8_t* pOut)
{
    for (int i = 0; i < 8; ++i) {
        // At either end the sample stands in for its missing neighbour, so outputs 0 and 15 equal
        // inputs 0 and 7.
        const int nPrev = p[i == 0 ? 0 : i - 1];
        const int nNext = p[i == 7 ? 7 : i + 1];
        pOut[2 * i] = static_cast<uint8_t>((3 * p[i] + nPrev + 2) >> 2);
        pOut[2 * i + 1] = static_cast<uint8_t>((3 * p[i] + nNext + 2) >> 2);
    }
}

inline ChromaRow DoubleRowAcross(const uint8_t* pCb, const uint8_t* pCr)
{
    ChromaRow row;
    DoubleAcross(pCb, row.cb);
    DoubleAcross(pCr, row.cr);
    return row;
}

inline ChromaRow WeighRows(const ChromaRow& vNear, const ChromaRow& vFar)
{
    ChromaRow row;
    for (int i = 0; i < 16; ++i) {
        row.cb[i] = static_cast<uint8_t>((3 * vNear.cb[i] + vFar.cb[i] + 2) >> 2);
        row.cr[i] = static_cast<uint8_t>((3 * vNear.cr[i] + vFar.cr[i] + 2) >> 2);
    }
    return row;
}

inline void ConvertRow16(const uint8_t* pY, const ChromaRow& chroma, uint8_t* pOut)
{
    YccToRgbInterleavedBody(pY, chroma.cb, chroma.cr, pOut, 16);
}
#endif

// Takes eight chroma samples a row and writes sixteen pixels a row. All three planes share
// nStride. With bVertical the size is fixed at eight chroma rows and sixteen output rows, and
// nChromaRows is not looked at; otherwise each chroma row serves one luminance row.
KV_INLINE_BODY void YccToRgbDoubledBody(const uint8_t* pY, const uint8_t* pCb, const uint8_t* pCr, size_t nStride,
                                        uint8_t* pOut, size_t nOutStride, int32_t nChromaRows, bool bVertical)
{
    if (!bVertical) {
        for (int32_t r = 0; r < nChromaRows; ++r)
            ConvertRow16(pY + r * nStride, DoubleRowAcross(pCb + r * nStride, pCr + r * nStride),
                         pOut + r * nOutStride);
        return;
    }
    // Output rows 2i and 2i + 1 weigh chroma row i with rows i - 1 and i + 1; the first and
    // the last output rows are chroma rows 0 and 7 as they are.
    ChromaRow vAbove = DoubleRowAcross(pCb, pCr);
    // Row 0 starts as its own upper neighbour, and (3 * a + a + 2) >> 2 is a again, which leaves
    // output row 0 unblended.
    ChromaRow vCurrent = vAbove;
    for (int32_t i = 0; i < 8; ++i) {
        // Past chroma row 7 the current row is reused, so nothing is read beyond the eighth row
        // and output row 15 stays unblended.
        const ChromaRow vBelow = i < 7 ? DoubleRowAcross(pCb + (i + 1) * nStride, pCr + (i + 1) * nStride) : vCurrent;
        const size_t nRow = 2 * static_cast<size_t>(i);
        ConvertRow16(pY + nRow * nStride, WeighRows(vCurrent, vAbove), pOut + nRow * nOutStride);
        ConvertRow16(pY + (nRow + 1) * nStride, WeighRows(vCurrent, vBelow), pOut + (nRow + 1) * nOutStride);
        // The three rows slide down by one, so each chroma row is doubled across only once
        // although up to four output rows use it. vAbove has to be taken before vCurrent is
        // replaced.
        vAbove = vCurrent;
        vCurrent = vBelow;
    }
}

KV_INLINE_BODY void InterleaveRowsBody(const uint8_t* p0, const uint8_t* p1, const uint8_t* p2, size_t nStride,
                                       uint8_t* pOut, size_t nOutStride, int32_t nRows, int32_t n)
{
    for (int32_t r = 0; r < nRows; ++r)
        InterleaveRowBody(p0 + r * nStride, p1 + r * nStride, p2 + r * nStride, pOut + r * nOutStride, n);
}

// nStride steps through the three input planes and nOutStride through the interleaved output,
// counted in bytes, so an output row needs at least 3 * n of them.
KV_INLINE_BODY void YccToRgbRowsBody(const uint8_t* pY, const uint8_t* pCb, const uint8_t* pCr, size_t nStride,
                                     uint8_t* pOut, size_t nOutStride, int32_t nRows, int32_t n)
{
    for (int32_t r = 0; r < nRows; ++r)
        YccToRgbInterleavedBody(pY + r * nStride, pCb + r * nStride, pCr + r * nStride, pOut + r * nOutStride, n);
}

}  // namespace

// The kernels are expanded after the unnamed namespace closes, because the macro defines the
// public function where it stands; inside that namespace the function could not be linked from
// other sources.
KV_KERNEL(void, RgbToBgrRow, (const uint8_t* pIn, uint8_t* pOut, int32_t n), (pIn, pOut, n))
KV_KERNEL(void, InterleaveRows,
          (const uint8_t* p0, const uint8_t* p1, const uint8_t* p2, size_t nStride, uint8_t* pOut, size_t nOutStride,
           int32_t nRows, int32_t n),
          (p0, p1, p2, nStride, pOut, nOutStride, nRows, n))
KV_KERNEL(void, YccToRgbRows,
          (const uint8_t* pY, const uint8_t* pCb, const uint8_t* pCr, size_t nStride, uint8_t* pOut, size_t nOutStride,
           int32_t nRows, int32_t n),
          (pY, pCb, pCr, nStride, pOut, nOutStride, nRows, n))
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
namespace {

// The same steps in AVX2 registers: a chroma row's sixteen samples in one register each, and
// Convert8's arithmetic on sixteen pixels (every step works inside the 128-bit halves, and
// each unpacking is undone by the packing that follows it, so lanes keep their order).
struct ChromaRow256 {
    // Both members hold sixteen 16-bit samples in plain order 0..15, so a row of luminance widened
    // the same way lines up with them.
    __m256i cb, cr;
};

[[gnu::always_inline, gnu::target("avx2")]] inline ChromaRow256 DoubleRowAcross256(const uint8_t* pCb,
                                                                                   const uint8_t* pCr)
{
    // Cb in the low half, Cr in the high half.
    const __m128i vBytes = _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(pCb)),
                                              _mm_loadl_epi64(reinterpret_cast<const __m128i*>(pCr)));
    // One register carries both components, so a single pass of the arithmetic doubles Cb and Cr
    // together.
    const __m256i s = _mm256_cvtepu8_epi16(vBytes);
    const __m256i kTwo = _mm256_set1_epi16(2);
    // _mm256_setr_epi16 lists the lowest lane first. Both masks mark a lane in each half, because
    // each half is a separate line with its own two edges.
    const __m256i kFirst = _mm256_setr_epi16(-1, 0, 0, 0, 0, 0, 0, 0, -1, 0, 0, 0, 0, 0, 0, 0);
    const __m256i kLast = _mm256_setr_epi16(0, 0, 0, 0, 0, 0, 0, -1, 0, 0, 0, 0, 0, 0, 0, -1);
    // The byte shift works on each 128-bit half alone, so the last Cb sample does not slip into
    // the first Cr lane.
    const __m256i vPrev = _mm256_or_si256(_mm256_slli_si256(s, 2), _mm256_and_si256(s, kFirst));
    const __m256i vNext = _mm256_or_si256(_mm256_srli_si256(s, 2), _mm256_and_si256(s, kLast));
    const __m256i s3 = _mm256_add_epi16(_mm256_add_epi16(s, s), s);
    const __m256i vEven = _mm256_srli_epi16(_mm256_add_epi16(_mm256_add_epi16(s3, vPrev), kTwo), 2);
    const __m256i vOdd = _mm256_srli_epi16(_mm256_add_epi16(_mm256_add_epi16(s3, vNext), kTwo), 2);
    const __m256i vLo = _mm256_unpacklo_epi16(vEven, vOdd);  // Cb 0 .. 7 | Cr 0 .. 7
    const __m256i vHi = _mm256_unpackhi_epi16(vEven, vOdd);  // Cb 8 .. 15 | Cr 8 .. 15
    // Selector 0x20 joins the two low halves, giving Cb 0..15, and 0x31 joins the two high halves,
    // giving Cr 0..15.
    return {_mm256_permute2x128_si256(vLo, vHi, 0x20), _mm256_permute2x128_si256(vLo, vHi, 0x31)};
}

[[gnu::always_inline, gnu::target("avx2")]] inline __m256i Weigh256(__m256i vNear, __m256i vFar)
{
    const __m256i kTwo = _mm256_set1_epi16(2);
    return _mm256_srli_epi16(
        _mm256_add_epi16(_mm256_add_epi16(_mm256_add_epi16(vNear, vNear), _mm256_add_epi16(vNear, vFar)), kTwo), 2);
}

[[gnu::always_inline, gnu::target("avx2")]] inline ChromaRow256 WeighRows256(const ChromaRow256& vNear,
                                                                             const ChromaRow256& vFar)
{
    return {Weigh256(vNear.cb, vFar.cb), Weigh256(vNear.cr, vFar.cr)};
}

// The unpacked inputs hold lanes 0..3 and 8..11 in lo, 4..7 and 12..15 in hi. Packing inside each
// half puts them back as 0..7 and 8..15, so no permute is needed here.
[[gnu::always_inline, gnu::target("avx2")]] inline __m256i High16x16(__m256i lo, __m256i hi)
{
    return _mm256_packs_epi32(_mm256_srai_epi32(lo, 16), _mm256_srai_epi32(hi, 16));
}

// Reads sixteen luminance bytes and stores 48 output bytes. The coefficients and rounding are
// those of Convert8 and have to stay equal to them, or the picture would depend on the processor.
[[gnu::always_inline, gnu::target("avx2")]] inline void ConvertRow256(const uint8_t* pY, const ChromaRow256& chroma,
                                                                      uint8_t* pOut)
{
    const __m256i y = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(pY)));
    const __m256i k128 = _mm256_set1_epi16(128);
    const __m256i kTwo = _mm256_set1_epi16(2);
    const __m256i c = _mm256_sub_epi16(chroma.cr, k128);
    const __m256i d = _mm256_sub_epi16(chroma.cb, k128);
    const __m256i kR = _mm256_set1_epi32((16384 << 16) | 26346);
    const __m256i rT = High16x16(_mm256_madd_epi16(_mm256_unpacklo_epi16(c, kTwo), kR),
                                 _mm256_madd_epi16(_mm256_unpackhi_epi16(c, kTwo), kR));
    // The mask keeps only the low 16 bits of the negative factor; its sign bits would otherwise
    // overwrite the 16384 in the upper half of the pair.
    const __m256i kB = _mm256_set1_epi32((16384 << 16) | (-14942 & 0xFFFF));
    const __m256i bT = High16x16(_mm256_madd_epi16(_mm256_unpacklo_epi16(d, kTwo), kB),
                                 _mm256_madd_epi16(_mm256_unpackhi_epi16(d, kTwo), kB));
    const __m256i kG = _mm256_set1_epi32((18734 << 16) | (-22554 & 0xFFFF));
    const __m256i kHalf = _mm256_set1_epi32(32768);
    const __m256i gT = High16x16(_mm256_add_epi32(_mm256_madd_epi16(_mm256_unpacklo_epi16(d, c), kG), kHalf),
                                 _mm256_add_epi32(_mm256_madd_epi16(_mm256_unpackhi_epi16(d, c), kG), kHalf));
    const __m256i r = _mm256_add_epi16(_mm256_add_epi16(y, c), rT);
    const __m256i g = _mm256_add_epi16(_mm256_sub_epi16(y, c), gT);
    const __m256i b = _mm256_add_epi16(_mm256_add_epi16(y, _mm256_add_epi16(d, d)), bT);
    // Saturating packs: the clamp to 0 .. 255.  R 0 .. 15 and G 0 .. 15, then B 0 .. 15.
    const __m256i rg = _mm256_permute4x64_epi64(_mm256_packus_epi16(r, g), 0xD8);
    // Packing inside the halves leaves blue as 0..7, 0..7, 8..15, 8..15 in groups of eight bytes.
    // 0xD8 takes the groups in the order 0, 2, 1, 3, so the low half becomes 0..15.
    const __m256i bb = _mm256_permute4x64_epi64(_mm256_packus_epi16(b, b), 0xD8);
    const __m128i vR128 = _mm256_castsi256_si128(rg);
    const __m128i vG128 = _mm256_extracti128_si256(rg, 1);
    const __m128i vB128 = _mm256_castsi256_si128(bb);
    V16u8 vR, vG, vB;
    std::memcpy(&vR, &vR128, 16);
    std::memcpy(&vG, &vG128, 16);
    std::memcpy(&vB, &vB128, 16);
    StoreInterleaved16(vR, vG, vB, pOut);
}

// Written out by hand because its row helpers use 256-bit types, unlike the shared body. It may
// run only after JpegUseAvx2() has returned true, and its row order and edge handling must follow
// YccToRgbDoubledBody.
[[gnu::target("avx2")]] void YccToRgbDoubledAvx2(const uint8_t* pY, const uint8_t* pCb, const uint8_t* pCr,
                                                 size_t nStride, uint8_t* pOut, size_t nOutStride, int32_t nChromaRows,
                                                 bool bVertical)
{
    if (!bVertical) {
        for (int32_t r = 0; r < nChromaRows; ++r)
            ConvertRow256(pY + r * nStride, DoubleRowAcross256(pCb + r * nStride, pCr + r * nStride),
                          pOut + r * nOutStride);
        return;
    }
    // As in the shared body, equal first rows and the reuse of vCurrent at i = 7 leave the top and
    // bottom output rows unblended.
    ChromaRow256 vAbove = DoubleRowAcross256(pCb, pCr);
    ChromaRow256 vCurrent = vAbove;
    for (int32_t i = 0; i < 8; ++i) {
        const ChromaRow256 vBelow =
            i < 7 ? DoubleRowAcross256(pCb + (i + 1) * nStride, pCr + (i + 1) * nStride) : vCurrent;
        const size_t nRow = 2 * static_cast<size_t>(i);
        ConvertRow256(pY + nRow * nStride, WeighRows256(vCurrent, vAbove), pOut + nRow * nOutStride);
        ConvertRow256(pY + (nRow + 1) * nStride, WeighRows256(vCurrent, vBelow), pOut + (nRow + 1) * nOutStride);
        vAbove = vCurrent;
        vCurrent = vBelow;
    }
}

// A separate function without the AVX2 target, so the shared body inlined here is built with the
// file's ordinary instruction set.
void YccToRgbDoubledBaseline(const uint8_t* pY, const uint8_t* pCb, const uint8_t* pCr, size_t nStride, uint8_t* pOut,
                             size_t nOutStride, int32_t nChromaRows, bool bVertical)
{
    YccToRgbDoubledBody(pY, pCb, pCr, nStride, pOut, nOutStride, nChromaRows, bVertical);
}

}  // namespace

// Makes the same choice that KV_KERNEL generates, spelled out because the two builds have
// different bodies here. The test runs once per call, not per row.
void YccToRgbDoubled(const uint8_t* pY, const uint8_t* pCb, const uint8_t* pCr, size_t nStride, uint8_t* pOut,
                     size_t nOutStride, int32_t nChromaRows, bool bVertical)
{
    if (JpegUseAvx2())
        YccToRgbDoubledAvx2(pY, pCb, pCr, nStride, pOut, nOutStride, nChromaRows, bVertical);
    else
        YccToRgbDoubledBaseline(pY, pCb, pCr, nStride, pOut, nOutStride, nChromaRows, bVertical);
}
#else
// Under this condition KV_KERNEL expands to a single function around the body, with no processor
// test.
KV_KERNEL(void, YccToRgbDoubled,
          (const uint8_t* pY, const uint8_t* pCb, const uint8_t* pCr, size_t nStride, uint8_t* pOut, size_t nOutStride,
           int32_t nChromaRows, bool bVertical),
          (pY, pCb, pCr, nStride, pOut, nOutStride, nChromaRows, bVertical))
#endif
KV_KERNEL(void, YccToRgbInterleaved,
          (const uint8_t* pY, const uint8_t* pCb, const uint8_t* pCr, uint8_t* pOut, int32_t n),
          (pY, pCb, pCr, pOut, n))

}  // namespace kv::jpeg
