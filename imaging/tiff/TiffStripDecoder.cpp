#include "imaging/tiff/TiffStripDecoder.h"

#include <algorithm>
#include <array>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "imaging/ImageException.h"
#include "imaging/tiff/DeflateDecoder.h"
#include "imaging/tiff/LzwDecoder.h"
#include "imaging/tiff/PackBitsDecoder.h"

namespace kv::imaging {

bool IsCodedCompression(int32_t nCompression)
{
    return nCompression == kCompressionLzw || nCompression == kCompressionDeflate ||
        nCompression == kCompressionDeflateOld || nCompression == kCompressionPackBits;
}

bool IsOldStyleLzw(const uint8_t* pData, size_t nCount)
{
    // New-style data open with a Clear code, most significant bit first (0x80 ...); the old
    // coders wrote it least significant bit first, which leaves 0x00 then a set low bit.
    return nCount >= 2 && pData[0] == 0 && (pData[1] & 1) != 0;
}

std::unique_ptr<CStripDecoder> MakeStripDecoder(int32_t nCompression, const uint8_t* pData, size_t nCount)
{
    switch (nCompression) {
    case kCompressionLzw:
        if (IsOldStyleLzw(pData, nCount)) {
            throw CImageException(kImageErrCompression);
        }
        return std::make_unique<CLzwDecoder>(pData, nCount);
    case kCompressionPackBits: return std::make_unique<CPackBitsDecoder>(pData, nCount);
    case kCompressionDeflate:
    case kCompressionDeflateOld: return std::make_unique<CDeflateDecoder>(pData, nCount);
    default: throw CImageException(kImageErrCompression);
    }
}

namespace {

#if defined(__SSE2__)
// Sixteen bytes at a time, for N of 1, 3 or 4: each block's own running sums by shifted adds,
// plus the sums carried in from before it.  The carry of the next block is the last pixel
// of this one repeated; repeating commutes with adding, so it is this block's own last
// pixel repeated plus the carry rotated to the next block's phase, and only the rotation and
// an add lie on the chain from block to block.  Answers how many bytes it did.
template <size_t N>
size_t AccumulateBlocks(uint8_t* p, size_t nCount)
{
    static_assert(N == 1 || N == 3 || N == 4);
    if (nCount < 16) {
        return 0;
    }
    // The sums carried into the first block: the pixel before it, repeated.
    alignas(16) uint8_t start[16];
    for (size_t j = 0; j < 16; ++j) {
        start[j] = *(p - N + j % N);
    }
    __m128i carry = _mm_load_si128(reinterpret_cast<const __m128i*>(start));
    size_t i = 0;
    for (; i + 16 <= nCount; i += 16) {
        __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        __m128i last;
        if constexpr (N == 1) {
            x = _mm_add_epi8(x, _mm_slli_si128(x, 1));
            x = _mm_add_epi8(x, _mm_slli_si128(x, 2));
            x = _mm_add_epi8(x, _mm_slli_si128(x, 4));
            x = _mm_add_epi8(x, _mm_slli_si128(x, 8));
            last = _mm_shuffle_epi32(_mm_shufflehi_epi16(_mm_unpackhi_epi8(x, x), 0xFF), 0xFF);
        } else if constexpr (N == 3) {
            x = _mm_add_epi8(x, _mm_slli_si128(x, 3));
            x = _mm_add_epi8(x, _mm_slli_si128(x, 6));
            x = _mm_add_epi8(x, _mm_slli_si128(x, 12));
            last = _mm_srli_si128(x, 13);
            last = _mm_or_si128(last, _mm_slli_si128(last, 3));
            last = _mm_or_si128(last, _mm_slli_si128(last, 6));
            last = _mm_or_si128(last, _mm_slli_si128(last, 12));
        } else {
            x = _mm_add_epi8(x, _mm_slli_si128(x, 4));
            x = _mm_add_epi8(x, _mm_slli_si128(x, 8));
            last = _mm_shuffle_epi32(x, 0xFF);
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p + i), _mm_add_epi8(x, carry));
        if constexpr (N == 3) {
            // Sixteen bytes move the phase of three samples on by one.
            carry = _mm_or_si128(_mm_srli_si128(carry, 1), _mm_slli_si128(carry, 14));
        }
        carry = _mm_add_epi8(carry, last);
    }
    return i;
}
#endif

// Adds to each of p[0 .. nCount) the byte N before it, which is final already.
template <size_t N>
void AccumulateRun(uint8_t* p, size_t nCount)
{
    size_t i = 0;
#if defined(__SSE2__)
    if constexpr (N == 1 || N == 3 || N == 4) {
        i = AccumulateBlocks<N>(p, nCount);
    }
#endif
    // The running sums of the N samples stay in registers.
    std::array<uint8_t, N> sums;
    for (size_t k = 0; k < N; ++k) {
        sums[k] = (p + i - N)[k];
    }
    for (; i + N <= nCount; i += N) {
        for (size_t k = 0; k < N; ++k) {
            sums[k] = static_cast<uint8_t>(sums[k] + p[i + k]);
            p[i + k] = sums[k];
        }
    }
    for (size_t k = 0; i < nCount; ++i, ++k) {
        sums[k] = static_cast<uint8_t>(sums[k] + p[i]);
        p[i] = sums[k];
    }
}

void AccumulateRun(uint8_t* p, size_t nCount, size_t nSamples)
{
    switch (nSamples) {
    case 1: AccumulateRun<1>(p, nCount); break;
    case 2: AccumulateRun<2>(p, nCount); break;
    case 3: AccumulateRun<3>(p, nCount); break;
    case 4: AccumulateRun<4>(p, nCount); break;
    default:
        for (size_t i = 0; i < nCount; ++i) {
            p[i] = static_cast<uint8_t>(p[i] + *(p + i - nSamples));
        }
    }
}

}  // namespace

void UndoHorizontalDifferencing(uint8_t* pRows, size_t nRowBytes, size_t nSamples, size_t nFrom, size_t nTo)
{
    if (nRowBytes == 0 || nSamples == 0 || nFrom >= nTo) {
        return;
    }
    size_t nRowStart = nFrom - nFrom % nRowBytes;
    while (nRowStart < nTo) {
        const size_t nRowEnd = std::min(nRowStart + nRowBytes, nTo);
        // The first pixel of a row stands as it is; every later sample adds the one before.
        const size_t nStart = std::max(nFrom, nRowStart + nSamples);
        if (nStart < nRowEnd) {
            AccumulateRun(pRows + nStart, nRowEnd - nStart, nSamples);
        }
        nRowStart += nRowBytes;
    }
}

}  // namespace kv::imaging
