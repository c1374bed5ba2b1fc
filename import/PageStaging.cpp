// Staging a mailbox document: the download into the save folder, then the TIFF structure and
// the page count.
#include "imaging/ImageException.h"
#include "import/PageSource.h"
#include "import/StagedFile.h"
#include "log/DebugLog.h"
#include "mailbox/MailboxClient.h"
#include "platform/Environment.h"
#include "resources/ResourceIds.h"

#include <cerrno>
#include <vector>

using kv::imaging::CImageException;
using kv::imaging::CImageFileException;
using kv::imaging::CImagingException;
using kv::imaging::kReaderBufferSize;

namespace {

// Bytes moved per read of the download.
constexpr DWORD kDownloadChunk = 32768;

CMailboxError UnusableDocument()
{
    return kv::mailbox::TableError(EMailboxCondition::DocumentUnusable, IDS_UNABLE_TO_GET_FILES);
}

}  // namespace

bool CPageSource::RunClientCall(const std::function<void()>& fnCall)
{
    if (!m_fnRunner) {
        fnCall();
        return false;
    }
    if (!m_fnRunner(fnCall))
        return false;
    m_bCancel = TRUE;
    return true;
}

bool IsPlainFileName(const std::string& strName)
{
    if (strName.empty() || strName == "." || strName == "..")
        return false;
    return strName.find('/') == std::string::npos && strName.find('\0') == std::string::npos;
}

std::string CreateUniqueFile(const std::string& strFolder, const std::string& strName)
{
    const std::unique_ptr<CStagedFile> pFile = CStagedFile::CreateUnique(strFolder, strName);
    return pFile != nullptr ? pFile->Name() : std::string();
}

std::string SaveFolderOrTemp(const std::string& strSaveFolder)
{
    return strSaveFolder.empty() ? kv::platform::TempDir() : strSaveFolder;
}

BOOL CPageSource::OpenCurrentFile(CMailboxClient& client, const std::string& strSaveFolder)
{
    Close();
    m_lastError = {};
    const std::string strName = client.GetCurrentFileName();
    // A name that could reach outside the save folder never forms a path.
    if (!IsPlainFileName(strName)) {
        DebugLogError("%s the mailbox name is not a plain file name.", "CPageSource::OpenCurrentFile()");
        m_lastError = UnusableDocument();
        Report(0, kImportPhaseEnded, 0, 0);
        return FALSE;
    }
    DWORD nLength = 0;
    if (RunClientCall([&] { nLength = client.GetFileLength(); }))
        return FALSE;
    if (nLength == 0) {
        m_lastError = client.LastError();
        return FALSE;
    }
    m_pClient = &client;
    BOOL bOpened = FALSE;
    const bool bCancelled = RunClientCall([&] { bOpened = client.OpenFile(); });
    if (bCancelled || !bOpened) {
        if (!bCancelled)
            m_lastError = client.LastError();
        RunClientCall([&] { client.CloseFile(); });
        return FALSE;
    }

    bool bFailed = false;
    try {
        // The user's own files in the save folder are never written over: an existing name
        // gets a fresh one beside it.
        // The copy is created here and used only through the descriptor it was created with.
        const std::string strFolder = SaveFolderOrTemp(strSaveFolder);
        m_pStaged = CStagedFile::CreateUnique(strFolder, strName);
        if (m_pStaged == nullptr)
            throw CImageFileException(CImageFileException::accessDenied, errno, strFolder + "/" + strName);
        const std::string strPath = m_pStaged->Name();
        std::vector<uint8_t> buffer(kDownloadChunk);
        uint64_t nTotal = 0;
        for (;;) {
            DWORD nRead = 0;
            BOOL bRead = FALSE;
            if (RunClientCall([&] { bRead = client.Read(buffer.data(), kDownloadChunk, &nRead); })) {
                bFailed = true;
                break;
            }
            if (!bRead) {
                m_lastError = client.LastError();
                bFailed = true;
                break;
            }
            if (nRead == 0)
                break;
            if (m_pStaged->Write(buffer.data(), nRead) != nRead)
                throw CImageFileException(CImageFileException::diskFull, ENOSPC, strPath);
            nTotal += nRead;
            if (Report(static_cast<int>(100.0 / nLength * static_cast<double>(nTotal)), kImportPhaseDownload, 0, 0) !=
                0) {
                m_bCancel = TRUE;
                bFailed = true;
                break;
            }
        }
        if (!bFailed) {
            m_pStaged->Flush();
            m_pStaged->SetLength(static_cast<int64_t>(nTotal));
            // A cancel while the end of the download is awaited drops the document too.
            if (!RunClientCall([&] { client.CloseFile(); })) {
                // From here on the copy is only read: a buffer spares a system call per band
                // of uncompressed rows.
                m_pStaged->SetBuffer(kReaderBufferSize);
                m_pPage = std::make_unique<CPageTiffFile>();
                m_pPage->SetFileShared(true);
                m_pPage->SetMaxPagePixels(m_nMaxPagePixels);
                m_pPage->ReadHeader(*m_pStaged);
                RefreshGeometry();
                m_nPageCount = CountPages();
                m_nPageIndex = 0;
                return TRUE;
            }
        }
    } catch (const CImageException& e) {
        DebugLogError("%s %s (%d).", "CPageSource::OpenCurrentFile()", e.ReportText().c_str(), e.Code());
        m_lastError = UnusableDocument();
    } catch (const CImagingException& e) {
        DebugLogError("%s %s", "CPageSource::OpenCurrentFile()", e.ReportText().c_str());
        m_lastError.m_condition = EMailboxCondition::LocalFile;
        m_lastError.m_strServerText = e.ReportText();
    } catch (const std::bad_alloc&) {
        DebugLogError("%s out of memory.", "CPageSource::OpenCurrentFile()");
        m_lastError = UnusableDocument();
    }

    // Failure steps: the download ends, the staged copy goes, the progress display resets.
    RunClientCall([&] { client.CloseFile(); });
    const BOOL bCancel = m_bCancel;
    DeleteStagedFile();
    ForgetPage();
    m_nPageCount = 0;
    m_nPageIndex = 0;
    m_bCancel = bCancel;
    Report(0, kImportPhaseEnded, 0, 0);
    return FALSE;
}
