/*
 * Holds the pixels of one region in a single block, either owned or lent by the caller, and
 * changes them in place. SetRegion and SetFormat keep the block while NeededBytes still fits and
 * otherwise drop or replace it, so a pixel pointer must be fetched again after either call.
 * Inverting, sample swapping and flipping work on the current format and region and do nothing
 * while there are no pixels.
 */
#include "imaging/ImageBuffer.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>
#include <utility>

namespace kv::imaging {
namespace {

// Swaps the nibbles, then the bit pairs, then single bits: 0x01 becomes 0x10, 0x40 and finally
// 0x80.
uint8_t ReverseBits(uint8_t n)
{
    n = static_cast<uint8_t>((n & 0xF0) >> 4 | (n & 0x0F) << 4);
    n = static_cast<uint8_t>((n & 0xCC) >> 2 | (n & 0x33) << 2);
    return static_cast<uint8_t>((n & 0xAA) >> 1 | (n & 0x55) << 1);
}

// The leftmost pixel is the highest bit of its byte: pixel 10 is bit 5 of byte 1.
bool GetBit(const uint8_t* pRow, int64_t x)
{
    return (pRow[x >> 3] >> (7 - (x & 7))) & 1;
}

void PutBit(uint8_t* pRow, int64_t x, bool b)
{
    const auto nMask = static_cast<uint8_t>(0x80 >> (x & 7));
    pRow[x >> 3] = static_cast<uint8_t>(b ? pRow[x >> 3] | nMask : pRow[x >> 3] & ~nMask);
}

}  // namespace

CImageBuffer::CImageBuffer(const ImageRegion& region) : m_region(region) { }

int32_t CImageBuffer::Rows() const
{
    // The height is a 64-bit difference that may be negative or exceed 32 bits, hence the clamp
    // before narrowing.
    return static_cast<int32_t>(std::clamp<int64_t>(m_region.Height(), 0, INT32_MAX));
}

size_t CImageBuffer::NeededBytes(int32_t nRowBytes) const
{
    const auto nRows = static_cast<size_t>(Rows());
    const auto nStride = static_cast<size_t>(std::max(nRowBytes, 0));
    // Dividing the bound instead of multiplying the sizes cannot overflow. The 1 taken off leaves
    // room for the extra byte added below: 3 rows of 4 bytes need 13.
    if (nStride != 0 && nRows > (kMaxBlockBytes - 1) / nStride) {
        throw std::bad_alloc();
    }
    return nStride * nRows + 1;
}

void CImageBuffer::SetRegion(const ImageRegion& region)
{
    m_region = region;
    // A block that is too small is given up at once rather than left with rows beyond its end.
    // Pixels stays null until the next SetFormat or AdoptPixels; borrowed pixels are merely
    // forgotten.
    if (m_pPixels != nullptr && m_nPixelBytes < NeededBytes(m_format.nRowBytes)) {
        if (m_bOwnsPixels) {
            m_owned.Free();
        }
        m_pPixels = nullptr;
        m_nPixelBytes = 0;
        m_bOwnsPixels = true;
    }
}

void CImageBuffer::SetFormat(const ImageFormat& format)
{
    const size_t nNeeded = NeededBytes(format.nRowBytes);
    // Only a new block is zeroed. A block that is kept still holds its old pixels, laid out for
    // the former row size.
    if (m_pPixels == nullptr || m_nPixelBytes < nNeeded) {
        if (m_bOwnsPixels) {
            m_owned.Free();
        }
        m_owned = CLibraryBlock::Require(nNeeded, true);
        m_pPixels = m_owned.Data();
        m_nPixelBytes = nNeeded;
        m_bOwnsPixels = true;
    }
    m_format = format;
}

uint8_t* CImageBuffer::AdoptPixels(const ImageFormat& format, uint8_t* pPixels, size_t nBytes)
{
    if (pPixels == nullptr || nBytes < NeededBytes(format.nRowBytes)) {
        throw std::invalid_argument("pixel block smaller than the region");
    }
    uint8_t* pPrevious = m_pPixels;
    // Handing back the buffer's own block must not free it, and it stays owned. When another block
    // replaces an owned one, the pointer returned refers to freed memory and serves only for
    // comparison.
    if (m_bOwnsPixels && pPixels != m_owned.Data()) {
        m_owned.Free();
    }
    if (pPixels != m_owned.Data()) {
        m_bOwnsPixels = false;
    }
    m_pPixels = pPixels;
    m_nPixelBytes = nBytes;
    m_format = format;
    return pPrevious;
}

void CImageBuffer::Invert()
{
    if (m_pPixels == nullptr) {
        return;
    }
    const size_t nBytes =
        std::min(m_nPixelBytes, static_cast<size_t>(std::max(m_format.nRowBytes, 0)) * static_cast<size_t>(Rows()));
    // A local pointer, 16 bytes at a time (SSE2 on x86-64, whatever vectors the target has
    // elsewhere): byte stores through the member could alias it.
    using Vector = uint8_t __attribute__((vector_size(16)));
    uint8_t* p = m_pPixels;
    size_t i = 0;
    // The steps narrow from 16 to 8 to 1 byte, so 30 bytes take one vector, one word and six
    // single bytes. memcpy makes the loads independent of alignment.
    for (; i + 16 <= nBytes; i += 16) {
        Vector v;
        std::memcpy(&v, p + i, 16);
        v = ~v;
        std::memcpy(p + i, &v, 16);
    }
    for (; i + 8 <= nBytes; i += 8) {
        uint64_t n;
        std::memcpy(&n, p + i, 8);
        n = ~n;
        std::memcpy(p + i, &n, 8);
    }
    for (; i < nBytes; ++i) {
        p[i] = static_cast<uint8_t>(~p[i]);
    }
}

void CImageBuffer::SwapSampleOrder()
{
    if (m_pPixels == nullptr || (m_format.nPixelType != Rgb24 && m_format.nPixelType != Rgb32)) {
        return;
    }
    const size_t nPixelSize = m_format.nPixelType == Rgb24 ? 3 : 4;
    // The width is limited to whole pixels within a row: a 10-byte row holds at most 3 Rgb24
    // pixels, and its last byte is left alone.
    const auto nWidth = static_cast<size_t>(
        std::clamp<int64_t>(m_region.Width(), 0, m_format.nRowBytes / static_cast<int64_t>(nPixelSize)));
    for (int32_t y = 0; y < Rows(); ++y) {
        uint8_t* p = Row(y);
        for (size_t x = 0; x < nWidth; ++x, p += nPixelSize) {
            std::reverse(p, p + nPixelSize);
        }
    }
}

void CImageBuffer::FlipMirror(bool bMirror, bool bFlip)
{
    if (m_pPixels == nullptr || m_format.nRowBytes <= 0) {
        return;
    }
    const auto nStride = static_cast<size_t>(m_format.nRowBytes);
    const int32_t nRows = Rows();
    if (bFlip) {
        // Rows are swapped from the outside in; with 5 rows, 0 and 4 then 1 and 3 change places
        // and row 2 stays.
        for (int32_t i = 0; i < nRows / 2; ++i) {
            std::swap_ranges(Row(i), Row(i) + nStride, Row(nRows - 1 - i));
        }
    }
    if (!bMirror) {
        return;
    }
    const int32_t nType = m_format.nPixelType;
    const int64_t nBits = IsValidPixelType(nType) ? BitsPerPixelOf(nType) : 8;
    // The limit keeps every swap inside its own row even if the region is wider than the row bytes
    // allow.
    const int64_t nWidth = std::clamp<int64_t>(m_region.Width(), 0, static_cast<int64_t>(nStride) * 8 / nBits);
    for (int32_t y = 0; y < nRows; ++y) {
        uint8_t* p = Row(y);
        switch (nBits) {
        case 1:
            // With whole bytes, reversing the byte order and then the bits of each byte mirrors
            // the row. Otherwise this would move the padding bits to the left edge, so single
            // pixels are swapped: at width 10, pixels 0 and 9 first, with the last 6 bits
            // untouched.
            if (nWidth % 8 == 0) {
                std::reverse(p, p + nWidth / 8);
                std::transform(p, p + nWidth / 8, p, ReverseBits);
            } else {
                for (int64_t a = 0, b = nWidth - 1; a < b; ++a, --b) {
                    const bool bA = GetBit(p, a);
                    PutBit(p, a, GetBit(p, b));
                    PutBit(p, b, bA);
                }
            }
            break;
        case 4:
            for (int64_t a = 0, b = nWidth - 1; a < b; ++a, --b) {
                // Even pixels sit in the high nibble, odd ones in the low.
                auto get = [p](int64_t x) { return (p[x / 2] >> (x % 2 == 0 ? 4 : 0)) & 0x0F; };
                auto put = [p](int64_t x, int v) {
                    p[x / 2] = static_cast<uint8_t>(x % 2 == 0 ? (p[x / 2] & 0x0F) | v << 4 : (p[x / 2] & 0xF0) | v);
                };
                const int nA = get(a);
                put(a, get(b));
                put(b, nA);
            }
            break;
        default: {
            // Whole pixels change places as byte groups, so the sample order within a pixel is
            // kept.
            const auto nGroup = static_cast<size_t>(nBits / 8);
            for (int64_t a = 0, b = nWidth - 1; a < b; ++a, --b) {
                std::swap_ranges(p + a * nGroup, p + (a + 1) * nGroup, p + b * nGroup);
            }
            break;
        }
        }
    }
}

}  // namespace kv::imaging
