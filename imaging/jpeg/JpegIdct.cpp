#include "imaging/jpeg/JpegIdct.h"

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

// The constants, scaled by 2^13.
constexpr int64_t k0_298631336 = 2446;
constexpr int64_t k0_390180644 = 3196;
constexpr int64_t k0_541196100 = 4433;
constexpr int64_t k0_765366865 = 6270;
constexpr int64_t k0_899976223 = 7373;
constexpr int64_t k1_175875602 = 9633;
constexpr int64_t k1_501321110 = 12299;
constexpr int64_t k1_847759065 = 15137;
constexpr int64_t k1_961570560 = 16069;
constexpr int64_t k2_053119869 = 16819;
constexpr int64_t k2_562915447 = 20995;
constexpr int64_t k3_072711026 = 25172;

constexpr int kConstBits = 13;
constexpr int kPass1Bits = 2;

// One 8-point transform; out[] holds the unscaled results (2^13 times the 1-D IDCT).  T is
// int64_t in the reference; the fast transform uses int32_t where the inputs are small
// enough that no sum can overflow it.
template <typename T>
inline void Transform8(T d0, T d1, T d2, T d3, T d4, T d5, T d6, T d7, T out[8])
{
    // Even part.
    const T z1 = (d2 + d6) * T{k0_541196100};
    const T t2 = z1 - d6 * T{k1_847759065};
    const T t3 = z1 + d2 * T{k0_765366865};
    const T t0 = (d0 + d4) * (T{1} << kConstBits);
    const T t1 = (d0 - d4) * (T{1} << kConstBits);
    const T e10 = t0 + t3;
    const T e13 = t0 - t3;
    const T e11 = t1 + t2;
    const T e12 = t1 - t2;

    // Odd part.
    const T o1 = d7 + d1;
    const T o2 = d5 + d3;
    const T o3 = d7 + d3;
    const T o4 = d5 + d1;
    const T z5 = (o3 + o4) * T{k1_175875602};
    const T zz1 = o1 * T{-k0_899976223};
    const T zz2 = o2 * T{-k2_562915447};
    const T zz3 = o3 * T{-k1_961570560} + z5;
    const T zz4 = o4 * T{-k0_390180644} + z5;
    const T p0 = d7 * T{k0_298631336} + zz1 + zz3;
    const T p1 = d5 * T{k2_053119869} + zz2 + zz4;
    const T p2 = d3 * T{k3_072711026} + zz2 + zz3;
    const T p3 = d1 * T{k1_501321110} + zz1 + zz4;

    out[0] = e10 + p3;
    out[7] = e10 - p3;
    out[1] = e11 + p2;
    out[6] = e11 - p2;
    out[2] = e12 + p1;
    out[5] = e12 - p1;
    out[3] = e13 + p0;
    out[4] = e13 - p0;
}

template <typename T>
inline T Descale(T x, int n)
{
    return (x + (T{1} << (n - 1))) >> n;
}

template <typename T>
inline uint8_t ToSample(T v)
{
    return static_cast<uint8_t>(std::clamp<T>(v + 128, 0, 255));
}

}  // namespace

void IdctReference(const int16_t* pCoef, uint8_t* pOut, int32_t nStride)
{
    int64_t work[64];
    // Pass 1: rows.
    for (int r = 0; r < 8; ++r) {
        const int16_t* in = pCoef + r * 8;
        int64_t* w = work + r * 8;
        if (in[1] == 0 && in[2] == 0 && in[3] == 0 && in[4] == 0 && in[5] == 0 && in[6] == 0 && in[7] == 0) {
            const int64_t dc = int64_t{in[0]} * (1 << kPass1Bits);
            for (int i = 0; i < 8; ++i)
                w[i] = dc;
            continue;
        }
        int64_t out[8];
        Transform8<int64_t>(in[0], in[1], in[2], in[3], in[4], in[5], in[6], in[7], out);
        for (int i = 0; i < 8; ++i)
            w[i] = Descale(out[i], kConstBits - kPass1Bits);
    }
    // Pass 2: columns.
    for (int c = 0; c < 8; ++c) {
        const int64_t* w = work + c;
        if (w[8] == 0 && w[16] == 0 && w[24] == 0 && w[32] == 0 && w[40] == 0 && w[48] == 0 && w[56] == 0) {
            const uint8_t v = ToSample(Descale(w[0], kPass1Bits + 3));
            for (int r = 0; r < 8; ++r)
                pOut[r * nStride + c] = v;
            continue;
        }
        int64_t out[8];
        Transform8<int64_t>(w[0], w[8], w[16], w[24], w[32], w[40], w[48], w[56], out);
        for (int r = 0; r < 8; ++r)
            pOut[r * nStride + c] = ToSample(Descale(out[r], kConstBits + kPass1Bits + 3));
    }
}

