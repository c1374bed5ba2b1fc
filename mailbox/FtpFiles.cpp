// The mailbox file operations: listing, length, download and removal.
#include "mailbox/FtpClient.h"

#include "mailbox/DocumentTexts.h"
#include "log/DebugLog.h"
#include "mailbox/MailboxMessages.h"

namespace {

// The mailbox's documents.
constexpr const char* kDocumentMask = "*.tif";
// FTP_TRANSFER_TYPE_BINARY | INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE.
constexpr DWORD kDownloadFlags = 0x84000002;

bool HoldsLineBreak(const std::string& strName)
{
    return strName.find_first_of(std::string("\r\n\0", 3)) != std::string::npos;
}

}  // namespace

BOOL CFtpClient::FindFirst()
{
    if (!ConnectStart())
        return FALSE;
    if (!m_pConnection)
        return FALSE;
    m_pFinder.reset();
    m_pFinder = std::make_unique<CFtpFileFind>(m_pConnection.get());
    if (!m_pFinder->FindFile(kDocumentMask, 0)) {
        m_pFinder->Close();
        m_pFinder.reset();
        return FALSE;
    }
    return TRUE;
}

BOOL CFtpClient::FindStep()
{
    return m_pFinder ? m_pFinder->FindNextFile() : FALSE;
}

BOOL CFtpClient::FindEnd()
{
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
    return ::GetFileTimeText(time);
}

std::string CFtpClient::GetFileSizeText()
{
    if (!m_pFinder || !m_pFinder->HasLength())
        return {};
    return ::GetFileSizeText(m_pFinder->GetLength());
}

BOOL CFtpClient::Remove(const std::string& strName)
{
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
    try {
        m_pFile = m_pConnection->OpenFile(m_strFileName.c_str(), GENERIC_READ, kDownloadFlags, 1);
        DebugLogVerbose("[FTP] OpenFile(%s).", m_strFileName.c_str());
    } catch (const CInternetException& e) {
        char szError[1024];
        kv::mailbox::ShowStopMessage(nullptr, e.GetErrorMessage(szError, sizeof szError) ? std::string(szError)
                                                                                        : std::string("Error: FindIn()."));
        m_pFile.reset();
    }
    return m_pFile ? TRUE : FALSE;
}

BOOL CFtpClient::Read(LPVOID lpBuffer, DWORD dwCount, LPDWORD lpdwRead)
{
    if (lpdwRead != nullptr)
        *lpdwRead = 0;
    if (!m_pFile)
        return FALSE;
    try {
        const UINT nRead = m_pFile->Read(lpBuffer, dwCount);
        if (lpdwRead != nullptr)
            *lpdwRead = nRead;
        return TRUE;
    } catch (const CInternetException& e) {
        ReportFtpError(e, nullptr);
        return FALSE;
    }
}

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
    if (!ConnectStart())
        return 0;
    DWORD dwLength = 0;
    if (m_pConnection) {
        CFtpFileFind finder(m_pConnection.get());
        if (finder.FindFile(kDocumentMask, 0)) {
            BOOL bMore = TRUE;
            while (bMore) {
                bMore = finder.FindNextFile();
                if (finder.GetFileName() == m_strFileName) {
                    // Lengths past 32 bits are held at the largest one rather than wrapped.
                    const ULONGLONG nLength = finder.GetLength();
                    dwLength = nLength > 0xFFFFFFFFULL ? 0xFFFFFFFFU : static_cast<DWORD>(nLength);
                    break;
                }
            }
        }
        finder.Close();
    }
    if (dwLength == 0)
        kv::mailbox::ShowStopMessage(nullptr, kv::mailbox::LoadText(IDS_FTP_FILE_NOT_FOUND));
    ConnectEnd();
    return dwLength;
}
