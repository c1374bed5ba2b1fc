// The current page's description and its transfers: DAT_IMAGEINFO, DAT_IMAGELAYOUT,
// DAT_SETUPMEMXFER, the native, memory and file transfers, DAT_SETUPFILEXFER, and the
// refused DAT_XFERGROUP and DAT_PALETTE8.
#include "caps/CapContainer.h"
#include "imaging/ImageException.h"
#include "log/DebugLog.h"
#include "twain/Condition.h"
#include "twain/DSApp.h"
#include "twain/DataSource.h"
#include "twain/FileXferWriter.h"
#include "twain/ReportError.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

// The largest memory-transfer block proposed.
constexpr TW_UINT32 kMaxMemBlock = 65535;
// Proposed without a page.
constexpr TW_UINT32 kNoPageMinBuf = 1024;
constexpr TW_UINT32 kNoPageMaxBuf = 64512;

TW_INT32 Fix32AsInt(TW_FIX32 fix)
{
    TW_INT32 n = 0;
    std::memcpy(&n, &fix, sizeof n);
    return n;
}

}  // namespace

BOOL CDataSource::RequirePage(unsigned int nContextId)
{
    // MSG_XFERREADY can precede any page only when nothing could be chosen; no page is read
    // that does not exist.
    if (m_pageSource.IsOpen())
        return TRUE;
    FailAndReport(nContextId, TWCC_SEQERROR);
    return FALSE;
}

TW_UINT16 CDataSource::OnImageInfo(TW_UINT16 wMsg, TW_IMAGEINFO& twInfo)
{
    if (m_nState != DS_STATE_6)
        return FailAndReport(IDS_ERR_XFER, TWCC_SEQERROR);
    if (wMsg != MSG_GET)
        return FailAndReport(IDS_ERR_XFER, TWCC_BADPROTOCOL);
    if (!RequirePage(IDS_ERR_XFER))
        return TWRC_FAILURE;

    twInfo.XResolution = FloatToFix32(m_pageSource.XResolution());
    twInfo.YResolution = FloatToFix32(m_pageSource.YResolution());
    twInfo.ImageWidth = m_pageSource.Width();
    twInfo.ImageLength = m_pageSource.Height();
    twInfo.PixelType = static_cast<TW_INT16>(m_pageSource.TwainPixelType());
    twInfo.BitsPerPixel = static_cast<TW_INT16>(GetCaps().BitDepthFor(static_cast<TW_UINT16>(twInfo.PixelType)));
    twInfo.Planar = GetCaps().IsPlanar() ? TRUE : FALSE;
    twInfo.Compression = TWCP_NONE;
    std::fill(std::begin(twInfo.BitsPerSample), std::end(twInfo.BitsPerSample), TW_INT16{0});
    if (twInfo.BitsPerPixel >= 24) {
        twInfo.SamplesPerPixel = 3;
        twInfo.BitsPerSample[0] = twInfo.BitsPerSample[1] = twInfo.BitsPerSample[2] = 8;
    } else {
        twInfo.SamplesPerPixel = 1;
        twInfo.BitsPerSample[0] = twInfo.BitsPerPixel;
    }
    DebugLogVerbose("%s Res=%d,Siz=(%d,%d),PT=%d,Depth=%d,Planar=%d", "OnImageInfo()", Fix32AsInt(twInfo.XResolution),
                    twInfo.ImageWidth, twInfo.ImageLength, twInfo.PixelType, twInfo.BitsPerPixel, twInfo.Planar);
    return TWRC_SUCCESS;
}

TW_UINT16 CDataSource::OnImageLayout(TW_UINT16 wMsg, TW_IMAGELAYOUT& twLayout)
{
    if (wMsg != MSG_GET && wMsg != MSG_GETCURRENT && wMsg != MSG_GETDEFAULT)
        return FailWithCondition(TWCC_BADPROTOCOL);
    // The frame in pixels; an empty one while no page is loaded.
    const bool bPage = m_pageSource.IsOpen() != FALSE;
    twLayout.Frame.Left = FloatToFix32(0.0);
    twLayout.Frame.Top = FloatToFix32(0.0);
    twLayout.Frame.Right = FloatToFix32(bPage ? m_pageSource.Width() : 0);
    twLayout.Frame.Bottom = FloatToFix32(bPage ? m_pageSource.Height() : 0);
    twLayout.DocumentNumber = 1;
    twLayout.PageNumber = 1;
    twLayout.FrameNumber = 1;
    return TWRC_SUCCESS;
}