namespace {

// Every intermediate sum of Transform8 is a linear form of its inputs whose coefficients add
// up to at most 61214 in magnitude, so inputs up to 35079 keep it (with rounding) inside
// 32 bits.  Coefficients (16-bit) always qualify; second-pass inputs are checked.
constexpr int32_t kSmallInput = 32767;

}  // namespace

namespace {

// Eight 32-bit lanes: one row or one column of a block.  GCC's and Clang's vector extensions
// give AVX2 code in the AVX2 clone and pairs of SSE2 operations in the baseline one.
using V8 = int32_t __attribute__((vector_size(32)));
using V8s16 = int16_t __attribute__((vector_size(16)));
using V8u8 = uint8_t __attribute__((vector_size(8)));

#if defined(__SSE2__)
// Lanes 4n .. 4n+3 of v.
template <int n>
[[gnu::always_inline]] inline __m128i Half(const V8& v)
{
    using V4 = int32_t __attribute__((vector_size(16)));
    const V4 h = __builtin_shufflevector(v, v, 4 * n, 4 * n + 1, 4 * n + 2, 4 * n + 3);
    return reinterpret_cast<const __m128i&>(h);
}
#endif

// Transform8 on eight lanes at once: d[k] holds input k of every transform.
[[gnu::always_inline]] inline void Transform8Lanes(const V8 (&d)[8], V8 (&out)[8])
{
    const V8 z1 = (d[2] + d[6]) * int32_t{k0_541196100};
    const V8 t2 = z1 - d[6] * int32_t{k1_847759065};
    const V8 t3 = z1 + d[2] * int32_t{k0_765366865};
    const V8 t0 = (d[0] + d[4]) * (1 << kConstBits);
    const V8 t1 = (d[0] - d[4]) * (1 << kConstBits);
    const V8 e10 = t0 + t3;
    const V8 e13 = t0 - t3;
    const V8 e11 = t1 + t2;
    const V8 e12 = t1 - t2;
    const V8 o1 = d[7] + d[1];
    const V8 o2 = d[5] + d[3];
    const V8 o3 = d[7] + d[3];
    const V8 o4 = d[5] + d[1];
    const V8 z5 = (o3 + o4) * int32_t{k1_175875602};
    const V8 zz1 = o1 * int32_t{-k0_899976223};
    const V8 zz2 = o2 * int32_t{-k2_562915447};
    const V8 zz3 = o3 * int32_t{-k1_961570560} + z5;
    const V8 zz4 = o4 * int32_t{-k0_390180644} + z5;
    const V8 p0 = d[7] * int32_t{k0_298631336} + zz1 + zz3;
    const V8 p1 = d[5] * int32_t{k2_053119869} + zz2 + zz4;
    const V8 p2 = d[3] * int32_t{k3_072711026} + zz2 + zz3;
    const V8 p3 = d[1] * int32_t{k1_501321110} + zz1 + zz4;
    out[0] = e10 + p3;
    out[7] = e10 - p3;
    out[1] = e11 + p2;
    out[6] = e11 - p2;
    out[2] = e12 + p1;
    out[5] = e12 - p1;
    out[3] = e13 + p0;
    out[4] = e13 - p0;
}

// out[j][i] = in[i][j].
[[gnu::always_inline]] inline void Transpose8(const V8 (&in)[8], V8 (&out)[8])
{
    V8 a[8], b[8];
#pragma GCC unroll 8
    for (int i = 0; i < 8; i += 2) {
        a[i] = __builtin_shufflevector(in[i], in[i + 1], 0, 8, 1, 9, 4, 12, 5, 13);
        a[i + 1] = __builtin_shufflevector(in[i], in[i + 1], 2, 10, 3, 11, 6, 14, 7, 15);
    }
#pragma GCC unroll 8
    for (int i = 0; i < 8; i += 4) {
#pragma GCC unroll 2
        for (int j = 0; j < 2; ++j) {
            b[i + 2 * j] = __builtin_shufflevector(a[i + j], a[i + j + 2], 0, 1, 8, 9, 4, 5, 12, 13);
            b[i + 2 * j + 1] = __builtin_shufflevector(a[i + j], a[i + j + 2], 2, 3, 10, 11, 6, 7, 14, 15);
        }
    }
#pragma GCC unroll 4
    for (int i = 0; i < 4; ++i) {
        out[i] = __builtin_shufflevector(b[i], b[i + 4], 0, 1, 2, 3, 8, 9, 10, 11);
        out[i + 4] = __builtin_shufflevector(b[i], b[i + 4], 4, 5, 6, 7, 12, 13, 14, 15);
    }
}

}  // namespace

