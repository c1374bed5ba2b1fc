// The mailbox file operations: listing, length, download and removal.
#include "log/DebugLog.h"
#include "mailbox/DocumentTexts.h"
#include "mailbox/FtpClient.h"
#include "resources/ResourceIds.h"

#include <algorithm>

namespace {

// The mailbox's documents.
constexpr const char* kDocumentMask = "*.tif";
// FTP_TRANSFER_TYPE_BINARY | INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE.
constexpr DWORD kDownloadFlags = 0x84000002;

// An FTP command ends at its line break, so the rest of such a name would be read as a further
// command. The NUL is looked for because c_str() would end the name there; the explicit length 3
// keeps it in the search set.
bool HoldsLineBreak(const std::string& strName)
{
    return strName.find_first_of(std::string("\r\n\0", 3)) != std::string::npos;
}

}  // namespace

BOOL CFtpClient::FindFirst()
{
    m_bListingFailed = false;
    if (!ConnectStart() || !m_pConnection) {
        m_bListingFailed = true;  // LastError holds ConnectStart's failure
        return FALSE;
    }
    m_pFinder.reset();
    m_pFinder = std::make_unique<CFtpFileFind>(m_pConnection.get());
    if (!m_pFinder->FindFile(kDocumentMask, 0)) {
        // A listing that failed part-way is not an empty mailbox: the failure is reported.
        if (const auto& failure = m_pFinder->GetLastFailure()) {
            m_bListingFailed = true;
            DebugLogError("[FTP] FindFirst() listing failed (%d).", static_cast<int>(failure->m_dwError));
            SetError(FtpError(*failure));
        }
        m_pFinder->Close();
        m_pFinder.reset();
        return FALSE;
    }
    return TRUE;
}

// FALSE means that no entry follows the one just reached; that entry itself is still valid and
// must be handled before the loop ends.
BOOL CFtpClient::FindStep()
{
    return m_pFinder ? m_pFinder->FindNextFile() : FALSE;
}

BOOL CFtpClient::FindEnd()
{
    // The finder goes first because it works through the connection that ConnectEnd closes.
    if (m_pFinder) {
        m_pFinder->Close();
        m_pFinder.reset();
    }
    ConnectEnd();
    return TRUE;
}

BOOL CFtpClient::IsDirectory()
{
    return m_pFinder ? m_pFinder->MatchesMask(FILE_ATTRIBUTE_DIRECTORY) : FALSE;
}

std::string CFtpClient::GetFileName()
{
    return m_pFinder ? m_pFinder->GetFileName() : std::string();
}

std::string CFtpClient::GetFileTimeText()
{
    SYSTEMTIME time{};
    if (!m_pFinder || !m_pFinder->GetLastWriteTime(time))
        return {};
    // The leading :: is needed: inside the class the plain name finds this member, which hides the
    // global function.
    return ::GetFileTimeText(time);
}

std::string CFtpClient::GetFileSizeText()
{
    // An unknown length gives an empty text, so it is not shown as a size of zero.
    if (!m_pFinder || !m_pFinder->HasLength())
        return {};
    return ::GetFileSizeText(m_pFinder->GetLength());
}

BOOL CFtpClient::Remove(const std::string& strName)
{
    ClearError();
    if (HoldsLineBreak(strName)) {
        DebugLogVerbose("[FTP] Remove() refused: the name holds a line break.");
        return FALSE;
    }
    BOOL bResult = FALSE;
    if (ConnectStart() && m_pConnection) {
        bResult = m_pConnection->Remove(strName.c_str());
        DebugLogVerbose("[FTP] Remove(%s) return=%d.", strName.c_str(), bResult);
    }
    ConnectEnd();
    return bResult;
}