TW_UINT16 CDataSource::OnSetupMemXfer(TW_UINT16 wMsg, TW_SETUPMEMXFER& twSetup)
{
    if (m_nState == DS_STATE_7)
        return FailAndReport(IDS_ERR_SETUPMEMXFER, TWCC_SEQERROR);
    if (wMsg != MSG_GET)
        return FailAndReport(IDS_ERR_SETUPMEMXFER, TWCC_BADPROTOCOL);
    const auto nRowBytes = static_cast<TW_UINT32>(std::max(0, m_pageSource.RowBytes()));
    if (nRowBytes > kMaxMemBlock) {
        // A row longer than the largest block: one row is the only block that holds whole rows.
        twSetup.MinBufSize = twSetup.MaxBufSize = twSetup.Preferred = nRowBytes;
    } else if (nRowBytes > 0) {
        twSetup.MinBufSize = nRowBytes;
        twSetup.MaxBufSize = twSetup.Preferred = nRowBytes * (kMaxMemBlock / nRowBytes);
    } else {
        twSetup.MinBufSize = kNoPageMinBuf;
        twSetup.MaxBufSize = twSetup.Preferred = kNoPageMaxBuf;
    }
    DebugLogVerbose("CDataSource::OnSetupMemXfer() MinBufSize=%d, MaxBufSize=%d, Preferred=%d.",
                    static_cast<int>(twSetup.MinBufSize), static_cast<int>(twSetup.MaxBufSize),
                    static_cast<int>(twSetup.Preferred));
    return TWRC_SUCCESS;
}

TW_UINT16 CDataSource::OnImageMemXfer(TW_UINT16 wMsg, TW_IMAGEMEMXFER& twMemXfer)
{
    if (m_nState != DS_STATE_6 && m_nState != DS_STATE_7)
        return FailAndReport(IDS_ERR_IMAGEMEMXFER, TWCC_SEQERROR);
    if (wMsg != MSG_GET)
        return FailAndReport(IDS_ERR_IMAGEMEMXFER, TWCC_BADPROTOCOL);
    if (!RequirePage(IDS_ERR_IMAGEMEMXFER))
        return TWRC_FAILURE;
    DebugLogVerbose("CDataSource::OnImageMemXfer() Memory.Length=%d, Memory.Flags=0x%02X.",
                    static_cast<int>(twMemXfer.Memory.Length), twMemXfer.Memory.Flags);
    // The application's block is written through its pointer (a handle is its own address).
    if (twMemXfer.Memory.TheMem == nullptr && twMemXfer.Memory.Length > 0)
        return FailAndReport(IDS_ERR_IMAGEMEMXFER, TWCC_BADVALUE);
    // A block shorter than one row would receive no rows, call after call.
    if (twMemXfer.Memory.Length < static_cast<TW_UINT32>(std::max(1, m_pageSource.RowBytes())))
        return FailAndReport(IDS_ERR_IMAGEMEMXFER, TWCC_BADVALUE);

    twMemXfer.Compression = TWCP_NONE;
    twMemXfer.BytesPerRow = static_cast<TW_UINT32>(m_pageSource.RowBytes());
    twMemXfer.XOffset = 0;
    twMemXfer.YOffset = static_cast<TW_UINT32>(m_pageSource.RowsDelivered());
    twMemXfer.Columns = static_cast<TW_UINT32>(m_pageSource.Width());
    DWORD nWritten = twMemXfer.Memory.Length;
    BOOL bMore = FALSE;
    try {
        bMore = m_pageSource.CopyRows(twMemXfer.Memory.TheMem, nWritten);
    } catch (const kv::imaging::CImagingException& e) {
        DebugLogError("%s %s", "CDataSource::OnImageMemXfer()", e.ReportText().c_str());
        return FailAndReport(IDS_ERR_IMAGEMEMXFER, TWCC_OPERATIONERROR);
    }
    twMemXfer.BytesWritten = nWritten;
    twMemXfer.Rows = twMemXfer.BytesPerRow > 0 ? (nWritten + twMemXfer.BytesPerRow - 1) / twMemXfer.BytesPerRow : 0;
    m_nState = DS_STATE_7;
    if (m_pageSource.IsCancelled()) {
        EndImport();
        return TWRC_CANCEL;
    }
    if (bMore)
        return TWRC_SUCCESS;
    m_pageSource.MarkPageDelivered();
    return TWRC_XFERDONE;
}

