/*
 * Delivers a page as the byte stream that a SANE frontend reads. FrameOf translates the page
 * source's width, height and bit depth into SANE parameters; Start takes these and resets the
 * state. Read then hands out the bytes of m_band between m_nBandAt and m_nBandEnd, and once they
 * are used up it calls Fill, which fetches the next rows and passes them to Convert. The source
 * must stay on the page given to Start while it is being read.
 */
#include "sane/SaneRows.h"

#include "import/PageSource.h"

#include <algorithm>
#include <cstring>

namespace {
// A band holds about this many bytes of rows (at least one row).
constexpr std::size_t kBandBytes = 256 * 1024;
}  // namespace

bool CSaneRows::FrameOf(const CPageSource& source, SANE_Parameters& parameters)
{
    parameters = SANE_Parameters{};
    parameters.last_frame = SANE_TRUE;
    parameters.pixels_per_line = source.Width();
    parameters.lines = source.Height();
    switch (source.DeliveredBits()) {
    case 1:
        parameters.format = SANE_FRAME_GRAY;
        parameters.depth = 1;
        // A started byte counts as a whole one: 10 pixels take (10 + 7) / 8 = 2 bytes.
        parameters.bytes_per_line = (source.Width() + 7) / 8;
        break;
    case 4:
    case 8:
        parameters.format = SANE_FRAME_GRAY;
        parameters.depth = 8;
        parameters.bytes_per_line = source.Width();
        break;
    case 24:
        parameters.format = SANE_FRAME_RGB;
        parameters.depth = 8;
        parameters.bytes_per_line = source.Width() * 3;
        break;
    default: return false;
    }
    return source.Width() > 0 && source.Height() > 0;
}

void CSaneRows::Start(const SANE_Parameters& parameters)
{
    // Clear has to come first, since it wipes the parameters and the row count set below.
    Clear();
    m_parameters = parameters;
    m_nRowsLeft = parameters.lines;
    m_nSourceBits = parameters.depth == 1 ? 1 : 0;
}

void CSaneRows::Clear()
{
    m_parameters = SANE_Parameters{};
    m_nRowsLeft = 0;
    m_nBandAt = m_nBandEnd = 0;
    m_source.clear();
    m_band.clear();
    m_source.shrink_to_fit();
    m_band.shrink_to_fit();
}

bool CSaneRows::AtEnd() const
{
    // The last rows may have been fetched while their converted bytes still wait, so both
    // conditions are needed.
    return m_nRowsLeft == 0 && m_nBandAt == m_nBandEnd;
}

int CSaneRows::Read(CPageSource& source, SANE_Byte* pDest, int nMax)
{
    // The band is refilled at most once per call, so fewer than nMax bytes does not mean that the
    // page has ended.
    if (m_nBandAt == m_nBandEnd && m_nRowsLeft > 0)
        Fill(source);
    const std::size_t nCopy = std::min(m_nBandEnd - m_nBandAt, static_cast<std::size_t>(std::max(0, nMax)));
    std::memcpy(pDest, m_band.data() + m_nBandAt, nCopy);
    m_nBandAt += nCopy;
    return static_cast<int>(nCopy);
}

void CSaneRows::Fill(CPageSource& source)
{
    m_nSourceRowBytes = source.RowBytes();
    const auto nOutRow = static_cast<std::size_t>(m_parameters.bytes_per_line);
    // The longer of the two row forms sets the count, so neither buffer outgrows the band unless a
    // single row does. At 2550 bytes a row, 262144 / 2550 gives 102 rows.
    const std::size_t nRowBytes =
        std::max<std::size_t>(1, std::max(nOutRow, static_cast<std::size_t>(m_nSourceRowBytes)));
    const int nRows = std::min<int>(m_nRowsLeft, static_cast<int>(std::max<std::size_t>(1, kBandBytes / nRowBytes)));
    m_source.resize(static_cast<std::size_t>(m_nSourceRowBytes) * static_cast<std::size_t>(nRows));
    DWORD nLength = static_cast<DWORD>(m_source.size());
    source.CopyRows(m_source.data(), nLength);
    const int nGot = m_nSourceRowBytes > 0 ? static_cast<int>(nLength / static_cast<DWORD>(m_nSourceRowBytes)) : 0;
    // A page source that stops giving rows early (cancelled) ends the page here.
    m_nRowsLeft = nGot > 0 ? m_nRowsLeft - nGot : 0;
    Convert(nGot);
}

void CSaneRows::Convert(int nRows)
{
    const auto nOutRow = static_cast<std::size_t>(m_parameters.bytes_per_line);
    m_band.resize(nOutRow * static_cast<std::size_t>(nRows));
    const int nWidth = m_parameters.pixels_per_line;
    const bool bGray4 = m_parameters.depth == 8 && m_parameters.format == SANE_FRAME_GRAY && m_nSourceRowBytes < nWidth;
    for (int r = 0; r < nRows; ++r) {
        const std::uint8_t* pIn =
            m_source.data() + static_cast<std::size_t>(r) * static_cast<std::size_t>(m_nSourceRowBytes);
        std::uint8_t* pOut = m_band.data() + static_cast<std::size_t>(r) * nOutRow;
        if (m_nSourceBits == 1) {
            // The page source's lineart is 1 = white.
            for (std::size_t i = 0; i < nOutRow; ++i)
                pOut[i] = static_cast<std::uint8_t>(~pIn[i]);
            // With 10 pixels the shift by 2 leaves 0xC0 in the low byte, which keeps the two real
            // pixels and clears six padding bits. Full bytes are skipped, as a shift by 0 would
            // leave 0 and wipe eight pixels.
            if (nWidth % 8 != 0)
                pOut[nOutRow - 1] &= static_cast<std::uint8_t>(0xFF00 >> (nWidth % 8));
        } else if (bGray4) {
            for (int x = 0; x < nWidth; ++x) {
                // The high half of the byte is the left pixel. Multiplying by 17 spreads 0 to 15
                // over 0 to 255, so 0x3A becomes 51 and 170.
                const int nValue = (pIn[x / 2] >> ((x % 2) ? 0 : 4)) & 0x0F;
                pOut[x] = static_cast<std::uint8_t>(nValue * 17);
            }
        } else {
            std::memcpy(pOut, pIn, nOutRow);
        }
    }
    m_nBandAt = 0;
    m_nBandEnd = m_band.size();
}
