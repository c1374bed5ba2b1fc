// The whole page as a device-independent bitmap: in a global block for the native transfer,
// or as a bitmap file for the file transfer.
#include "imaging/ImageException.h"
#include "import/PageGeometry.h"
#include "import/PageSource.h"
#include "platform/GlobalMemory.h"

#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <limits>
#include <vector>

using kv::imaging::Resolution;

namespace {

constexpr size_t kInfoHeaderBytes = 40;
constexpr size_t kFileHeaderBytes = 14;
// dots per inch (16.16) to pixels per metre: / 65536 / 0.0254.
constexpr double kFixedDpiToPixelsPerMetre = 0.0006007397268700788;
// A bitmap larger than this is not built (its size fields are 32 bits).
constexpr uint64_t kMaxBitmapBytes = 0x7FFFFFFF;

void Put16(uint8_t* p, uint32_t n)
{
    p[0] = static_cast<uint8_t>(n);
    p[1] = static_cast<uint8_t>(n >> 8);
}

void Put32(uint8_t* p, uint32_t n)
{
    Put16(p, n & 0xFFFF);
    Put16(p + 2, n >> 16);
}

int32_t PixelsPerMetre(int32_t nFixedDpi)
{
    return static_cast<int32_t>(nFixedDpi * kFixedDpiToPixelsPerMetre);
}

uint64_t ImageBytes(const CPageSource::PageGeometry& g)
{
    return uint64_t(g.nHeight) * uint64_t(g.nStride);
}

// BITMAPINFOHEADER followed by the colour table (blue, green, red, 0).
void WriteInfoHeader(uint8_t* p, const CPageSource::PageGeometry& g, const Resolution& resolution)
{
    Put32(p + 0, kInfoHeaderBytes);
    Put32(p + 4, static_cast<uint32_t>(g.nWidth));
    Put32(p + 8, static_cast<uint32_t>(g.nHeight));
    Put16(p + 12, 1);
    Put16(p + 14, static_cast<uint32_t>(g.nBitmapBits));
    Put32(p + 16, 0);  // BI_RGB
    Put32(p + 20, static_cast<uint32_t>(ImageBytes(g)));
    Put32(p + 24, static_cast<uint32_t>(PixelsPerMetre(resolution.nX)));
    Put32(p + 28, static_cast<uint32_t>(PixelsPerMetre(resolution.nY)));
    Put32(p + 32, static_cast<uint32_t>(g.nColors));
    Put32(p + 36, static_cast<uint32_t>(g.nColors));
    uint8_t* pTable = p + kInfoHeaderBytes;
    for (int i = 0; i < g.nColors; ++i) {
        // Black and white; 16 greys of 16 steps; 256 greys.
        const int nGrey = g.nColors == 2 ? (i == 0 ? 0 : 255) : (g.nColors == 16 ? 16 * i : i);
        pTable[4 * i + 0] = static_cast<uint8_t>(nGrey);
        pTable[4 * i + 1] = static_cast<uint8_t>(nGrey);
        pTable[4 * i + 2] = static_cast<uint8_t>(nGrey);
        pTable[4 * i + 3] = 0;
    }
}

bool WriteAll(int fd, const uint8_t* p, size_t n)
{
    while (n > 0) {
        const ssize_t nDone = ::write(fd, p, n);
        if (nDone < 0 && errno == EINTR)
            continue;
        if (nDone <= 0)
            return false;
        p += nDone;
        n -= static_cast<size_t>(nDone);
    }
    return true;
}

}  // namespace

HGLOBAL CPageSource::BuildNativeImage()
{
    if (m_pPage == nullptr)
        return nullptr;
    const PageGeometry& g = Geometry();
    const uint64_t nHeaderBytes = kInfoHeaderBytes + 4 * uint64_t(g.nColors);
    const uint64_t nTotal = nHeaderBytes + ImageBytes(g);
    if (nTotal > kMaxBitmapBytes)
        return nullptr;
    HGLOBAL hDib = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, static_cast<SIZE_T>(nTotal));
    if (hDib == nullptr)
        return nullptr;
    auto* pBlock = static_cast<uint8_t*>(GlobalLock(hDib));
    Resolution resolution;
    m_pPage->GetResolution(resolution);
    WriteInfoHeader(pBlock, g, resolution);
    uint8_t* pPixels = pBlock + nHeaderBytes;
    if (g.nBitmapBits > 0) {
        // Rows from the top of the page into bitmap rows from the bottom; a cancel leaves the
        // rows not built zero.
        while (m_nRowsDelivered < g.nHeight) {
            const int nRow = m_nRowsDelivered;
            ConvertRow(BandRow(nRow, false), pPixels + size_t(g.nHeight - nRow - 1) * size_t(g.nStride), true);
            if (ReportRow(nRow))
                break;
            ++m_nRowsDelivered;
        }
    }
    GlobalUnlock(hDib);
    return hDib;
}

BOOL CPageSource::WriteBitmapFile(int fd)
{
    if (m_pPage == nullptr)
        return TRUE;
    const PageGeometry& g = Geometry();
    const uint64_t nHeaderBytes = kFileHeaderBytes + kInfoHeaderBytes + 4 * uint64_t(g.nColors);
    const uint64_t nFileBytes = nHeaderBytes + ImageBytes(g);
    if (nFileBytes > kMaxBitmapBytes)
        return FALSE;
    std::vector<uint8_t> header(static_cast<size_t>(nHeaderBytes), 0);
    header[0] = 'B';
    header[1] = 'M';
    Put32(header.data() + 2, static_cast<uint32_t>(nFileBytes));
    Put32(header.data() + 10, static_cast<uint32_t>(nHeaderBytes));
    Resolution resolution;
    m_pPage->GetResolution(resolution);
    WriteInfoHeader(header.data() + kFileHeaderBytes, g, resolution);
    if (!WriteAll(fd, header.data(), header.size()))
        return FALSE;
    if (g.nBitmapBits == 0)
        return TRUE;

    // Rows from the bottom of the page upwards, each padded with zeros to the stride.
    std::vector<uint8_t> row(static_cast<size_t>(g.nStride), 0);
    while (m_nRowsDelivered < g.nHeight) {
        const int nRow = g.nHeight - m_nRowsDelivered - 1;
        ConvertRow(g.bJpeg ? StripRow(nRow) : BandRow(nRow, true), row.data(), true);
        if (!WriteAll(fd, row.data(), row.size()))
            return FALSE;
        ++m_nRowsDelivered;
        if (ReportRow(m_nRowsDelivered))
            break;
    }
    return TRUE;
}