TW_UINT16 CDataSource::OnImageNativeXfer(TW_UINT16 wMsg, TW_HANDLE& hBitmap)
{
    if (m_nState != DS_STATE_6)
        return FailAndReport(IDS_ERR_IMAGENATIVEXFER, TWCC_SEQERROR);
    if (wMsg != MSG_GET)
        return FailAndReport(IDS_ERR_IMAGENATIVEXFER, TWCC_BADPROTOCOL);
    if (!RequirePage(IDS_ERR_IMAGENATIVEXFER))
        return TWRC_FAILURE;
    // The whole page, from its first row, whatever an earlier failed transfer delivered.
    m_pageSource.RestartPage();
    HGLOBAL hDib = nullptr;
    try {
        hDib = m_pageSource.BuildNativeImage();
    } catch (const kv::imaging::CImagingException& e) {
        m_pageSource.RestartPage();
        DebugLogError("%s %s", "CDataSource::OnImageNativeXfer()", e.ReportText().c_str());
        return FailAndReport(IDS_ERR_IMAGENATIVEXFER, TWCC_OPERATIONERROR);
    }
    // A bitmap that could not be allocated is a failure, never an empty success.
    if (hDib == nullptr) {
        m_pageSource.RestartPage();
        return FailAndReport(IDS_ERR_IMAGENATIVEXFER, TWCC_LOWMEMORY);
    }
    GlobalHandOver(hDib);
    hBitmap = hDib;
    m_nState = DS_STATE_7;
    if (m_pageSource.IsCancelled()) {
        EndImport();
        return TWRC_CANCEL;
    }
    m_pageSource.MarkPageDelivered();
    return TWRC_XFERDONE;
}

BOOL CDataSource::WriteTransferFile()
{
    const TW_UINT16 wFormat = GetFileXferFormat();
    CXferPage page;
    page.nWidth = m_pageSource.Width();
    page.nHeight = m_pageSource.Height();
    page.nBits = m_pageSource.DeliveredBits();
    page.dXResolution = m_pageSource.XResolution();
    page.dYResolution = m_pageSource.YResolution();
    page.fnRows = [this](void* pRows, DWORD& nBytes) { return m_pageSource.CopyRows(pRows, nBytes); };
    return WriteFileReplacing(
               m_strFileXferName,
               [&](int fd) {
        bool bWritten = false;
        switch (wFormat) {
        case TWFF_TIFF: bWritten = WriteTiffPage(fd, page); break;
        case TWFF_PNG: bWritten = WritePngPage(fd, page); break;
        default: bWritten = m_pageSource.WriteBitmapFile(fd) != FALSE; break;
        }
        // A page cancelled part-way replaces nothing.
        return bWritten && !m_pageSource.IsCancelled();
               })
        ? TRUE
        : FALSE;
}

TW_UINT16 CDataSource::OnImageFileXfer(TW_UINT16 wMsg)
{
    if (m_nState != DS_STATE_6)
        return FailAndReport(IDS_ERR_IMAGEFILEXFER, TWCC_SEQERROR);
    if (wMsg != MSG_GET)
        return FailAndReport(IDS_ERR_IMAGEFILEXFER, TWCC_BADPROTOCOL);
    if (!RequirePage(IDS_ERR_IMAGEFILEXFER))
        return TWRC_FAILURE;
    // The whole page, from its first row, whatever an earlier failed transfer delivered.
    m_pageSource.RestartPage();
    BOOL bWritten = FALSE;
    try {
        bWritten = WriteTransferFile();
    } catch (const kv::imaging::CImagingException& e) {
        DebugLogError("%s %s", "CDataSource::OnImageFileXfer()", e.ReportText().c_str());
    }
    if (m_pageSource.IsCancelled()) {
        // The user cancelled while the file was written: what was written is gone.
        m_nState = DS_STATE_7;
        EndImport();
        return TWRC_CANCEL;
    }
    // A file that could not be written whole is a failure, never a transfer done; the page
    // stays as it was, for another transfer.
    if (!bWritten) {
        m_pageSource.RestartPage();
        return FailAndReport(IDS_ERR_IMAGEFILEXFER, TWCC_OPERATIONERROR);
    }
    m_nState = DS_STATE_7;
    m_pageSource.MarkPageDelivered();
    return TWRC_XFERDONE;
}

