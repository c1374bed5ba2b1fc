// A listing of an FTP directory, entry by entry. FindFile reads the whole listing; each
// FindNextFile moves to the following entry and answers FALSE when that entry is the last.
#pragma once

#include "platform/LocalTime.h"
#include "platform/inet/FtpListing.h"
#include "platform/inet/InternetException.h"
#include "platform/inet/WinInetDefs.h"

#include <optional>
#include <string>
#include <vector>

class CFtpConnection;

class CFtpFileFind {
public:
    explicit CFtpFileFind(CFtpConnection* pConnection, DWORD_PTR dwContext = 1);
    ~CFtpFileFind() = default;
    CFtpFileFind(const CFtpFileFind&) = delete;
    CFtpFileFind& operator=(const CFtpFileFind&) = delete;

    // TRUE when at least one entry matches ("*" when no name is given); failures answer FALSE
    // and are kept for GetLastError.
    BOOL FindFile(LPCSTR pstrName = nullptr, DWORD dwFlags = INTERNET_FLAG_RELOAD);
    BOOL FindNextFile();
    void Close();

    // The current entry; empty values before the first FindNextFile or after Close.
    std::string GetFileName() const;
    ULONGLONG GetLength() const;
    BOOL HasLength() const;
    BOOL GetLastWriteTime(SYSTEMTIME& time) const;
    BOOL IsDirectory() const;
    BOOL MatchesMask(DWORD dwMask) const;

    DWORD GetLastError() const { return m_dwLastError; }
    // The failure of the last FindFile, with the server's text; none when it listed (also
    // when nothing matched).
    const std::optional<CInternetException>& GetLastFailure() const { return m_lastFailure; }

private:
    const kv::inet::CFtpFileEntry* Current() const;

    CFtpConnection* m_pConnection;
    std::vector<kv::inet::CFtpFileEntry> m_entries;
    std::size_t m_nNext = 0;  // index of the entry that FindNextFile reaches next
    bool m_bFound = false;
    DWORD m_dwLastError = 0;
    std::optional<CInternetException> m_lastFailure;
};
