#include "JpegIdct.h"

#include "JpegVectorise.h"

#include <algorithm>
#include <cstring>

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
inline T Descale(T x, int n) { return (x + (T{1} << (n - 1))) >> n; }

template <typename T>
inline uint8_t ToSample(T v) { return static_cast<uint8_t>(std::clamp<T>(v + 128, 0, 255)); }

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

// Eight 8-point transforms side by side (lane i of every array is one transform), written
// so that the compiler turns each step into vector operations.  out[k][i] is result k of
// transform i, unscaled, as Transform8 gives it.
KV_VECTOR_CLONES
void Transform8x8(const int32_t (*__restrict d)[8], int32_t (*__restrict out)[8])
{
    for (int i = 0; i < 8; ++i) {
        const int32_t z1 = (d[2][i] + d[6][i]) * int32_t{k0_541196100};
        const int32_t t2 = z1 - d[6][i] * int32_t{k1_847759065};
        const int32_t t3 = z1 + d[2][i] * int32_t{k0_765366865};
        const int32_t t0 = (d[0][i] + d[4][i]) * (1 << kConstBits);
        const int32_t t1 = (d[0][i] - d[4][i]) * (1 << kConstBits);
        const int32_t e10 = t0 + t3;
        const int32_t e13 = t0 - t3;
        const int32_t e11 = t1 + t2;
        const int32_t e12 = t1 - t2;
        const int32_t o1 = d[7][i] + d[1][i];
        const int32_t o2 = d[5][i] + d[3][i];
        const int32_t o3 = d[7][i] + d[3][i];
        const int32_t o4 = d[5][i] + d[1][i];
        const int32_t z5 = (o3 + o4) * int32_t{k1_175875602};
        const int32_t zz1 = o1 * int32_t{-k0_899976223};
        const int32_t zz2 = o2 * int32_t{-k2_562915447};
        const int32_t zz3 = o3 * int32_t{-k1_961570560} + z5;
        const int32_t zz4 = o4 * int32_t{-k0_390180644} + z5;
        const int32_t p0 = d[7][i] * int32_t{k0_298631336} + zz1 + zz3;
        const int32_t p1 = d[5][i] * int32_t{k2_053119869} + zz2 + zz4;
        const int32_t p2 = d[3][i] * int32_t{k3_072711026} + zz2 + zz3;
        const int32_t p3 = d[1][i] * int32_t{k1_501321110} + zz1 + zz4;
        out[0][i] = e10 + p3;
        out[7][i] = e10 - p3;
        out[1][i] = e11 + p2;
        out[6][i] = e11 - p2;
        out[2][i] = e12 + p1;
        out[5][i] = e12 - p1;
        out[3][i] = e13 + p0;
        out[4][i] = e13 - p0;
    }
}

}  // namespace

KV_VECTOR_CLONES
void IdctFast(const int16_t* pCoef, bool bHasAc, uint8_t* pOut, int32_t nStride)
{
    if (!bHasAc) {
        // Rows give 4 * DC in row 0 only; every column then descales to (DC + 4) >> 3.
        const uint8_t v = ToSample((int64_t{pCoef[0]} + 4) >> 3);
        for (int r = 0; r < 8; ++r)
            std::memset(pOut + r * nStride, v, 8);
        return;
    }
    // Pass 1 row by row; a row without AC terms takes 4 * DC, which is exactly what the
    // full transform gives.
    int32_t work[8][8];
    for (int r = 0; r < 8; ++r) {
        const int16_t* in = pCoef + r * 8;
        if ((in[1] | in[2] | in[3] | in[4] | in[5] | in[6] | in[7]) == 0) {
            const int32_t dc = int32_t{in[0]} * (1 << kPass1Bits);
            for (int i = 0; i < 8; ++i)
                work[r][i] = dc;
            continue;
        }
        int32_t out[8];
        Transform8<int32_t>(in[0], in[1], in[2], in[3], in[4], in[5], in[6], in[7], out);
        for (int i = 0; i < 8; ++i)
            work[r][i] = Descale(out[i], kConstBits - kPass1Bits);
    }
    int32_t nMax = 0;
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 8; ++c)
            nMax = std::max(nMax, work[r][c] < 0 ? -work[r][c] : work[r][c]);
    if (nMax > kSmallInput) {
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
    // Pass 2: the eight columns side by side (lane c is column c; row k of the work area is
    // input k of every column).  Columns without AC terms give the same as their short cut.
    int32_t out[8][8];
    Transform8x8(work, out);
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 8; ++c)
            pOut[r * nStride + c] = ToSample(Descale(out[r][c], kConstBits + kPass1Bits + 3));
}

}  // namespace kv::jpeg
