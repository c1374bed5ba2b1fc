// LZW, PackBits and Deflate pages.  The reader keeps one strip at a time: its compressed bytes
// and as much of its decoded rows as reading has needed so far.  Bands read top to bottom
// decode each strip once, bands read upwards inside a strip decode nothing twice, and a strip
// whose data end early delivers the rows (and the part of a row) that it holds.
#include "imaging/ImageException.h"
#include "imaging/tiff/TiffImageFile.h"
#include "imaging/tiff/TiffRowCopy.h"
#include "imaging/tiff/TiffTags.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace kv::imaging {
namespace {

constexpr int32_t kPredictorNone = 1;
constexpr int32_t kPredictorHorizontal = 2;
constexpr int32_t kWhiteIsZeroPhotometric = 0;

bool FitsBlock(int64_t nBytes)
{
    return nBytes >= 0 && nBytes <= static_cast<int64_t>(kMaxBlockBytes);
}

}  // namespace

void CTiffImageFile::CheckCodedPage(CUnifiedFile& file)
{
    const CTiffDirectory& dir = *m_pDirectory;
    // PackBits has no predictor; for LZW and Deflate only horizontal differencing of 8-bit
    // samples is read (floating-point prediction and wider samples are refused).
    int32_t nPredictor = dir.FindTag(kTagPredictor) != nullptr ? dir.TagInt(kTagPredictor, 1) : kPredictorNone;
    if (m_nCompression == kCompressionPackBits) {
        nPredictor = kPredictorNone;
    }
    if (nPredictor != kPredictorNone && (nPredictor != kPredictorHorizontal || m_layout.nBitsPerSample != 8)) {
        throw CImageException(kImageErrCompression);
    }
    m_layout.nPredictor = nPredictor;
    if (!FitsBlock(m_layout.nLargestStrip) ||
        !FitsBlock(int64_t{m_layout.nRowsPerStrip} * m_layout.nFileRowBytes + 1)) {
        throw CImageException(kImageErrStructure);
    }
    // LZW in the old bit order is told by its first two bytes.
    if (m_nCompression == kCompressionLzw && m_stripCounts[0] >= 2) {
        uint8_t head[2] = {0, 0};
        file.Seek(m_stripOffsets[0], SeekOrigin::Begin);
        if (file.Read(head, 2) == 2) {
            if (m_layout.nFillOrder == 2) {
                ReverseBitsInPlace(head, 2);
            }
            if (IsOldStyleLzw(head, 2)) {
                throw CImageException(kImageErrCompression);
            }
        }
    }
}

void CTiffImageFile::StartCodedStrip(int32_t nStrip)
{
    m_bStripDecoding = false;
    m_nCachedStrip = -1;
    m_nDecodedBytes = 0;
    m_nPredictedBytes = 0;
    const auto nLargest = static_cast<size_t>(std::max<int64_t>(m_layout.nLargestStrip, 1));
    if (m_compressedStrip.Size() < nLargest) {
        m_compressedStrip = CLibraryBlock::Require(nLargest, false);
    }
    CUnifiedFile& file = *m_pFile;
    file.Seek(m_stripOffsets[static_cast<size_t>(nStrip)], SeekOrigin::Begin);
    const size_t nGot =
        file.Read(m_compressedStrip.Data(), static_cast<size_t>(m_stripCounts[static_cast<size_t>(nStrip)]));
    // As libtiff does, FillOrder 2 reverses the bits of the coded bytes, not of the rows.
    if (m_layout.nFillOrder == 2) {
        ReverseBitsInPlace(m_compressedStrip.Data(), nGot);
    }
    m_nCachedStrip = nStrip;
    // A later strip in the old LZW bit order holds nothing this page can use.
    if (m_nCompression == kCompressionLzw && IsOldStyleLzw(m_compressedStrip.Data(), nGot)) {
        return;
    }
    if (m_pStripDecoder == nullptr) {
        m_pStripDecoder = MakeStripDecoder(m_nCompression, m_compressedStrip.Data(), nGot);
    } else {
        m_pStripDecoder->Restart(m_compressedStrip.Data(), nGot);
    }
    m_bStripDecoding = true;
}

