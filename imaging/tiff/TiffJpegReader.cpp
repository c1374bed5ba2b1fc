// JPEG pages (compressions 6 and 7).  Each strip is a JPEG stream of its own, usually an
// abbreviated one whose tables stand once in the page's JPEGTables tag; a page whose first
// strip holds the whole image is read as one stream.  Strips are decoded in order by one JPEG
// image object per page: the page's tables are read and prepared once, and each strip's data
// is read into one buffer that the next strip reuses (a file already in memory is read in
// place).  Decoded rows go straight into the caller's buffer when its rows are the strip's.
#include "imaging/ImageException.h"
#include "imaging/jpeg/JpegImageFile.h"
#include "imaging/tiff/TiffImageFile.h"
#include "imaging/tiff/TiffTags.h"

#include <algorithm>
#include <cstring>

namespace kv::imaging {

namespace {

constexpr int32_t kTagJpegTablesNumber = 347;
constexpr uint16_t kTiffUndefinedType = 7;

// The strip's bytes outlive the JPEG object that reads them.
struct CStripData {
    CMemoryFile file;
    std::vector<uint8_t> buffer;  // the strip's bytes when the page's file is not in memory
};

class CTiffJpegStrip final : private CStripData, public CJpegImageFile {
public:
    CTiffJpegStrip() : CJpegImageFile(kDpi72, kDpi72)
    {
        CJpegImageFile::SetOption(1);
        SetKeepTables(true);
    }
    // Bands of the strip are read again when a region starts inside one already decoded,
    // so the band cache always stays on.
    void SetOption(int32_t nValue) override { CJpegImageFile::SetOption(nValue == 0 ? 1 : nValue); }
    // Points the strip data at strip nStrip (from 0) of the page's file.
    void LoadStrip(CUnifiedFile& page, int64_t nOffset, int64_t nCount, int32_t nStrip)
    {
        m_nStrip = -1;
        if (uint8_t* pPage = page.DataPointer()) {
            const int64_t nLength = page.Length();
            // A strip cut short by the end of the file ends where the file does.
            const int64_t nAvailable = nOffset < nLength ? std::min(nCount, nLength - nOffset) : 0;
            file.Attach(nAvailable > 0 ? pPage + nOffset : nullptr, static_cast<size_t>(nAvailable));
        } else {
            buffer.resize(static_cast<size_t>(nCount));
            CFileStateGuard guard(page, false);
            page.Seek(nOffset, SeekOrigin::Begin);
            const size_t nGot = page.Read(buffer.data(), buffer.size());
            file.Attach(nGot > 0 ? buffer.data() : nullptr, nGot);
        }
        m_nStrip = nStrip;
    }
    CMemoryFile& Data() { return file; }
    int32_t Strip() const { return m_nStrip; }
    // The page's JPEGTables bytes have been read (they may be empty).
    bool m_bTablesRead = false;

private:
    int32_t m_nStrip = -1;
};

uint32_t Unpack(const uint8_t* p, int nBytes, ByteOrder eOrder)
{
    uint32_t n = 0;
    for (int i = 0; i < nBytes; ++i) {
        const int nShift = eOrder == ByteOrder::Big ? 8 * (nBytes - 1 - i) : 8 * i;
        n |= static_cast<uint32_t>(p[i]) << nShift;
    }
    return n;
}

// The JPEGTables tag's bytes, read straight from the page's directory entry (its type,
// UNDEFINED, is not one the directory keeps); empty when the page has none.
std::vector<uint8_t> ReadJpegTables(CUnifiedFile& file, const CTiffDirectory& dir)
{
    const ByteOrder eOrder = dir.FileByteOrder();
    const int64_t nFileSize = file.Length();
    uint8_t count[2];
    file.Seek(dir.Offset(), SeekOrigin::Begin);
    if (file.Read(count, 2) != 2)
        return {};
    const uint32_t nEntries = Unpack(count, 2, eOrder);
    for (uint32_t i = 0; i < nEntries; ++i) {
        uint8_t entry[12];
        if (file.Read(entry, 12) != 12)
            return {};
        if (Unpack(entry, 2, eOrder) != kTagJpegTablesNumber)
            continue;
        const uint32_t nType = Unpack(entry + 2, 2, eOrder);
        const uint32_t nCount = Unpack(entry + 4, 4, eOrder);
        if ((nType != kTiffUndefinedType && nType != kTiffByte) || nCount < 4 || nCount > 65536)
            return {};
        std::vector<uint8_t> tables(nCount);
        if (nCount <= 4) {
            std::memcpy(tables.data(), entry + 8, nCount);
            return tables;
        }
        const uint32_t nOffset = Unpack(entry + 8, 4, eOrder);
        if (int64_t{nOffset} + nCount > nFileSize)
            return {};
        file.Seek(nOffset, SeekOrigin::Begin);
        if (file.Read(tables.data(), nCount) != nCount)
            return {};
        return tables;
    }
    return {};
}

}  // namespace

void CTiffImageFile::ReadJpegRegion(CImageBuffer& buffer)
try {
    const ClipResult clip = PrepareRegion(buffer);
    if (clip.nWidth <= 0 || clip.nHeight <= 0)
        return;
    if (m_format.nPixelType != Gray8 && m_format.nPixelType != Rgb24)
        throw CImageException(kImageErrUnsupportedLayout);
    const int32_t nImageHeight = m_bounds.nBottom;
    const int32_t nPixelBytes = m_format.nSamplesPerPixel;
    int32_t nStripRows = std::max(1, RowsPerStrip());
    // One stream for the whole page: a single strip, or a first strip as tall as the page.
    auto isWholePage = [&](CTiffJpegStrip* p) {
        ImageBounds b;
        p->GetBounds(b);
        return p->Strip() == 0 && b.nBottom >= nImageHeight;
    };
    if (StripCount() <= 1)
        nStripRows = nImageHeight;
    else if (auto* pCurrent = dynamic_cast<CTiffJpegStrip*>(m_pJpeg.get());
             pCurrent != nullptr && isWholePage(pCurrent))
        nStripRows = nImageHeight;

    for (int32_t y = clip.nY0; y < clip.nY0 + clip.nHeight;) {
        const int32_t nStrip = y / nStripRows;
        auto* pStrip = dynamic_cast<CTiffJpegStrip*>(m_pJpeg.get());
        const int32_t nFirstRow = nStrip * nStripRows;
        if (pStrip == nullptr || pStrip->Strip() != nStrip || !pStrip->CanRead(y - nFirstRow)) {
            if (pStrip == nullptr) {
                m_pJpeg = std::make_unique<CTiffJpegStrip>();
                pStrip = static_cast<CTiffJpegStrip*>(m_pJpeg.get());
                // RGB pages hold RGB samples; YCbCr pages are converted.
                pStrip->SetRgbData(m_layout.nPhotometric == 2);
                pStrip->SetYccData(m_layout.nPhotometric == 6);
                pStrip->SetOption(m_nOption);
            }
            if (!pStrip->m_bTablesRead) {
                CFileStateGuard guard(*m_pFile);
                pStrip->SetSharedTables(ReadJpegTables(*m_pFile, *m_pDirectory));
                pStrip->m_bTablesRead = true;
            }
            const int64_t nOffset = StripOffset(nStrip + 1);
            const int64_t nCount = StripByteCount(nStrip + 1);
            if (m_pFile == nullptr || nOffset < 0 || nCount < 0 || nCount > static_cast<int64_t>(kMaxBlockBytes))
                throw CImageException(kImageErrStructure);
            pStrip->LoadStrip(*m_pFile, nOffset, nCount, nStrip);
            try {
                pStrip->ReadHeader(pStrip->Data());
            } catch (...) {
                m_pJpeg.reset();
                throw;
            }
            ImageFormat format;
            ImageBounds jpegBounds;
            pStrip->GetFormat(format);
            pStrip->GetBounds(jpegBounds);
            // A strip's stream may not be larger than the page it belongs to (as libtiff also
            // refuses): decoding would only spend time on samples nobody reads.
            if (format.nSamplesPerPixel != nPixelBytes || jpegBounds.nRight > m_bounds.nRight ||
                jpegBounds.nBottom > nImageHeight) {
                m_pJpeg.reset();
                throw CImageException(kImageErrJpegLayout);
            }
        }
        ImageBounds stripBounds;
        pStrip->GetBounds(stripBounds);
        if (isWholePage(pStrip))
            nStripRows = nImageHeight;
        const int32_t nEnd = std::min({clip.nY0 + clip.nHeight, nFirstRow + nStripRows, nImageHeight});
        const int32_t nLocalTop = y - nFirstRow;
        const int32_t nLocalBottom = nEnd - nFirstRow;
        CImageBuffer part(
            {stripBounds.nRight, stripBounds.nBottom, clip.nX0, nLocalTop, clip.nX0 + clip.nWidth, nLocalBottom});
        const size_t nBytes = static_cast<size_t>(clip.nWidth) * static_cast<size_t>(nPixelBytes);
        // When the caller's rows are exactly the strip's rows side by side, the strip is read
        // straight into them; otherwise into a buffer of its own and copied.
        const size_t nFirstDest = static_cast<size_t>(clip.nDestY + (y - clip.nY0)) * nBytes;
        const size_t nPartBytes = static_cast<size_t>(nLocalBottom - nLocalTop) * nBytes + 1;
        const bool bDirect = clip.nDestX == 0 && static_cast<size_t>(buffer.GetFormat().nRowBytes) == nBytes &&
            buffer.PixelBytes() >= nFirstDest + nPartBytes;
        if (bDirect) {
            ImageFormat partFormat = buffer.GetFormat();
            part.AdoptPixels(partFormat, buffer.Pixels() + nFirstDest, buffer.PixelBytes() - nFirstDest);
        }
        pStrip->ReadRegion(part);
        // Entropy data that ended early leaves the strip's remaining rows grey, not the page's.
        if (const kv::jpeg::CJpegCodec* pCodec = pStrip->Codec(); pCodec != nullptr && pCodec->m_bDataUsedUp)
            m_bUndecodedStrip = true;
        if (!bDirect) {
            for (int32_t r = nLocalTop; r < nLocalBottom; ++r) {
                uint8_t* pDest = buffer.Row(clip.nDestY + (nFirstRow + r - clip.nY0)) +
                    static_cast<size_t>(clip.nDestX) * static_cast<size_t>(nPixelBytes);
                std::memcpy(pDest, part.Row(r - nLocalTop), nBytes);
            }
        }
        y = nEnd;
    }
} catch (const CImageException&) {
    // Whoever passes over the strip must be able to tell that the page lost rows.
    m_bUndecodedStrip = true;
    throw;
}

}  // namespace kv::imaging
