/*
 * Appends finished lines to the log file and rotates it by size, for several threads and processes
 * at once. WriteLine takes m_mutex shared, then the named lock, and calls Append, which calls
 * Rotate once the file has grown past the limit; both rely on the locks held by WriteLine. Open
 * takes m_mutex exclusively to swap path, lock and event.
 */
#include "log/DebugLogState.h"

#include "log/DebugLog.h"
#include "platform/LocalTime.h"
#include "platform/Thread.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace kv::log {

namespace {

// The file-name part of the path: what follows the last separator.
std::string FileNamePart(const std::string& strPath)
{
    // Only this part enters the lock's name, so "/a/x.log" and "/b/x.log" share one lock.
    const std::size_t nSeparator = strPath.find_last_of("/\\");
    return nSeparator == std::string::npos ? strPath : strPath.substr(nSeparator + 1);
}

std::string GenerationName(const std::string& strPath, DWORD dwGeneration)
{
    return strPath + "." + std::to_string(dwGeneration);
}

void AppendToFile(const std::string& strPath, const char* pszLine, off_t& nSize)
{
    // Stays -1 on an early return, which tells Append that the size is unknown and no rotation is
    // due.
    nSize = -1;
    // A link planted at the name is never followed, and the file is made for its owner and
    // group only (the umask may take away more, never add). O_NONBLOCK keeps a planted FIFO
    // from blocking; anything but a regular file is refused.
    const int fd = ::open(strPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0640);
    if (fd < 0)
        return;
    struct stat stFile { };
    if (::fstat(fd, &stFile) != 0 || !S_ISREG(stFile.st_mode)) {
        ::close(fd);
        return;
    }
    const std::size_t nLength = std::strlen(pszLine);
    std::size_t nDone = 0;
    while (nDone < nLength) {
        // write may take only part of the line, so the loop goes on from nDone; an error other
        // than EINTR gives up the rest.
        const ssize_t n = ::write(fd, pszLine + nDone, nLength - nDone);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        nDone += static_cast<std::size_t>(n);
    }
    struct stat st { };
    if (::fstat(fd, &st) == 0)
        nSize = st.st_size;
    ::close(fd);
}

}  // namespace

CDebugLogState& DebugLogState()
{
    static CDebugLogState state;
    return state;
}

void CDebugLogState::Open(const std::string& strPath)
{
    // Exclusive, so it waits for writers in progress and never closes a lock that one of them
    // holds.
    std::unique_lock lock(m_mutex);
    m_strPath = strPath.substr(0, kLogPathBuffer - 1);
    m_lock.Close();
    m_restricted.Close();
    m_lock.Create((std::string(DEBUGLOG_MUTEX_PREFIX) + FileNamePart(m_strPath)).c_str());
    m_restricted.Create(DEBUGLOG_RESTRICTED_EVENT, FALSE);
}

void CDebugLogState::Configure(DWORD dwMode, DWORD dwSizeLimit, DWORD dwGenerations)
{
    m_dwMode = dwMode;
    m_dwSizeLimit = dwSizeLimit;
    m_dwGenerations = dwGenerations;
}

DWORD CDebugLogState::WaitRestricted()
{
    std::shared_lock lock(m_mutex);
    return m_restricted.Wait(0);
}

std::string CDebugLogState::Path() const
{
    std::shared_lock lock(m_mutex);
    return m_strPath;
}