KV_INLINE_BODY void IdctFastBody(const int16_t* pCoef, bool bHasAc, uint8_t* pOut, int32_t nStride)
{
    if (!bHasAc) {
        // Rows give 4 * DC in row 0 only; every column then descales to (DC + 4) >> 3.
        const uint8_t v = ToSample((int64_t{pCoef[0]} + 4) >> 3);
        for (int r = 0; r < 8; ++r)
            std::memset(pOut + r * nStride, v, 8);
        return;
    }
    // Pass 1: the eight rows side by side (lane r is row r).  A row without AC terms comes out
    // of the full transform as 4 * DC, exactly what its short cut gives.
    V8 rows[8], d[8], out[8];
#pragma GCC unroll 8
    for (int r = 0; r < 8; ++r) {
        V8s16 in;
        std::memcpy(&in, pCoef + r * 8, sizeof in);
        rows[r] = __builtin_convertvector(in, V8);
    }
    Transpose8(rows, d);
    Transform8Lanes(d, out);
    constexpr int kShift1 = kConstBits - kPass1Bits;
#pragma GCC unroll 8
    for (int k = 0; k < 8; ++k)
        out[k] = (out[k] + (1 << (kShift1 - 1))) >> kShift1;
    // work[r] is row r of the first pass's result, lane c its column c.
    V8 work[8];
    Transpose8(out, work);

    V8 vMax = work[0] < 0 ? -work[0] : work[0];
#pragma GCC unroll 8
    for (int r = 1; r < 8; ++r) {
        const V8 vAbs = work[r] < 0 ? -work[r] : work[r];
        vMax = vMax > vAbs ? vMax : vAbs;
    }
    const V8 vLarge = vMax > kSmallInput;
#if defined(__SSE2__)
    // Any lane set: one byte mask of both halves.
    const bool bLarge = _mm_movemask_epi8(_mm_or_si128(Half<0>(vLarge), Half<1>(vLarge))) != 0;
#else
    const bool bLarge =
        (vLarge[0] | vLarge[1] | vLarge[2] | vLarge[3] | vLarge[4] | vLarge[5] | vLarge[6] | vLarge[7]) != 0;
#endif
    if (bLarge) {
        // Rare: finish in 64 bits from the same first pass.
        for (int c = 0; c < 8; ++c) {
            int64_t col[8];
            Transform8<int64_t>(work[0][c], work[1][c], work[2][c], work[3][c], work[4][c], work[5][c], work[6][c],
                                work[7][c], col);
            for (int r = 0; r < 8; ++r)
                pOut[r * nStride + c] = ToSample(Descale(col[r], kConstBits + kPass1Bits + 3));
        }
        return;
    }
    // Pass 2: the eight columns side by side (lane c is column c); out[r] is output row r.
    // Columns without AC terms give the same as their short cut.
    Transform8Lanes(work, out);
    constexpr int kShift2 = kConstBits + kPass1Bits + 3;
#if defined(__SSE2__)
    // Two rows at a time: saturating to 16 bits and then to 0..255 is the clamp to 0..255.
#pragma GCC unroll 4
    for (int r = 0; r < 8; r += 2) {
        const V8 v0 = ((out[r] + (1 << (kShift2 - 1))) >> kShift2) + 128;
        const V8 v1 = ((out[r + 1] + (1 << (kShift2 - 1))) >> kShift2) + 128;
        const __m128i w0 = _mm_packs_epi32(Half<0>(v0), Half<1>(v0));
        const __m128i w1 = _mm_packs_epi32(Half<0>(v1), Half<1>(v1));
        const __m128i bytes = _mm_packus_epi16(w0, w1);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(pOut + r * nStride), bytes);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(pOut + (r + 1) * nStride), _mm_srli_si128(bytes, 8));
    }
#else
    const V8 vZero{};
    const V8 vMaxSample = vZero + 255;
    for (int r = 0; r < 8; ++r) {
        V8 v = ((out[r] + (1 << (kShift2 - 1))) >> kShift2) + 128;
        v = v < vZero ? vZero : v;
        v = v > vMaxSample ? vMaxSample : v;
        const V8u8 bytes = __builtin_convertvector(v, V8u8);
        std::memcpy(pOut + r * nStride, &bytes, sizeof bytes);
    }
#endif
}

