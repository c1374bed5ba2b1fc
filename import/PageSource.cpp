// The page source's life cycle and the description of the current page.
#include "import/PageSource.h"

#include "imaging/ImageException.h"
#include "imaging/PixelType.h"
#include "import/PageGeometry.h"
#include "log/DebugLog.h"

#include <algorithm>

using kv::imaging::Bilevel;
using kv::imaging::BitsPerPixelOf;
using kv::imaging::CImageFileException;
using kv::imaging::CImagingException;
using kv::imaging::Gray4;
using kv::imaging::Gray8;
using kv::imaging::ImageBounds;
using kv::imaging::Resolution;

CPageSource::CPageSource() = default;

CPageSource::~CPageSource()
{
    Close();
}

// Also run by the destructor. The progress callback and the pixel limit stay set for the next
// document.
void CPageSource::Close()
{
    DeleteStagedFile();
    ForgetPage();
    m_nPageIndex = 0;
    m_nPageCount = 0;
    m_bCancel = FALSE;
    m_bEarlierPagesDelivered = true;
}

// A null m_pPage is what the other methods take as having no page; the buffers and row counters go
// with it so that no row of the old page can be served later.
void CPageSource::ForgetPage()
{
    m_pPage.reset();
    m_geometry = PageGeometry{};
    m_pBand.reset();
    m_pStripBuffer.reset();
    m_nBandTop = 0;
    m_nBandRows = 0;
    m_nCachedStrip = 0;
    m_nRowsDelivered = 0;
    m_bPageDelivered = false;
    m_bRowsLost = false;
}

void CPageSource::DeleteStagedFile()
{
    if (m_pStaged == nullptr)
        return;
    try {
        m_pStaged->Close();
        m_pStaged->Remove();
    } catch (const CImageFileException& e) {
        // A cancel may have removed the name already.
        if (e.Cause() != CImageFileException::fileNotFound)
            DebugLogError("%s %s", "CPageSource::Close()", e.ReportText().c_str());
    } catch (const CImagingException& e) {
        DebugLogError("%s %s", "CPageSource::Close()", e.ReportText().c_str());
    }
    m_pStaged.reset();
}

std::string CPageSource::StagedPath() const
{
    return m_pStaged != nullptr ? m_pStaged->Name() : std::string();
}

int CPageSource::CountPages()
{
    if (m_pPage == nullptr)
        return 0;
    int n = 1;
    while (const int64_t nOffset = m_pPage->NextPageOffset()) {
        m_pPage->SelectPage(nOffset, 0);
        m_pPage->ReadHeader(*m_pStaged);
        ++n;
    }
    m_pPage->SelectPage(0, 0);
    m_pPage->ReadHeader(*m_pStaged);
    RefreshGeometry();
    return n;
}

BOOL CPageSource::AdvancePage()
{
    if (m_pPage == nullptr)
        return FALSE;
    const int64_t nOffset = m_pPage->NextPageOffset();
    if (nOffset == 0) {
        m_nPageIndex = 0;
        return FALSE;
    }
    m_bEarlierPagesDelivered = IsDocumentDelivered();
    m_bPageDelivered = false;
    m_bRowsLost = false;
    m_pPage->ResetDecoders();
    m_pPage->SelectPage(nOffset, 0);
    m_pPage->ReadHeader(*m_pStaged);
    RefreshGeometry();
    m_pBand.reset();
    m_pStripBuffer.reset();
    m_nBandTop = 0;
    m_nBandRows = 0;
    m_nRowsDelivered = 0;
    m_nCachedStrip = 0;
    ++m_nPageIndex;
    return TRUE;
}

bool CPageSource::IsPageDelivered() const
{
    return m_pPage != nullptr && m_bPageDelivered && !m_bRowsLost && !m_pPage->HasUndecodedStrip();
}

void CPageSource::RefreshGeometry()
{
    m_geometry = m_pPage != nullptr ? PageGeometryOf(*m_pPage) : PageGeometry{};
}

int CPageSource::Width() const
{
    if (m_pPage == nullptr)
        return -1;
    ImageBounds bounds;
    m_pPage->GetBounds16(bounds);
    return bounds.nRight - bounds.nLeft;
}

int CPageSource::Height() const
{
    if (m_pPage == nullptr)
        return -1;
    ImageBounds bounds;
    m_pPage->GetBounds16(bounds);
    return bounds.nBottom - bounds.nTop;
}

int CPageSource::RowBytes() const
{
    return m_pPage != nullptr ? Geometry().nRowBytes : 0;
}

int CPageSource::DeliveredBits() const
{
    return m_pPage != nullptr ? BitsPerPixelOf(Geometry().nDeliveredType) : 0;
}

int CPageSource::TwainPixelType() const
{
    switch (Geometry().nDeliveredType) {
    case Bilevel: return kTwainPixelBW;
    case Gray4:
    case Gray8: return kTwainPixelGray;
    default: return kTwainPixelRgb;
    }
}

double CPageSource::XResolution() const
{
    if (m_pPage == nullptr)
        return 0.0;
    Resolution resolution;
    m_pPage->GetResolution(resolution);
    return resolution.nX / 65536.0;
}

double CPageSource::YResolution() const
{
    if (m_pPage == nullptr)
        return 0.0;
    Resolution resolution;
    m_pPage->GetResolution(resolution);
    return resolution.nY / 65536.0;
}

int CPageSource::Report(int nPercent, int nPhase, int nPage, int nPages)
{
    // Without a callback the answer is 0, which means go on.
    return m_fnProgress ? m_fnProgress(std::clamp(nPercent, 0, 100), nPhase, nPage, nPages) : 0;
}

bool CPageSource::ReportRow(int nDone)
{
    const int nHeight = m_geometry.nHeight;
    // The fraction is dropped: 25 of 200 rows give 12.5, reported as 12.
    const int nPercent = nHeight > 0 ? static_cast<int>(100.0 / nHeight * nDone) : 0;
    if (Report(nPercent, kImportPhasePage, m_nPageIndex, m_nPageCount) != 0) {
        // The flag outlasts this page; Close clears it.
        m_bCancel = TRUE;
        return true;
    }
    return false;
}
