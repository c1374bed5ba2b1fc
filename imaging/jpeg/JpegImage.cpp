// The image description: where decoded samples go, in one of three layouts.
#include "imaging/jpeg/JpegCodec.h"
#include "imaging/jpeg/JpegErrors.h"

#include <algorithm>
#include <cstring>

namespace kv::jpeg {

// Refuses kind 0 and a description whose first stream is unset. Further streams are not looked at
// here; for separate planes, WriteMcu and WriteRow check each one when they reach it.
bool CJpegImage::Validate() const
{
    if (m_nKind == 0)
        return JpegFail(kJpegErrImageFormat);
    if (m_nStreams <= 0 || m_pStreams[0] == nullptr)
        return JpegFail(kJpegErrStream);
    return true;
}

// Puts one run of bytes at an absolute offset. Memory and window streams are copied into directly,
// without touching the stream's current position; a file stream is moved by the seek and the
// write.
bool CJpegImage::WriteSamples(CodecStream& stream, int64_t nOffset, const uint8_t* pSamples, int32_t nCount)
{
    if (stream.m_nKind != StreamKind::File) {
        // Written straight into the memory; a window holds offsets from its own start.
        if (stream.m_nKind == StreamKind::Window)
            nOffset -= std::max(static_cast<CWindowStream&>(stream).WindowOffset(), 0);
        // Both limits are tested in 64 bits, so the sum cannot wrap. With a window that starts at
        // 6000, offset 6100 has become 100, while 5990 has become -10 and is refused.
        if (nOffset < 0 || nOffset + nCount > stream.m_nMemLength)
            return JpegFail(kJpegErrCannotWrite);
        std::memcpy(stream.m_pMemStart + nOffset, pSamples, static_cast<size_t>(nCount));
        return true;
    }
    // StreamSeek takes a 32-bit position, so a larger offset has to be turned down before the cast
    // would cut it short.
    if (nOffset > INT32_MAX || stream.StreamSeek(static_cast<int32_t>(nOffset), SeekOrigin::Begin) != 0)
        return false;
    if (stream.StreamWrite(pSamples, nCount) != nCount)
        return JpegFail(kJpegErrCannotWrite);
    return true;
}

// Copies the valid part of a decoded band to the image with its top left corner at (nX, nY). Only
// m_nValidWidth by m_nValidRows samples are taken, so padding at the right and bottom edges of the
// picture stays out.
bool CJpegImage::WriteMcu(const CBandBuffer& band, int32_t nX, int32_t nY)
{
    if (m_nComponents < 1 || m_nComponents > band.m_nPlanes)
        return JpegFail(kJpegErrImageFormat);
    const int32_t nWidth = band.m_nValidWidth;
    for (int32_t r = 0; r < band.m_nValidRows; ++r) {
        // Counted in pixels, not bytes: with an image width of 100, nY 8, r 2 and nX 16 this is
        // 1016, which the pixel layout with three components turns into byte 3048.
        const int64_t nPixel = static_cast<int64_t>(nY + r) * m_nWidth + nX;
        // Rows in the band are m_nWidth samples apart even when fewer of them are valid.
        const size_t nRowStart = static_cast<size_t>(r) * static_cast<size_t>(band.m_nWidth);
        switch (m_nKind) {
        case kImagePixel: {
            uint8_t row[16 * kMaxComponents];
            const int32_t nComps = m_nComponents;
            // The row buffer on the stack holds 16 pixels, so a wider band must be refused before
            // the loop fills it.
            if (nWidth > 16)
                return JpegFail(kJpegErrRegionSize);
            for (int32_t c = 0; c < nComps; ++c) {
                const uint8_t* pPlane = band.m_pPlanes[c] + nRowStart;
                for (int32_t x = 0; x < nWidth; ++x)
                    row[x * nComps + c] = pPlane[x];
            }
            if (!WriteSamples(*m_pStreams[0], m_nOffset + nPixel * nComps, row, nWidth * nComps))
                return false;
            break;
        }
        case kImagePlane:
            for (int32_t c = 0; c < m_nComponents; ++c) {
                // Planes follow one another in a single stream: for a 100 x 50 image, plane 2
                // starts 10000 bytes after m_nOffset.
                const int64_t nPlane = static_cast<int64_t>(c) * m_nWidth * m_nHeight;
                if (!WriteSamples(*m_pStreams[0], m_nOffset + nPlane + nPixel, band.m_pPlanes[c] + nRowStart, nWidth))
                    return false;
            }
            break;
        case kImageSeparate:
            for (int32_t c = 0; c < m_nComponents; ++c) {
                if (c >= m_nStreams || m_pStreams[static_cast<size_t>(c)] == nullptr)
                    return JpegFail(kJpegErrStream);
                if (!WriteSamples(*m_pStreams[static_cast<size_t>(c)], m_nOffset + nPixel,
                                  band.m_pPlanes[c] + nRowStart, nWidth))
                    return false;
            }
            break;
        default: return JpegFail(kJpegErrImageFormat);
        }
    }
    return true;
}

// Writes one full image row, nY, from row nBufferRow of the band. The whole m_nWidth is read from
// each plane, so the band must be at least that wide.
bool CJpegImage::WriteRow(const CBandBuffer& band, int32_t nBufferRow, int32_t nY)
{
    if (m_nComponents < 1 || m_nComponents > band.m_nPlanes || m_nWidth > band.m_nWidth)
        return JpegFail(kJpegErrImageFormat);
    const size_t nRowStart = static_cast<size_t>(nBufferRow) * static_cast<size_t>(band.m_nWidth);
    const int64_t nPixelRow = static_cast<int64_t>(nY) * m_nWidth;
    // In the planar layouts a component's samples are already contiguous, so each plane row goes
    // out in one call with no interleaving.
    if (m_nKind != kImagePixel) {
        for (int32_t c = 0; c < m_nComponents; ++c) {
            CodecStream* pStream = m_nKind == kImageSeparate
                ? m_pStreams[static_cast<size_t>(std::min(c, kMaxComponents - 1))]
                : m_pStreams[0];
            if (pStream == nullptr)
                return JpegFail(kJpegErrStream);
            const int64_t nPlane = m_nKind == kImagePlane ? static_cast<int64_t>(c) * m_nWidth * m_nHeight : 0;
            if (!WriteSamples(*pStream, m_nOffset + nPlane + nPixelRow, band.m_pPlanes[c] + nRowStart, m_nWidth))
                return false;
        }
        return true;
    }
    // Components side by side, in pieces of at most 512 pixels.
    constexpr int32_t kPiece = 512;
    uint8_t piece[kPiece * kMaxComponents];
    const int32_t nComps = m_nComponents;
    // A width of 1300 gives pieces of 512, 512 and 276 pixels, which bounds the stack buffer
    // whatever the image width.
    for (int32_t x0 = 0; x0 < m_nWidth; x0 += kPiece) {
        const int32_t n = std::min(kPiece, m_nWidth - x0);
        for (int32_t c = 0; c < nComps; ++c) {
            const uint8_t* pPlane = band.m_pPlanes[c] + nRowStart + x0;
            for (int32_t x = 0; x < n; ++x)
                piece[x * nComps + c] = pPlane[x];
        }
        if (!WriteSamples(*m_pStreams[0], m_nOffset + (nPixelRow + x0) * nComps, piece, n * nComps))
            return false;
    }
    return true;
}

// Gives the address of pixel (nX, nY) for writing without WriteSamples, or nullptr when the layout
// is not interleaved, the stream is not plain memory or the rectangle does not fit.
uint8_t* CJpegImage::DirectPixels(int32_t nX, int32_t nY, int32_t nColumns, int32_t nRows) const
{
    CodecStream* pStream = m_pStreams[0];
    if (m_nKind != kImagePixel || pStream == nullptr || pStream->m_nKind != StreamKind::Memory || nColumns <= 0 ||
        nRows <= 0 || nX < 0 || nY < 0 || nX + nColumns > m_nWidth)
        return nullptr;
    const int64_t nFirst = m_nOffset + (static_cast<int64_t>(nY) * m_nWidth + nX) * m_nComponents;
    // The exclusive end lies after the last pixel of the last row, not after the full row. With
    // width 100, three components, offset 0, and 20 columns by 4 rows at (10, 2), the range is 630
    // to 1590.
    const int64_t nEnd = m_nOffset + (static_cast<int64_t>(nY + nRows - 1) * m_nWidth + nX + nColumns) * m_nComponents;
    if (nFirst < 0 || nEnd > pStream->m_nMemLength)
        return nullptr;
    return pStream->m_pMemStart + nFirst;
}

// Loads the window that covers nRows full rows from nFirstRow. It has to precede the writes to
// those rows, because WriteSamples measures offsets from the window's start. Other streams and
// layouts need no preparation and succeed at once.
bool CJpegImage::BeginBand(int32_t nFirstRow, int32_t nRows)
{
    if (m_pStreams[0] == nullptr || m_pStreams[0]->m_nKind != StreamKind::Window || m_nKind != kImagePixel)
        return true;
    auto* pWindow = static_cast<CWindowStream*>(m_pStreams[0]);
    const int64_t nOffset = m_nOffset + static_cast<int64_t>(nFirstRow) * m_nWidth * m_nComponents;
    const int64_t nLength = static_cast<int64_t>(nRows) * m_nWidth * m_nComponents;
    if (nOffset > INT32_MAX || nLength > INT32_MAX ||
        !pWindow->LoadWindow(static_cast<int32_t>(nOffset), static_cast<int32_t>(nLength)))
        return JpegFail(kJpegErrStream);
    return true;
}

// Stops at the first stream that fails, leaving later ones unflushed; unset streams are skipped.
bool CJpegImage::Flush()
{
    for (int32_t i = 0; i < m_nStreams && i < kMaxComponents; ++i)
        if (m_pStreams[static_cast<size_t>(i)] != nullptr && m_pStreams[static_cast<size_t>(i)]->StreamFlush() != 0)
            return false;
    return true;
}

}  // namespace kv::jpeg