KV_KERNEL(void, IdctFast, (const int16_t* pCoef, bool bHasAc, uint8_t* pOut, int32_t nStride),
          (pCoef, bHasAc, pOut, nStride))

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
namespace {

// Two blocks at once in 16-bit lanes, one block in each 128-bit half of the AVX2 registers:
// every step below works inside the halves.  The transform is Transform8 rewritten as sums of
// products of pairs of inputs (pmaddwd), each output the same linear form of the inputs with
// the same integer coefficients, so every sum is exactly the one Transform8 forms; the
// rounding of each pass is added once, to the terms every output of the pass contains.
// Inputs are 16-bit in both passes: coefficients, and first-pass results when they fit.

// Pairs (x, y) of every lane of a and b: lanes 0 .. 3 (lo) and 4 .. 7 (hi) of each half.
struct Pairs {
    __m256i lo, hi;
};

[[gnu::always_inline, gnu::target("avx2")]] inline Pairs Interleave(__m256i a, __m256i b)
{
    return {_mm256_unpacklo_epi16(a, b), _mm256_unpackhi_epi16(a, b)};
}

// x * kx + y * ky for every pair.
[[gnu::always_inline, gnu::target("avx2")]] inline __m256i Madd(__m256i pairs, int16_t kx, int16_t ky)
{
    const auto nWord =
        static_cast<int32_t>((static_cast<uint32_t>(static_cast<uint16_t>(ky)) << 16) | static_cast<uint16_t>(kx));
    return _mm256_madd_epi16(pairs, _mm256_set1_epi32(nWord));
}

// The 8 x 8 transposition of 16-bit lanes inside each half: out[k] lane r = in[r] lane k.
[[gnu::always_inline, gnu::target("avx2")]] inline void Transpose16(const __m256i (&in)[8], __m256i (&out)[8])
{
    const __m256i t0 = _mm256_unpacklo_epi16(in[0], in[1]), t1 = _mm256_unpackhi_epi16(in[0], in[1]);
    const __m256i t2 = _mm256_unpacklo_epi16(in[2], in[3]), t3 = _mm256_unpackhi_epi16(in[2], in[3]);
    const __m256i t4 = _mm256_unpacklo_epi16(in[4], in[5]), t5 = _mm256_unpackhi_epi16(in[4], in[5]);
    const __m256i t6 = _mm256_unpacklo_epi16(in[6], in[7]), t7 = _mm256_unpackhi_epi16(in[6], in[7]);
    const __m256i u0 = _mm256_unpacklo_epi32(t0, t2), u1 = _mm256_unpackhi_epi32(t0, t2);
    const __m256i u2 = _mm256_unpacklo_epi32(t1, t3), u3 = _mm256_unpackhi_epi32(t1, t3);
    const __m256i u4 = _mm256_unpacklo_epi32(t4, t6), u5 = _mm256_unpackhi_epi32(t4, t6);
    const __m256i u6 = _mm256_unpacklo_epi32(t5, t7), u7 = _mm256_unpackhi_epi32(t5, t7);
    out[0] = _mm256_unpacklo_epi64(u0, u4);
    out[1] = _mm256_unpackhi_epi64(u0, u4);
    out[2] = _mm256_unpacklo_epi64(u1, u5);
    out[3] = _mm256_unpackhi_epi64(u1, u5);
    out[4] = _mm256_unpacklo_epi64(u2, u6);
    out[5] = _mm256_unpackhi_epi64(u2, u6);
    out[6] = _mm256_unpacklo_epi64(u3, u7);
    out[7] = _mm256_unpackhi_epi64(u3, u7);
}

// The coefficients of Transform8's even and odd parts, term by term.
constexpr int16_t Coefficient(int64_t n)
{
    return static_cast<int16_t>(n);
}
constexpr int16_t kT3d2 = Coefficient(k0_541196100 + k0_765366865), kT3d6 = Coefficient(k0_541196100);
constexpr int16_t kT2d2 = Coefficient(k0_541196100), kT2d6 = Coefficient(k0_541196100 - k1_847759065);
constexpr int16_t kUnit = Coefficient(int64_t{1} << kConstBits);
constexpr int16_t kP0d7 = Coefficient(k0_298631336 - k0_899976223 - k1_961570560 + k1_175875602);
constexpr int16_t kP0d1 = Coefficient(k1_175875602 - k0_899976223);
constexpr int16_t kP0d5 = Coefficient(k1_175875602);
constexpr int16_t kP0d3 = Coefficient(k1_175875602 - k1_961570560);
constexpr int16_t kP1d7 = Coefficient(k1_175875602);
constexpr int16_t kP1d1 = Coefficient(k1_175875602 - k0_390180644);
constexpr int16_t kP1d5 = Coefficient(k2_053119869 - k2_562915447 - k0_390180644 + k1_175875602);
constexpr int16_t kP1d3 = Coefficient(k1_175875602 - k2_562915447);
constexpr int16_t kP2d7 = Coefficient(k1_175875602 - k1_961570560);
constexpr int16_t kP2d1 = Coefficient(k1_175875602);
constexpr int16_t kP2d5 = Coefficient(k1_175875602 - k2_562915447);
constexpr int16_t kP2d3 = Coefficient(k3_072711026 - k2_562915447 - k1_961570560 + k1_175875602);
constexpr int16_t kP3d7 = Coefficient(k1_175875602 - k0_899976223);
constexpr int16_t kP3d1 = Coefficient(k1_501321110 - k0_899976223 - k0_390180644 + k1_175875602);
constexpr int16_t kP3d5 = Coefficient(k1_175875602 - k0_390180644);
constexpr int16_t kP3d3 = Coefficient(k1_175875602);

// Half of the lanes' transforms from their input pairs (d0, d4), (d2, d6), (d7, d1), (d5, d3):
// out[k] is output k with vRound added.
[[gnu::always_inline, gnu::target("avx2")]] inline void TransformHalf(__m256i v04, __m256i v26, __m256i v71,
                                                                      __m256i v53, __m256i vRound, __m256i (&out)[8])
{
    const __m256i t0 = _mm256_add_epi32(Madd(v04, kUnit, kUnit), vRound);
    const __m256i t1 = _mm256_add_epi32(Madd(v04, kUnit, static_cast<int16_t>(-kUnit)), vRound);
    const __m256i t3 = Madd(v26, kT3d2, kT3d6);
    const __m256i t2 = Madd(v26, kT2d2, kT2d6);
    const __m256i e10 = _mm256_add_epi32(t0, t3), e13 = _mm256_sub_epi32(t0, t3);
    const __m256i e11 = _mm256_add_epi32(t1, t2), e12 = _mm256_sub_epi32(t1, t2);
    const __m256i p0 = _mm256_add_epi32(Madd(v71, kP0d7, kP0d1), Madd(v53, kP0d5, kP0d3));
    const __m256i p1 = _mm256_add_epi32(Madd(v71, kP1d7, kP1d1), Madd(v53, kP1d5, kP1d3));
    const __m256i p2 = _mm256_add_epi32(Madd(v71, kP2d7, kP2d1), Madd(v53, kP2d5, kP2d3));
    const __m256i p3 = _mm256_add_epi32(Madd(v71, kP3d7, kP3d1), Madd(v53, kP3d5, kP3d3));
    out[0] = _mm256_add_epi32(e10, p3);
    out[7] = _mm256_sub_epi32(e10, p3);
    out[1] = _mm256_add_epi32(e11, p2);
    out[6] = _mm256_sub_epi32(e11, p2);
    out[2] = _mm256_add_epi32(e12, p1);
    out[5] = _mm256_sub_epi32(e12, p1);
    out[3] = _mm256_add_epi32(e13, p0);
    out[4] = _mm256_sub_epi32(e13, p0);
}

// Transform8 on 16-bit inputs d[k]: lo[k] and hi[k] hold output k in 32-bit lanes for lanes
// 0 .. 3 and 4 .. 7 of each half, with nRound added.
[[gnu::always_inline, gnu::target("avx2")]] inline void TransformPairs(const __m256i (&d)[8], int32_t nRound,
                                                                       __m256i (&lo)[8], __m256i (&hi)[8])
{
    const __m256i vRound = _mm256_set1_epi32(nRound);
    const Pairs p04 = Interleave(d[0], d[4]);
    const Pairs p26 = Interleave(d[2], d[6]);
    const Pairs p71 = Interleave(d[7], d[1]);
    const Pairs p53 = Interleave(d[5], d[3]);
    TransformHalf(p04.lo, p26.lo, p71.lo, p53.lo, vRound, lo);
    TransformHalf(p04.hi, p26.hi, p71.hi, p53.hi, vRound, hi);
}

// The same steps on one block in SSE2 registers, for the baseline build.
// Pairs (x, y) of every lane of a and b: lanes 0 .. 3 (lo) and 4 .. 7 (hi).
struct Pairs128 {
    __m128i lo, hi;
};

[[gnu::always_inline]] inline Pairs128 Interleave128(__m128i a, __m128i b)
{
    return {_mm_unpacklo_epi16(a, b), _mm_unpackhi_epi16(a, b)};
}

// x * kx + y * ky for every pair.
[[gnu::always_inline]] inline __m128i Madd128(__m128i pairs, int16_t kx, int16_t ky)
{
    const auto nWord =
        static_cast<int32_t>((static_cast<uint32_t>(static_cast<uint16_t>(ky)) << 16) | static_cast<uint16_t>(kx));
    return _mm_madd_epi16(pairs, _mm_set1_epi32(nWord));
}

// The 8 x 8 transposition of 16-bit lanes: out[k] lane r = in[r] lane k.
[[gnu::always_inline]] inline void Transpose16x128(const __m128i (&in)[8], __m128i (&out)[8])
{
    const __m128i t0 = _mm_unpacklo_epi16(in[0], in[1]), t1 = _mm_unpackhi_epi16(in[0], in[1]);
    const __m128i t2 = _mm_unpacklo_epi16(in[2], in[3]), t3 = _mm_unpackhi_epi16(in[2], in[3]);
    const __m128i t4 = _mm_unpacklo_epi16(in[4], in[5]), t5 = _mm_unpackhi_epi16(in[4], in[5]);
    const __m128i t6 = _mm_unpacklo_epi16(in[6], in[7]), t7 = _mm_unpackhi_epi16(in[6], in[7]);
    const __m128i u0 = _mm_unpacklo_epi32(t0, t2), u1 = _mm_unpackhi_epi32(t0, t2);
    const __m128i u2 = _mm_unpacklo_epi32(t1, t3), u3 = _mm_unpackhi_epi32(t1, t3);
    const __m128i u4 = _mm_unpacklo_epi32(t4, t6), u5 = _mm_unpackhi_epi32(t4, t6);
    const __m128i u6 = _mm_unpacklo_epi32(t5, t7), u7 = _mm_unpackhi_epi32(t5, t7);
    out[0] = _mm_unpacklo_epi64(u0, u4);
    out[1] = _mm_unpackhi_epi64(u0, u4);
    out[2] = _mm_unpacklo_epi64(u1, u5);
    out[3] = _mm_unpackhi_epi64(u1, u5);
    out[4] = _mm_unpacklo_epi64(u2, u6);
    out[5] = _mm_unpackhi_epi64(u2, u6);
    out[6] = _mm_unpacklo_epi64(u3, u7);
    out[7] = _mm_unpackhi_epi64(u3, u7);
}

// Half of the lanes' transforms from their input pairs (d0, d4), (d2, d6), (d7, d1), (d5, d3):
// out[k] is output k with vRound added.
[[gnu::always_inline]] inline void TransformHalf128(__m128i v04, __m128i v26, __m128i v71, __m128i v53, __m128i vRound,
                                                    __m128i (&out)[8])
{
    const __m128i t0 = _mm_add_epi32(Madd128(v04, kUnit, kUnit), vRound);
    const __m128i t1 = _mm_add_epi32(Madd128(v04, kUnit, static_cast<int16_t>(-kUnit)), vRound);
    const __m128i t3 = Madd128(v26, kT3d2, kT3d6);
    const __m128i t2 = Madd128(v26, kT2d2, kT2d6);
    const __m128i e10 = _mm_add_epi32(t0, t3), e13 = _mm_sub_epi32(t0, t3);
    const __m128i e11 = _mm_add_epi32(t1, t2), e12 = _mm_sub_epi32(t1, t2);
    const __m128i p0 = _mm_add_epi32(Madd128(v71, kP0d7, kP0d1), Madd128(v53, kP0d5, kP0d3));
    const __m128i p1 = _mm_add_epi32(Madd128(v71, kP1d7, kP1d1), Madd128(v53, kP1d5, kP1d3));
    const __m128i p2 = _mm_add_epi32(Madd128(v71, kP2d7, kP2d1), Madd128(v53, kP2d5, kP2d3));
    const __m128i p3 = _mm_add_epi32(Madd128(v71, kP3d7, kP3d1), Madd128(v53, kP3d5, kP3d3));
    out[0] = _mm_add_epi32(e10, p3);
    out[7] = _mm_sub_epi32(e10, p3);
    out[1] = _mm_add_epi32(e11, p2);
    out[6] = _mm_sub_epi32(e11, p2);
    out[2] = _mm_add_epi32(e12, p1);
    out[5] = _mm_sub_epi32(e12, p1);
    out[3] = _mm_add_epi32(e13, p0);
    out[4] = _mm_sub_epi32(e13, p0);
}

// Transform8 on 16-bit inputs d[k]: lo[k] and hi[k] hold output k in 32-bit lanes for lanes
// 0 .. 3 and 4 .. 7, with nRound added.
[[gnu::always_inline]] inline void TransformPairs128(const __m128i (&d)[8], int32_t nRound, __m128i (&lo)[8],
                                                     __m128i (&hi)[8])
{
    const __m128i vRound = _mm_set1_epi32(nRound);
    const Pairs128 p04 = Interleave128(d[0], d[4]);
    const Pairs128 p26 = Interleave128(d[2], d[6]);
    const Pairs128 p71 = Interleave128(d[7], d[1]);
    const Pairs128 p53 = Interleave128(d[5], d[3]);
    TransformHalf128(p04.lo, p26.lo, p71.lo, p53.lo, vRound, lo);
    TransformHalf128(p04.hi, p26.hi, p71.hi, p53.hi, vRound, hi);
}

// Coefficients of at most this magnitude keep every first-pass result within 16 bits: each is
// a linear form whose coefficients add up to at most 61214, descaled by 2^11.
constexpr int16_t kPairInputLimit = 1095;

// Both blocks (not DC-only) into their samples; false, with nothing written, when a
// coefficient is too large for the 16-bit first pass.
// One block (not DC-only) into its samples; false, with nothing written, when a coefficient is
// too large for the 16-bit first pass.
bool IdctOneSse2(const int16_t* pCoef, uint8_t* pOut, int32_t nStride)
{
    __m128i rows[8];
    for (int r = 0; r < 8; ++r)
        rows[r] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pCoef + 8 * r));
    const __m128i vHigh = _mm_set1_epi16(kPairInputLimit);
    const __m128i vLow = _mm_set1_epi16(static_cast<int16_t>(-kPairInputLimit));
    __m128i vOut = _mm_setzero_si128();
    for (int r = 0; r < 8; ++r)
        vOut = _mm_or_si128(vOut, _mm_or_si128(_mm_cmpgt_epi16(rows[r], vHigh), _mm_cmplt_epi16(rows[r], vLow)));
    if (_mm_movemask_epi8(vOut) != 0)
        return false;
    __m128i d[8];
    Transpose16x128(rows, d);
    __m128i lo[8], hi[8];
    TransformPairs128(d, 1 << (kConstBits - kPass1Bits - 1), lo, hi);
    constexpr int kShift1 = kConstBits - kPass1Bits;
    __m128i work[8];
    for (int k = 0; k < 8; ++k)
        work[k] = _mm_packs_epi32(_mm_srai_epi32(lo[k], kShift1), _mm_srai_epi32(hi[k], kShift1));
    __m128i s[8];
    Transpose16x128(work, s);
    constexpr int kShift2 = kConstBits + kPass1Bits + 3;
    TransformPairs128(s, 1 << (kShift2 - 1), lo, hi);
    const __m128i v128 = _mm_set1_epi16(128);
    for (int r = 0; r < 8; r += 2) {
        const __m128i w0 =
            _mm_adds_epi16(_mm_packs_epi32(_mm_srai_epi32(lo[r], kShift2), _mm_srai_epi32(hi[r], kShift2)), v128);
        const __m128i w1 = _mm_adds_epi16(
            _mm_packs_epi32(_mm_srai_epi32(lo[r + 1], kShift2), _mm_srai_epi32(hi[r + 1], kShift2)), v128);
        const __m128i bytes = _mm_packus_epi16(w0, w1);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(pOut + r * nStride), bytes);
        _mm_storeh_pd(reinterpret_cast<double*>(pOut + (r + 1) * nStride), _mm_castsi128_pd(bytes));
    }
    return true;
}

