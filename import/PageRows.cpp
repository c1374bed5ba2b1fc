// Producing the rows of the current page: bands of up to 8 rows read through the TIFF image,
// converted to the delivered form, and the memory transfer's row blocks.
#include "imaging/ImageException.h"
#include "imaging/PixelType.h"
#include "imaging/jpeg/YccTables.h"
#include "import/PageGeometry.h"
#include "import/PageSource.h"
#include "log/DebugLog.h"

#include <algorithm>
#include <cstring>

using kv::imaging::Bilevel;
using kv::imaging::CImageBuffer;
using kv::imaging::CImageException;
using kv::imaging::ColorTable;
using kv::imaging::Gray4;
using kv::imaging::Gray8;
using kv::imaging::ImageBounds;
using kv::imaging::ImageFormat;
using kv::imaging::ImageRegion;
using kv::imaging::Palette4;
using kv::imaging::Palette8;
using kv::imaging::Rgb24;
using kv::imaging::RgbEntry;
using kv::imaging::RowBytesOf;

namespace {

// Rows read at a time for the row-by-row producers.
constexpr int kBandRows = 8;

// The region spans the full page width; its bottom is exclusive, so 8 rows from row 16 run from 16
// to 24.
ImageRegion RowsRegion(int nWidth, int nHeight, int nTop, int nRows)
{
    return ImageRegion{nWidth, nHeight, 0, nTop, nWidth, nTop + nRows};
}

// Palette pages are expanded to colour by ConvertRow, so the receiver needs no colour table.
int32_t DeliveredTypeOf(int32_t nModelType)
{
    return nModelType == Palette4 || nModelType == Palette8 ? Rgb24 : nModelType;
}

int BitmapBitsOf(int32_t nDeliveredType)
{
    switch (nDeliveredType) {
    case Bilevel: return 1;
    case Gray4: return 4;
    case Gray8: return 8;
    case Rgb24: return 24;
    // A depth of 0 also makes the stride 0, and the bitmap builders then write a header without
    // pixels.
    default: return 0;  // 16- and 32-bit types are not drawn into bitmaps
    }
}

int ColorEntriesOf(int32_t nDeliveredType)
{
    switch (nDeliveredType) {
    case Bilevel: return 2;
    case Gray4: return 16;
    case Gray8: return 256;
    default: return 0;
    }
}

// Rows nTop .. nTop + nRows - 1 of the page read straight into pDest, which holds their bytes
// and one more.  Answers false when they are JPEG rows that could not be decoded: as in
// BandRow, such a strip is passed over and its rows come out blank.
bool ReadRowsInPlace(CPageTiffFile& page, const CPageSource::PageGeometry& g, int nTop, int nRows, uint8_t* pDest)
{
    const size_t nBytes = static_cast<size_t>(nRows) * static_cast<size_t>(g.nRowBytes);
    CImageBuffer rows(RowsRegion(g.nWidth, g.nHeight, nTop, nRows));
    ImageFormat format;
    page.GetFormat(format);
    format.nRowBytes = g.nRowBytes;
    rows.AdoptPixels(format, pDest, nBytes + 1);
    try {
        page.ReadRegion(rows);
    } catch (const CImageException& e) {
        if (!g.bJpeg)
            throw;
        DebugLogError("%s JPEG rows %d-%d not decoded (%d).", "CPageSource::ReadJpegRows()", nTop, nTop + nRows - 1,
                      e.Code());
        std::memset(pDest, 0, nBytes);
        return false;
    }
    return true;
}

}  // namespace

CPageSource::PageGeometry PageGeometryOf(const CPageTiffFile& page)
{
    CPageSource::PageGeometry g;
    ImageBounds bounds;
    page.GetBounds(bounds);
    ImageFormat format;
    page.GetFormat(format);
    g.nWidth = bounds.nRight - bounds.nLeft;
    g.nHeight = bounds.nBottom - bounds.nTop;
    g.nModelType = format.nPixelType;
    g.nDeliveredType = DeliveredTypeOf(format.nPixelType);
    g.nRowBytes = static_cast<int>(RowBytesOf(g.nWidth, g.nDeliveredType));
    g.nBitmapBits = BitmapBitsOf(g.nDeliveredType);
    g.nStride = static_cast<int>(((int64_t{g.nWidth} * g.nBitmapBits + 31) / 32) * 4);
    g.nColors = ColorEntriesOf(g.nDeliveredType);
    g.bJpeg = page.IsJpeg();
    if (format.nPixelType == Palette4 || format.nPixelType == Palette8)
        g.pPalette = format.pColorTable;
    return g;
}

void CPageSource::ConvertRow(const uint8_t* pSource, uint8_t* pDest, bool bBitmap) const
{
    const PageGeometry& g = Geometry();
    const int nRed = bBitmap ? 2 : 0;
    const int nBlue = bBitmap ? 0 : 2;
    if (g.nModelType == Rgb24 && bBitmap) {
        kv::jpeg::RgbToBgrRow(pSource, pDest, g.nWidth);
    } else if (g.nModelType == Palette8 || g.nModelType == Palette4) {
        const ColorTable* pTable = g.pPalette.get();
        const int nEntries = pTable != nullptr ? pTable->Count() : 0;
        for (int x = 0; x < g.nWidth; ++x, pDest += 3) {
            const int nIndex = g.nModelType == Palette8 ? pSource[x] : (pSource[x / 2] >> ((x % 2) ? 0 : 4)) & 0x0F;
            // An index past the table is drawn black.
            RgbEntry entry{0, 0, 0};
            if (nIndex < nEntries)
                entry = pTable->Entry(static_cast<size_t>(nIndex));
            pDest[nRed] = entry.nRed;
            pDest[1] = entry.nGreen;
            pDest[nBlue] = entry.nBlue;
        }
    } else {
        std::memcpy(pDest, pSource, static_cast<size_t>(RowBytesOf(g.nWidth, g.nModelType)));
    }
}