void CDebugLogState::WriteLine(const std::string& strPath, const char* pszLine)
{
    // Held shared until after Release, which keeps Open out; threads of this process exclude one
    // another through the named lock. WAIT_ABANDONED counts as acquired, because the wait grants
    // ownership when the previous holder ended without releasing.
    std::shared_lock lock(m_mutex);
    const DWORD dwWait = m_lock.Wait(kLockWaitMs);
    if (dwWait != WAIT_OBJECT_0 && dwWait != WAIT_ABANDONED) {
        ++m_dwDropped;
        return;
    }
    // exchange reads and clears the count in one step, so a drop counted meanwhile by another
    // thread is kept for the next notice.
    if (const DWORD dwDropped = m_dwDropped.exchange(0); dwDropped != 0) {
        char szNotice[128];
        std::snprintf(szNotice, sizeof szNotice, "%u line(s) dropped: the log's lock was not free within %u ms.",
                      static_cast<unsigned>(dwDropped), static_cast<unsigned>(kLockWaitMs));
        Append(strPath, FormatLogLine("ERR", szNotice).c_str());
    }
    Append(strPath, pszLine);
    m_lock.Release();
}

void CDebugLogState::Append(const std::string& strPath, const char* pszLine)
{
    if (m_bCopyToStdout.load()) {
        std::fputs(pszLine, stdout);
        std::fflush(stdout);
    }
    if (!strPath.empty()) {
        off_t nSize = -1;
        AppendToFile(strPath, pszLine, nSize);
        // The sign is tested first, since -1 cast to unsigned would exceed any limit. The line
        // that crosses the limit stays in the old file: with 0x200000, a size of 2097152 is kept
        // and 2097153 rotates.
        if (nSize >= 0 && static_cast<unsigned long long>(nSize) > m_dwSizeLimit.load())
            Rotate(strPath);
    }
}

std::string FormatLogLine(const char* pszLevel, const char* pszMessage)
{
    if (pszMessage == nullptr || pszMessage[0] == '\0')
        return {};
    SYSTEMTIME st;
    GetLocalTime(&st);
    char szPrefix[128];
    const int nPrefix = std::snprintf(szPrefix, sizeof szPrefix, "%.2d/%.2d/%.2d %.2d:%.2d:%.2d.%.3d %s %.3d  ",
                                      st.wYear % 100, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond,
                                      st.wMilliseconds, pszLevel, static_cast<int>(GetCurrentThreadId()));
    if (nPrefix <= 0 || static_cast<std::size_t>(nPrefix) >= sizeof szPrefix)
        return {};
    std::string strLine(szPrefix, static_cast<std::size_t>(nPrefix));
    // Room for the message with CR LF and the terminator behind it.
    const std::size_t nLimit = kLineBuffer - 3;
    static constexpr char kHex[] = "0123456789abcdef";
    for (const char* p = pszMessage; *p != '\0'; ++p) {
        // Unsigned, or bytes from 0x80 on could be negative, pass as control characters and index
        // kHex out of range.
        const auto c = static_cast<unsigned char>(*p);
        const bool bControl = (c < 0x20 && c != '\t') || c == 0x7F;
        // An escape fits whole or not at all: the limit is 1021, so at 1018 bytes a plain
        // character is still added, but a four-byte escape ends the message.
        if (strLine.size() + (bControl ? 4 : 1) > nLimit)
            break;
        if (bControl) {
            strLine += "\\x";
            strLine += kHex[c >> 4];
            strLine += kHex[c & 15];
        } else {
            strLine += static_cast<char>(c);
        }
    }
    strLine += "\r\n";
    return strLine;
}

void CDebugLogState::Rotate(const std::string& strPath)
{
    // Renaming runs from the highest number down, because rename replaces its target. With 3
    // generations, .2 becomes .3 (the old .3 is lost), .1 becomes .2, then the log becomes .1;
    // with 0 the log is deleted. The next append creates a new file.
    DWORD dwGenerations = m_dwGenerations.load();
    if (dwGenerations > kMaxGenerations)
        dwGenerations = kMaxGenerations;
    // Failures (a generation that does not exist yet) are ignored.
    for (DWORD n = dwGenerations; n >= 2; --n)
        std::rename(GenerationName(strPath, n - 1).c_str(), GenerationName(strPath, n).c_str());
    if (dwGenerations >= 1)
        std::rename(strPath.c_str(), GenerationName(strPath, 1).c_str());
    else
        ::unlink(strPath.c_str());
}

}  // namespace kv::log