void CTiffImageFile::DecodeCodedStrip(int64_t nBytes)
{
    if (!m_bStripDecoding || nBytes <= m_nDecodedBytes) {
        return;
    }
    const int64_t nStride = m_layout.nFileRowBytes;
    const int64_t nStripRows =
        std::min<int64_t>(m_layout.nRowsPerStrip, m_bounds.nBottom - int64_t{m_nCachedStrip} * m_layout.nRowsPerStrip);
    const int64_t nStripBytes = nStripRows * nStride;
    nBytes = std::min(nBytes, nStripBytes);
    // The decoded rows grow with what the strip's data really give, never to a size a
    // small hostile strip merely announces.
    if (static_cast<int64_t>(m_decodedStrip.Size()) < nBytes) {
        const int64_t nGrown = std::min(nStripBytes, std::max(nBytes, 2 * static_cast<int64_t>(m_decodedStrip.Size())));
        if (!m_decodedStrip.Resize(static_cast<size_t>(nGrown) + 1)) {
            throw std::bad_alloc();
        }
    }
    const auto nAsk = static_cast<size_t>(nBytes - m_nDecodedBytes);
    const size_t nGot = m_pStripDecoder->Decode(m_decodedStrip.Data() + m_nDecodedBytes, nAsk);
    m_nDecodedBytes += static_cast<int64_t>(nGot);
    if (m_layout.nPredictor == kPredictorHorizontal) {
        UndoHorizontalDifferencing(m_decodedStrip.Data(), static_cast<size_t>(nStride),
                                   static_cast<size_t>(m_layout.nSamplesPerPixel),
                                   static_cast<size_t>(m_nPredictedBytes), static_cast<size_t>(m_nDecodedBytes));
        m_nPredictedBytes = m_nDecodedBytes;
    }
    // Data that end early end the strip; data beyond the strip's rows are not its rows.
    if (nGot < nAsk || m_nDecodedBytes >= nStripBytes) {
        m_bStripDecoding = false;
    }
}

void CTiffImageFile::ReadCoded(CImageBuffer& buffer)
{
    const ClipResult clip = PrepareRegion(buffer);
    if (clip.nWidth > 0 && clip.nHeight > 0) {
        CFileStateGuard guard(*m_pFile, false);
        const int64_t nRowsPerStrip = m_layout.nRowsPerStrip;
        const int64_t nStride = m_layout.nFileRowBytes;
        const int64_t nPixelBits = int64_t{m_layout.nSamplesPerPixel} * m_layout.nBitsPerSample;
        const int64_t nSkip = SkipBytes(clip.nX0);
        const auto nSpan = static_cast<int64_t>(FileRowSpan(clip.nX0, clip.nWidth));
        const int64_t nEnd = int64_t{clip.nY0} + clip.nHeight;
        int64_t nRow = clip.nY0;
        while (nRow < nEnd) {
            const int64_t nStrip = nRow / nRowsPerStrip;
            const int64_t nFirst = nRow % nRowsPerStrip;
            const int64_t nStop = std::min(nRowsPerStrip, nEnd - nStrip * nRowsPerStrip);
            if (nStrip != m_nCachedStrip) {
                StartCodedStrip(static_cast<int32_t>(nStrip));
            }
            DecodeCodedStrip(nStop * nStride);
            for (int64_t r = nFirst; r < nStop; ++r) {
                const int64_t nAvailable = m_nDecodedBytes - r * nStride - nSkip;
                if (nAvailable <= 0) {
                    break;
                }
                // Only the pixels the strip delivered are copied; the rest keep their contents.
                int32_t nPixels = clip.nWidth;
                if (nAvailable < nSpan) {
                    const int64_t nBitsGot = nAvailable * 8 - (clip.nX0 * nPixelBits % 8);
                    nPixels = static_cast<int32_t>(std::max<int64_t>(nBitsGot, 0) / nPixelBits);
                }
                uint8_t* pDest = buffer.Row(static_cast<int32_t>(clip.nDestY + nStrip * nRowsPerStrip + r - clip.nY0));
                CopyFileRow(pDest, clip.nDestX, m_decodedStrip.Data() + r * nStride + nSkip, clip.nX0, nPixels);
            }
            nRow = nStrip * nRowsPerStrip + nStop;
        }
    }
    if (m_layout.nPhotometric == kWhiteIsZeroPhotometric) {
        buffer.Invert();
    }
}

}  // namespace kv::imaging
