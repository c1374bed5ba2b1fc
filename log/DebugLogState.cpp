#include "log/DebugLogState.h"

#include "log/DebugLog.h"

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
    const std::size_t nSeparator = strPath.find_last_of("/\\");
    return nSeparator == std::string::npos ? strPath : strPath.substr(nSeparator + 1);
}

std::string GenerationName(const std::string& strPath, DWORD dwGeneration)
{
    return strPath + "." + std::to_string(dwGeneration);
}

void AppendToFile(const std::string& strPath, const char* pszLine, off_t& nSize)
{
    nSize = -1;
    const int fd = ::open(strPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    const std::size_t nLength = std::strlen(pszLine);
    std::size_t nDone = 0;
    while (nDone < nLength) {
        const ssize_t n = ::write(fd, pszLine + nDone, nLength - nDone);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        nDone += static_cast<std::size_t>(n);
    }
    struct stat st{};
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
    std::shared_lock lock(m_mutex);
    const DWORD dwWait = m_lock.Wait(INFINITE);
    if (dwWait != WAIT_OBJECT_0 && dwWait != WAIT_ABANDONED)
        return;
    std::fputs(pszLine, stdout);
    std::fflush(stdout);
    if (!strPath.empty()) {
        off_t nSize = -1;
        AppendToFile(strPath, pszLine, nSize);
        if (nSize >= 0 && static_cast<unsigned long long>(nSize) > m_dwSizeLimit.load())
            Rotate(strPath);
    }
    m_lock.Release();
}

void CDebugLogState::Rotate(const std::string& strPath)
{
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