BOOL CFtpClient::OpenFile()
{
    if (!ConnectStart())
        return FALSE;
    m_pFile.reset();
    if (!m_pConnection)
        return FALSE;
    m_nExpectedSize = m_strListedName == m_strFileName ? m_nListedSize : std::nullopt;
    m_nReceived = 0;
    m_bDownloadRefused = false;
    try {
        m_pFile = m_pConnection->OpenFile(m_strFileName.c_str(), GENERIC_READ, kDownloadFlags, 1);
        DebugLogVerbose("[FTP] OpenFile(%s).", m_strFileName.c_str());
    } catch (const CInternetException& e) {
        SetError(kv::mailbox::OpenFailedError(e.m_dwError, OwnText(e)));
        m_pFile.reset();
    }
    return m_pFile ? TRUE : FALSE;
}

BOOL CFtpClient::Read(LPVOID lpBuffer, DWORD dwCount, LPDWORD lpdwRead)
{
    ClearError();
    if (lpdwRead != nullptr)
        *lpdwRead = 0;
    if (!m_pFile || m_bDownloadRefused)
        return FALSE;
    try {
        // With a listed size, one byte past it is enough to know the download is too long.
        DWORD dwAsk = dwCount;
        if (m_nExpectedSize && dwCount > 0)
            dwAsk = static_cast<DWORD>(
                std::min<ULONGLONG>(dwCount, *m_nExpectedSize + 1 - std::min(m_nReceived, *m_nExpectedSize)));
        const UINT nRead = m_pFile->Read(lpBuffer, dwAsk);
        m_nReceived += nRead;
        if (m_nExpectedSize && dwCount > 0 &&
            (m_nReceived > *m_nExpectedSize || (nRead == 0 && m_nReceived != *m_nExpectedSize))) {
            DebugLogError("[FTP] Read(%s) %s: %llu bytes received, %llu listed.", m_strFileName.c_str(),
                          nRead == 0 ? "ended short" : "ran past the listed size",
                          static_cast<unsigned long long>(m_nReceived),
                          static_cast<unsigned long long>(*m_nExpectedSize));
            // Nothing more is read; CloseFile cuts the transfer off.
            m_bDownloadRefused = true;
            SetError(kv::mailbox::TableError(EMailboxCondition::DocumentUnusable, IDS_UNABLE_TO_GET_FILES));
            return FALSE;
        }
        if (lpdwRead != nullptr)
            *lpdwRead = nRead;
        return TRUE;
    } catch (const CInternetException& e) {
        SetError(FtpError(e));
        return FALSE;
    }
}

// TRUE only when a file was open. The connection is ended either way, so this also cleans up after
// a failed OpenFile.
BOOL CFtpClient::CloseFile()
{
    BOOL bResult = FALSE;
    if (m_pFile) {
        m_pFile->Close();
        m_pFile.reset();
        bResult = TRUE;
    }
    ConnectEnd();
    return bResult;
}

DWORD CFtpClient::GetFileLength()
{
    m_strListedName.clear();
    m_nListedSize.reset();
    if (!ConnectStart())
        return 0;
    DWORD dwLength = 0;
    bool bListingFailed = false;
    if (m_pConnection) {
        CFtpFileFind finder(m_pConnection.get());
        if (finder.FindFile(kDocumentMask, 0)) {
            BOOL bMore = TRUE;
            while (bMore) {
                bMore = finder.FindNextFile();
                if (finder.GetFileName() == m_strFileName) {
                    // Lengths past 32 bits are held at the largest one rather than wrapped; the
                    // download is checked against the exact size.
                    const ULONGLONG nLength = finder.GetLength();
                    dwLength = nLength > 0xFFFFFFFFULL ? 0xFFFFFFFFU : static_cast<DWORD>(nLength);
                    if (finder.HasLength() && nLength > 0) {
                        m_strListedName = m_strFileName;
                        m_nListedSize = nLength;
                    }
                    break;
                }
            }
        } else if (const auto& failure = finder.GetLastFailure()) {
            bListingFailed = true;
            SetError(FtpError(*failure));
        }
        finder.Close();
    }
    if (dwLength == 0 && !bListingFailed)
        SetError(kv::mailbox::TableError(EMailboxCondition::FileNotFound, IDS_FTP_FILE_NOT_FOUND));
    ConnectEnd();
    return dwLength;
}
