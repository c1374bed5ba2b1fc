#include "platform/inet/FtpFileFind.h"

#include "platform/inet/FtpConnection.h"
#include "platform/inet/InternetException.h"

CFtpFileFind::CFtpFileFind(CFtpConnection* pConnection, DWORD_PTR /*dwContext*/) : m_pConnection(pConnection) { }

BOOL CFtpFileFind::FindFile(LPCSTR pstrName, DWORD /*dwFlags*/)
{
    Close();
    // Close does not touch the stored failure, so it is cleared here.
    m_lastFailure.reset();
    if (m_pConnection == nullptr) {
        m_dwLastError = ERROR_INTERNET_INCORRECT_HANDLE_STATE;
        m_lastFailure.emplace(m_dwLastError);
        return FALSE;
    }
    try {
        m_entries = m_pConnection->ListFiles(pstrName != nullptr && *pstrName != '\0' ? pstrName : "*");
    } catch (const CInternetException& e) {
        m_dwLastError = e.m_dwError;
        m_lastFailure = e;
        return FALSE;
    }
    // An empty listing sets an error code but no m_lastFailure, which lets a caller tell it from a
    // real failure.
    m_dwLastError = m_entries.empty() ? static_cast<DWORD>(ERROR_FILE_NOT_FOUND) : 0;
    return m_entries.empty() ? FALSE : TRUE;
}

BOOL CFtpFileFind::FindNextFile()
{
    if (m_nNext >= m_entries.size())
        return FALSE;
    m_bFound = true;
    ++m_nNext;
    // With three entries the calls answer TRUE, TRUE, FALSE, and the third entry is still current
    // after the FALSE. A loop must therefore use the entry before it tests the result.
    return m_nNext < m_entries.size() ? TRUE : FALSE;
}

void CFtpFileFind::Close()
{
    m_entries.clear();
    m_nNext = 0;
    m_bFound = false;
}

const kv::inet::CFtpFileEntry* CFtpFileFind::Current() const
{
    return m_bFound && m_nNext > 0 && m_nNext <= m_entries.size() ? &m_entries[m_nNext - 1] : nullptr;
}

std::string CFtpFileFind::GetFileName() const
{
    const auto* pEntry = Current();
    return pEntry != nullptr ? pEntry->m_strName : std::string();
}

ULONGLONG CFtpFileFind::GetLength() const
{
    const auto* pEntry = Current();
    // An unknown size also gives 0; HasLength tells it from an empty file.
    return pEntry != nullptr && pEntry->m_nSize ? *pEntry->m_nSize : 0;
}

BOOL CFtpFileFind::HasLength() const
{
    const auto* pEntry = Current();
    return pEntry != nullptr && pEntry->m_nSize ? TRUE : FALSE;
}

BOOL CFtpFileFind::GetLastWriteTime(SYSTEMTIME& time) const
{
    const auto* pEntry = Current();
    if (pEntry == nullptr || !pEntry->m_time)
        return FALSE;
    time = *pEntry->m_time;
    return TRUE;
}

BOOL CFtpFileFind::IsDirectory() const
{
    return MatchesMask(FILE_ATTRIBUTE_DIRECTORY);
}

BOOL CFtpFileFind::MatchesMask(DWORD dwMask) const
{
    const auto* pEntry = Current();
    if (pEntry == nullptr)
        return FALSE;
    // Files carry only FILE_ATTRIBUTE_NORMAL and folders only FILE_ATTRIBUTE_DIRECTORY, so other
    // attribute bits never match.
    const DWORD dwAttributes = pEntry->m_bDirectory ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
    return (dwAttributes & dwMask) != 0 ? TRUE : FALSE;
}
