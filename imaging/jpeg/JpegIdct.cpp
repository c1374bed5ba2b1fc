#include "JpegIdct.h"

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

// One 8-point transform; out[] holds the unscaled results (2^13 times the 1-D IDCT).
inline void Transform8(int64_t d0, int64_t d1, int64_t d2, int64_t d3, int64_t d4, int64_t d5,
                       int64_t d6, int64_t d7, int64_t out[8])
{
    // Even part.
    const int64_t z1 = (d2 + d6) * k0_541196100;
    const int64_t t2 = z1 - d6 * k1_847759065;
    const int64_t t3 = z1 + d2 * k0_765366865;
    const int64_t t0 = (d0 + d4) * (int64_t{1} << kConstBits);
    const int64_t t1 = (d0 - d4) * (int64_t{1} << kConstBits);
    const int64_t e10 = t0 + t3;
    const int64_t e13 = t0 - t3;
    const int64_t e11 = t1 + t2;
    const int64_t e12 = t1 - t2;

    // Odd part.
    const int64_t o1 = d7 + d1;
    const int64_t o2 = d5 + d3;
    const int64_t o3 = d7 + d3;
    const int64_t o4 = d5 + d1;
    const int64_t z5 = (o3 + o4) * k1_175875602;
    const int64_t zz1 = o1 * -k0_899976223;
    const int64_t zz2 = o2 * -k2_562915447;
    const int64_t zz3 = o3 * -k1_961570560 + z5;
    const int64_t zz4 = o4 * -k0_390180644 + z5;
    const int64_t p0 = d7 * k0_298631336 + zz1 + zz3;
    const int64_t p1 = d5 * k2_053119869 + zz2 + zz4;
    const int64_t p2 = d3 * k3_072711026 + zz2 + zz3;
    const int64_t p3 = d1 * k1_501321110 + zz1 + zz4;

    out[0] = e10 + p3;
    out[7] = e10 - p3;
    out[1] = e11 + p2;
    out[6] = e11 - p2;
    out[2] = e12 + p1;
    out[5] = e12 - p1;
    out[3] = e13 + p0;
    out[4] = e13 - p0;
}

inline int64_t Descale(int64_t x, int n) { return (x + (int64_t{1} << (n - 1))) >> n; }

inline uint8_t ToSample(int64_t v) { return static_cast<uint8_t>(std::clamp<int64_t>(v + 128, 0, 255)); }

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
        Transform8(in[0], in[1], in[2], in[3], in[4], in[5], in[6], in[7], out);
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
        Transform8(w[0], w[8], w[16], w[24], w[32], w[40], w[48], w[56], out);
        for (int r = 0; r < 8; ++r)
            pOut[r * nStride + c] = ToSample(Descale(out[r], kConstBits + kPass1Bits + 3));
    }
}

void IdctFast(const int16_t* pCoef, bool bHasAc, uint8_t* pOut, int32_t nStride)
{
    if (!bHasAc) {
        // Rows give 4 * DC in row 0 only; every column then descales to (DC + 4) >> 3.
        const uint8_t v = ToSample((int64_t{pCoef[0]} + 4) >> 3);
        for (int r = 0; r < 8; ++r)
            std::memset(pOut + r * nStride, v, 8);
        return;
    }
    IdctReference(pCoef, pOut, nStride);
}

}  // namespace kv::jpeg