namespace {

// Whether strName can be a file transfer's file: its folder exists and can be written, and
// the name itself is not a folder. A missing file is created empty (exclusively, 0600), as
// the application expects to find it; nothing at the name is opened or followed.
bool CanBeTransferFile(const std::string& strName)
{
    if (strName.empty() || strName.back() == '/')
        return false;
    const std::string::size_type nSlash = strName.find_last_of('/');
    const std::string strFolder = nSlash == std::string::npos ? "." : nSlash == 0 ? "/" : strName.substr(0, nSlash);
    struct stat st { };
    if (::stat(strFolder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || ::access(strFolder.c_str(), W_OK | X_OK) != 0)
        return false;
    if (::lstat(strName.c_str(), &st) == 0)
        return !S_ISDIR(st.st_mode);
    const int fd = ::open(strName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0)
        ::close(fd);
    return fd >= 0 || errno == EEXIST;
}

}  // namespace

TW_UINT16 CDataSource::OnSetupFileXfer(TW_UINT16 wMsg, TW_SETUPFILEXFER& twSetup)
{
    if (m_nState == DS_STATE_7)
        return FailAndReport(IDS_ERR_SETUPFILEXFER, TWCC_SEQERROR);
    auto answer = [&twSetup](const std::string& strName, TW_UINT16 wFormat) {
        std::memset(twSetup.FileName, 0, sizeof twSetup.FileName);
        std::memcpy(twSetup.FileName, strName.data(), std::min(strName.size(), sizeof twSetup.FileName - 1));
        twSetup.Format = wFormat;
        twSetup.VRefNum = 0;
        return TWRC_SUCCESS;
    };
    switch (wMsg) {
    case MSG_GET:
    case MSG_GETCURRENT: return answer(m_strFileXferName, GetFileXferFormat());
    case MSG_GETDEFAULT: {
        const std::string strCurrent = m_strFileXferName;
        const TW_UINT16 wCurrent = GetFileXferFormat();
        InitFileXfer();
        const std::string strDefault = m_strFileXferName;
        m_strFileXferName = strCurrent;
        GetCaps().SetFileFormat(wCurrent);
        return answer(strDefault, TWFF_BMP);
    }
    case MSG_SET: {
        // Only a format that the file transfer writes is taken (ICAP_IMAGEFILEFORMAT's list).
        if (!IsFileXferFormat(twSetup.Format))
            return FailAndReport(IDS_ERR_SETUPFILEXFER, TWCC_BADVALUE);
        // The application's name ends within its 256 bytes, whatever the block holds.
        const std::string strName(twSetup.FileName, ::strnlen(twSetup.FileName, sizeof twSetup.FileName));
        if (!CanBeTransferFile(strName))
            return FailAndReport(IDS_ERR_SETUPFILEXFER, TWCC_BADVALUE);
        m_strFileXferName = strName;
        GetCaps().SetFileFormat(twSetup.Format);
        return TWRC_SUCCESS;
    }
    case MSG_RESET: InitFileXfer(); return answer(m_strFileXferName, GetFileXferFormat());
    default: return FailAndReport(IDS_ERR_SETUPFILEXFER, TWCC_BADPROTOCOL);
    }
}

TW_UINT16 CDataSource::OnXferGroup(TW_UINT16 wMsg, TW_UINT32& dwGroup)
{
    if (m_nState == DS_STATE_7)
        return FailAndReport(IDS_ERR_XFERGROUP, TWCC_SEQERROR);
    switch (wMsg) {
    case MSG_GET:
    case MSG_GETCURRENT:
    case MSG_GETDEFAULT:
    case MSG_RESET: {
        // Answers the image group and still fails: the group cannot be negotiated.
        dwGroup = (dwGroup & 0xFFFF0000u) | DG_IMAGE;
        const CDSApp* pApp = GetDSApp();
        ReportError(IDS_ERR_XFERGROUP, pApp != nullptr ? pApp->GetConditionCode() : TWCC_SUCCESS);
        return TWRC_FAILURE;
    }
    case MSG_SET: return FailAndReport(IDS_ERR_XFERGROUP, TWCC_BADDEST);
    default: return FailAndReport(IDS_ERR_XFERGROUP, TWCC_BADPROTOCOL);
    }
}

TW_UINT16 CDataSource::OnPalette8(TW_UINT16, TW_PALETTE8*)
{
    if (m_nState == DS_STATE_7)
        return FailAndReport(IDS_ERR_PALETTE8, TWCC_SEQERROR);
    return FailAndReport(IDS_ERR_PALETTE8, TWCC_BADPROTOCOL);
}