const uint8_t* CPageSource::BandRow(int nRow, bool bUpward)
{
    const PageGeometry& g = Geometry();
    if (m_pBand == nullptr || nRow < m_nBandTop || nRow >= m_nBandTop + m_nBandRows) {
        // A band starts at the row asked for, or ends there when the rows go upwards.
        const int nTop = bUpward ? std::max(0, nRow - (kBandRows - 1)) : nRow;
        const int nRows = std::min(kBandRows, g.nHeight - nTop);
        const ImageRegion region = RowsRegion(g.nWidth, g.nHeight, nTop, nRows);
        if (m_pBand == nullptr)
            m_pBand = std::make_unique<CImageBuffer>(region);
        else
            m_pBand->SetRegion(region);
        m_nBandTop = nTop;
        m_nBandRows = nRows;
        try {
            m_pPage->ReadRegion(*m_pBand);
        } catch (const CImageException& e) {
            // A JPEG strip that fails to decode is passed over: its rows come out blank.
            if (!g.bJpeg)
                throw;
            m_bRowsLost = true;
            DebugLogError("%s JPEG rows %d-%d not decoded (%d).", "CPageSource::ReadJpegRows()", nTop, nTop + nRows - 1,
                          e.Code());
            std::memset(m_pBand->Pixels(), 0, m_pBand->PixelBytes());
        }
    }
    return m_pBand->Row(nRow - m_nBandTop);
}

// Keeps one whole strip decoded, because JPEG data decode from the top while the bitmap file asks
// for rows from the bottom; the rows of a strip then cost one read.
const uint8_t* CPageSource::StripRow(int nRow)
{
    const PageGeometry& g = Geometry();
    // A page of at most one strip counts as a single strip of full height; otherwise max keeps the
    // division below from meeting 0.
    int nStripRows = m_pPage->StripCount() <= 1 ? g.nHeight : std::max(1, m_pPage->RowsPerStrip());
    // Strips count from 1, which leaves 0 in m_nCachedStrip to mean none. With 16 rows per strip,
    // row 37 lies in strip 3, which starts at row 32, so it is row 5 of the buffer.
    const int nStrip = nRow / nStripRows + 1;
    const int nFirst = (nStrip - 1) * nStripRows;
    if (m_pStripBuffer == nullptr || nStrip != m_nCachedStrip) {
        const int nRows = std::min(nStripRows, g.nHeight - nFirst);
        m_pStripBuffer = std::make_unique<CImageBuffer>(RowsRegion(g.nWidth, g.nHeight, nFirst, nRows));
        m_nCachedStrip = nStrip;
        try {
            m_pPage->ReadRegion(*m_pStripBuffer);
        } catch (const CImageException& e) {
            m_bRowsLost = true;
            DebugLogError("%s JPEG strip %d not decoded (%d).", "CPageSource::ReadJpegRows()", nStrip, e.Code());
            std::memset(m_pStripBuffer->Pixels(), 0, m_pStripBuffer->PixelBytes());
        }
    }
    return m_pStripBuffer->Row(nRow - nFirst);
}

BOOL CPageSource::CopyRows(void* pBuffer, DWORD& nLength)
{
    if (m_pPage == nullptr)
        return TRUE;
    const PageGeometry& g = Geometry();
    if (g.nRowBytes <= 0) {
        nLength = 0;
        return FALSE;
    }
    const int nFit = static_cast<int>(nLength / static_cast<DWORD>(g.nRowBytes));
    auto* pDest = static_cast<uint8_t*>(pBuffer);
    DWORD nWritten = 0;
    bool bComplete = m_nRowsDelivered >= g.nHeight;
    // Rows delivered as they are stored are read straight into the block, a band at a time,
    // unless the band buffer already holds them.  The reader may touch one byte past a
    // region's rows, so a band read in place must leave a byte of the block after it.
    const bool bInPlace = g.nModelType == g.nDeliveredType;
    int nInBlock = 0;  // rows of the block already read in place and not yet counted
    for (int i = 0; i < nFit && !bComplete; ++i) {
        const bool bInBand =
            m_pBand != nullptr && m_nRowsDelivered >= m_nBandTop && m_nRowsDelivered < m_nBandTop + m_nBandRows;
        if (nInBlock == 0 && bInPlace && !bInBand) {
            const int nRoom = static_cast<int>((nLength - nWritten - 1) / static_cast<DWORD>(g.nRowBytes));
            nInBlock = std::min({kBandRows, g.nHeight - m_nRowsDelivered, nRoom});
            if (nInBlock > 0 && !ReadRowsInPlace(*m_pPage, g, m_nRowsDelivered, nInBlock, pDest + nWritten))
                m_bRowsLost = true;
        }
        if (nInBlock > 0)
            --nInBlock;
        else
            ConvertRow(BandRow(m_nRowsDelivered, false), pDest + nWritten, false);
        nWritten += static_cast<DWORD>(g.nRowBytes);
        ++m_nRowsDelivered;
        if (m_nRowsDelivered >= g.nHeight) {
            bComplete = true;
            break;
        }
        if (ReportRow(m_nRowsDelivered))
            break;
    }
    nLength = nWritten;
    return bComplete ? FALSE : TRUE;
}