[[gnu::target("avx2")]] bool IdctPairAvx2(const int16_t* pA, const int16_t* pB, uint8_t* pOutA, uint8_t* pOutB,
                                          int32_t nStride)
{
    __m256i rows[8];
    for (int r = 0; r < 8; ++r)
        rows[r] = _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(pB + 8 * r),
                                      reinterpret_cast<const __m128i*>(pA + 8 * r));
    __m256i vMax = _mm256_abs_epi16(rows[0]);
    for (int r = 1; r < 8; ++r)
        vMax = _mm256_max_epu16(vMax, _mm256_abs_epi16(rows[r]));
    // abs(-32768) stays 0x8000, the largest as unsigned.
    if (!_mm256_testz_si256(
            _mm256_cmpgt_epi16(_mm256_min_epu16(vMax, _mm256_set1_epi16(0x7FFF)), _mm256_set1_epi16(kPairInputLimit)),
            _mm256_set1_epi16(-1)))
        return false;
    // Pass 1: d[k] lane r is coefficient k of row r.
    __m256i d[8];
    Transpose16(rows, d);
    __m256i lo[8], hi[8];
    TransformPairs(d, 1 << (kConstBits - kPass1Bits - 1), lo, hi);
    constexpr int kShift1 = kConstBits - kPass1Bits;
    __m256i work[8];
    for (int k = 0; k < 8; ++k)
        work[k] = _mm256_packs_epi32(_mm256_srai_epi32(lo[k], kShift1), _mm256_srai_epi32(hi[k], kShift1));
    // Pass 2: s[r] lane c is the first pass's row r, column c.
    __m256i s[8];
    Transpose16(work, s);
    constexpr int kShift2 = kConstBits + kPass1Bits + 3;
    TransformPairs(s, 1 << (kShift2 - 1), lo, hi);
    // Saturating to 16 bits, adding 128 with saturation and packing to 0 .. 255 is the
    // clamp of value + 128.
    const __m256i v128 = _mm256_set1_epi16(128);
    for (int r = 0; r < 8; r += 2) {
        const __m256i w0 = _mm256_adds_epi16(
            _mm256_packs_epi32(_mm256_srai_epi32(lo[r], kShift2), _mm256_srai_epi32(hi[r], kShift2)), v128);
        const __m256i w1 = _mm256_adds_epi16(
            _mm256_packs_epi32(_mm256_srai_epi32(lo[r + 1], kShift2), _mm256_srai_epi32(hi[r + 1], kShift2)), v128);
        const __m256i bytes = _mm256_packus_epi16(w0, w1);  // each half: row r, then row r + 1
        const __m128i a = _mm256_castsi256_si128(bytes);
        const __m128i b = _mm256_extracti128_si256(bytes, 1);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(pOutA + r * nStride), a);
        _mm_storeh_pd(reinterpret_cast<double*>(pOutA + (r + 1) * nStride), _mm_castsi128_pd(a));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(pOutB + r * nStride), b);
        _mm_storeh_pd(reinterpret_cast<double*>(pOutB + (r + 1) * nStride), _mm_castsi128_pd(b));
    }
    return true;
}

