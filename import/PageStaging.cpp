// Staging a mailbox document: the download into the save folder, then the TIFF structure and
// the page count.
#include "ImageException.h"
#include "import/PageSource.h"
#include "log/DebugLog.h"
#include "mailbox/MailboxClient.h"
#include "platform/MessageBox.h"
#include "ui/StringTable.h"

#include <cerrno>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

using namespace kv::imaging;

namespace {

constexpr UINT IDS_APP_CAPTION = 51;         // "Korvel 7020K"
constexpr UINT IDS_UNABLE_TO_GET_FILES = 3005;  // "Unable to get files."
// Bytes moved per read of the download.
constexpr DWORD kDownloadChunk = 32768;
// Names tried beside an existing file before giving up.
constexpr int kMaxUniqueTries = 1000;

void ShowMessage(const std::string& strText, UINT uType)
{
    const std::string strCaption = kv::ui::LoadResString(IDS_APP_CAPTION);
    ::MessageBox(nullptr, strText.c_str(), strCaption.c_str(), uType);
}

// "scan.tif" -> "scan (n).tif"; a name without an extension gets " (n)" at its end.
std::string NumberedName(const std::string& strName, int n)
{
    const std::string::size_type nDot = strName.rfind('.');
    const std::string strSuffix = " (" + std::to_string(n) + ")";
    if (nDot == std::string::npos || nDot == 0) return strName + strSuffix;
    return strName.substr(0, nDot) + strSuffix + strName.substr(nDot);
}

}  // namespace

bool IsPlainFileName(const std::string& strName)
{
    if (strName.empty() || strName == "." || strName == "..") return false;
    return strName.find('/') == std::string::npos && strName.find('\0') == std::string::npos;
}

std::string CreateUniqueFile(const std::string& strFolder, const std::string& strName)
{
    for (int n = 0; n < kMaxUniqueTries; ++n) {
        const std::string strPath = strFolder + "/" + (n == 0 ? strName : NumberedName(strName, n));
        const int fd = ::open(strPath.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::close(fd);
            return strPath;
        }
        if (errno != EEXIST) return {};
    }
    return {};
}

BOOL CPageSource::OpenCurrentFile(CMailboxClient& client, const std::string& strSaveFolder)
{
    Close();
    const std::string strName = client.GetCurrentFileName();
    // A name that could reach outside the save folder never forms a path.
    if (!IsPlainFileName(strName)) {
        DebugLogError("%s the mailbox name is not a plain file name.", "CPageSource::OpenCurrentFile()");
        ShowMessage(kv::ui::LoadResString(IDS_UNABLE_TO_GET_FILES), MB_OK | MB_ICONSTOP);
        Report(0, kImportPhaseEnded, 0, 0);
        return FALSE;
    }
    const DWORD nLength = client.GetFileLength();
    if (nLength == 0) return FALSE;
    m_pClient = &client;
    if (!client.OpenFile()) {
        client.CloseFile();
        return FALSE;
    }

    bool bFailed = false;
    try {
        // The user's own files in the save folder are never written over: an existing name
        // gets a fresh one beside it.
        const std::string strPath = CreateUniqueFile(strSaveFolder, strName);
        if (strPath.empty()) throw CFileException(CFileException::accessDenied, errno, strSaveFolder + "/" + strName);
        m_pStaged = std::make_unique<CDiskFile>(strPath);
        m_pStaged->Open(kOpenReadWrite);
        std::vector<uint8_t> buffer(kDownloadChunk);
        uint64_t nTotal = 0;
        for (;;) {
            DWORD nRead = 0;
            if (!client.Read(buffer.data(), kDownloadChunk, &nRead)) {
                bFailed = true;
                break;
            }
            if (nRead == 0) break;
            if (m_pStaged->Write(buffer.data(), nRead) != nRead) throw CFileException(CFileException::diskFull, ENOSPC, strPath);
            nTotal += nRead;
            if (Report(static_cast<int>(100.0 / nLength * static_cast<double>(nTotal)), kImportPhaseDownload, 0, 0) != 0) {
                m_bCancel = TRUE;
                bFailed = true;
                break;
            }
        }
        if (!bFailed) {
            m_pStaged->Flush();
            m_pStaged->SetLength(static_cast<int64_t>(nTotal));
            client.CloseFile();
            m_pPage = std::make_unique<CPageTiffFile>();
            m_pPage->SetFileShared(true);
            m_pPage->ReadHeader(*m_pStaged);
            RefreshGeometry();
            m_nPageCount = CountPages();
            m_nPageIndex = 0;
            return TRUE;
        }
    } catch (const CImageException& e) {
        DebugLogError("%s %s (%d).", "CPageSource::OpenCurrentFile()", e.ReportText().c_str(), e.Code());
        ShowMessage(kv::ui::LoadResString(IDS_UNABLE_TO_GET_FILES), MB_OK | MB_ICONSTOP);
    } catch (const CException& e) {
        DebugLogError("%s %s", "CPageSource::OpenCurrentFile()", e.ReportText().c_str());
        ShowMessage(e.ReportText(), MB_OK | MB_ICONEXCLAMATION);
    } catch (const std::bad_alloc&) {
        DebugLogError("%s out of memory.", "CPageSource::OpenCurrentFile()");
        ShowMessage(kv::ui::LoadResString(IDS_UNABLE_TO_GET_FILES), MB_OK | MB_ICONSTOP);
    }

    // Failure steps: the download ends, the staged copy goes, the progress display resets.
    client.CloseFile();
    const BOOL bCancel = m_bCancel;
    DeleteStagedFile();
    ForgetPage();
    m_nPageCount = 0;
    m_nPageIndex = 0;
    m_bCancel = bCancel;
    Report(0, kImportPhaseEnded, 0, 0);
    return FALSE;
}