[[gnu::target("avx2")]] void IdctFastBlocksAvx2(const int16_t (*pCoef)[64], const bool* pHasAc, uint8_t* const* ppOut,
                                                int nBlocks, int32_t nStride)
{
    // Blocks with AC terms two at a time, in order; a block left alone, or a pair holding a
    // large coefficient, through the one-block transform.
    int nPending = -1;
    for (int b = 0; b < nBlocks; ++b) {
        if (!pHasAc[b]) {
            IdctFastBody(pCoef[b], false, ppOut[b], nStride);
            continue;
        }
        if (nPending < 0) {
            nPending = b;
            continue;
        }
        if (!IdctPairAvx2(pCoef[nPending], pCoef[b], ppOut[nPending], ppOut[b], nStride)) {
            IdctFastBody(pCoef[nPending], true, ppOut[nPending], nStride);
            IdctFastBody(pCoef[b], true, ppOut[b], nStride);
        }
        nPending = -1;
    }
    if (nPending >= 0)
        IdctFastBody(pCoef[nPending], true, ppOut[nPending], nStride);
}

void IdctFastBlocksBaseline(const int16_t (*pCoef)[64], const bool* pHasAc, uint8_t* const* ppOut, int nBlocks,
                            int32_t nStride)
{
    for (int b = 0; b < nBlocks; ++b)
        if (!pHasAc[b] || !IdctOneSse2(pCoef[b], ppOut[b], nStride))
            IdctFastBody(pCoef[b], pHasAc[b], ppOut[b], nStride);
}

}  // namespace

void IdctFastBlocks(const int16_t (*pCoef)[64], const bool* pHasAc, uint8_t* const* ppOut, int nBlocks, int32_t nStride)
{
    if (JpegUseAvx2())
        IdctFastBlocksAvx2(pCoef, pHasAc, ppOut, nBlocks, nStride);
    else
        IdctFastBlocksBaseline(pCoef, pHasAc, ppOut, nBlocks, nStride);
}
#else
namespace {

KV_INLINE_BODY void IdctFastBlocksBody(const int16_t (*pCoef)[64], const bool* pHasAc, uint8_t* const* ppOut,
                                       int nBlocks, int32_t nStride)
{
    for (int b = 0; b < nBlocks; ++b)
        IdctFastBody(pCoef[b], pHasAc[b], ppOut[b], nStride);
}

}  // namespace

KV_KERNEL(void, IdctFastBlocks,
          (const int16_t (*pCoef)[64], const bool* pHasAc, uint8_t* const* ppOut, int nBlocks, int32_t nStride),
          (pCoef, pHasAc, ppOut, nBlocks, nStride))
#endif

}  // namespace kv::jpeg
