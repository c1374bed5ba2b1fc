#include "platform/LockedFile.h"

#include "platform/Environment.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

namespace kv::platform {

namespace {

// Closes a descriptor when it goes out of scope.
class CFd {
public:
    explicit CFd(int fd = -1) : m_fd(fd) { }
    ~CFd()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    CFd(const CFd&) = delete;
    CFd& operator=(const CFd&) = delete;
    CFd(CFd&& other) noexcept : m_fd(other.Release()) { }
    CFd& operator=(CFd&& other) noexcept
    {
        if (this != &other) {
            if (m_fd >= 0)
                ::close(m_fd);
            m_fd = other.Release();
        }
        return *this;
    }
    int Get() const { return m_fd; }
    int Release()
    {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }

private:
    int m_fd;
};

// On false, errno still holds the write's error, which the caller reports.
bool WriteAll(int fd, const std::string& strText)
{
    std::size_t nDone = 0;
    while (nDone < strText.size()) {
        const ssize_t n = ::write(fd, strText.data() + nDone, strText.size() - nDone);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        nDone += static_cast<std::size_t>(n);
    }
    return true;
}

// Takes an exclusive flock, polling (flock has no time-out); false with errno EWOULDBLOCK when
// it is still taken after nMilliseconds.
bool LockWithin(int fd, unsigned nMilliseconds)
{
    using Clock = std::chrono::steady_clock;
    // The steady clock keeps the wait correct when the system time is changed.
    const auto deadline = Clock::now() + std::chrono::milliseconds(nMilliseconds);
    auto pause = std::chrono::microseconds(200);
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
            return true;
        if (errno != EWOULDBLOCK && errno != EINTR)
            return false;
        const auto now = Clock::now();
        if (now >= deadline) {
            errno = EWOULDBLOCK;
            return false;
        }
        // The pauses run 200, 400, 800 microseconds and so on up to 10 milliseconds, and the last
        // is cut to the time left. The lock is tried before the deadline is checked, so even a
        // wait of 0 makes one attempt.
        std::this_thread::sleep_for(std::min<Clock::duration>(pause, deadline - now));
        pause = std::min<std::chrono::microseconds>(pause * 2, std::chrono::milliseconds(10));
    }
}

// "a.ini" gives ".", "/a.ini" gives "/" and "/x/a.ini" gives "/x".
std::string FolderOf(const std::string& strPath)
{
    const std::size_t nSlash = strPath.find_last_of('/');
    if (nSlash == std::string::npos)
        return ".";
    return nSlash == 0 ? std::string("/") : strPath.substr(0, nSlash);
}

}  // namespace

LONG FileErrnoToWin32(int nErrno)
{
    switch (nErrno) {
    case ENOENT: return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS:
    case ELOOP: return ERROR_ACCESS_DENIED;
    case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    default: return ERROR_CANTWRITE;
    }
}

ReadOutcome ReadWholeFile(const std::string& strPath, std::string& strText)
{
    strText.clear();
    CFd fd(::open(strPath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (fd.Get() < 0)
        return errno == ENOENT ? ReadOutcome::Missing : ReadOutcome::Failed;
    struct stat st { };
    if (::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode) ||
        static_cast<std::size_t>(st.st_size) > kMaxSharedFileSize)
        return ReadOutcome::Failed;
    std::vector<char> buffer(65536);
    for (;;) {
        const ssize_t n = ::read(fd.Get(), buffer.data(), buffer.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            strText.clear();
            return ReadOutcome::Failed;
        }
        if (n == 0)
            break;
        strText.append(buffer.data(), static_cast<std::size_t>(n));
        if (strText.size() > kMaxSharedFileSize) {
            strText.clear();
            return ReadOutcome::Failed;
        }
    }
    return ReadOutcome::Read;
}

LONG RewriteFileLocked(const std::string& strPath, unsigned int nNewMode, bool bForceMode, unsigned int nDirMode,
                       const std::function<bool(std::string& strText)>& edit)
{
    const std::string strFolder = FolderOf(strPath);
    if (!MakeDirectories(strFolder, nDirMode))
        return FileErrnoToWin32(errno == 0 ? EACCES : errno);

    const std::string strLock = strPath + ".lock";
    CFd lock(
        ::open(strLock.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, static_cast<mode_t>(nNewMode)));
    // Another user's lock file may be read-only to us; flock works on it all the same.
    if (lock.Get() < 0 && errno == EACCES)
        lock = CFd(::open(strLock.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    if (lock.Get() < 0)
        return FileErrnoToWin32(errno);
    if (!LockWithin(lock.Get(), kFileLockWaitMs))
        return errno == EWOULDBLOCK ? ERROR_LOCK_VIOLATION : ERROR_CANTWRITE;

    std::string strText;
    if (ReadWholeFile(strPath, strText) == ReadOutcome::Failed)
        return ERROR_CANTREAD;
    if (!edit(strText))
        return ERROR_SUCCESS;

    mode_t nMode = static_cast<mode_t>(nNewMode);
    struct stat st { };
    if (!bForceMode && ::stat(strPath.c_str(), &st) == 0)
        nMode = st.st_mode & 07777;

    std::string strTemp = strPath + ".XXXXXX";
    CFd temp(::mkstemp(strTemp.data()));
    if (temp.Get() < 0)
        return FileErrnoToWin32(errno);
    const bool bWritten = ::fchmod(temp.Get(), nMode) == 0 && WriteAll(temp.Get(), strText) && ::fsync(temp.Get()) == 0;
    const int nWriteErrno = errno;
    if (!bWritten || ::close(temp.Release()) != 0) {
        ::unlink(strTemp.c_str());
        return bWritten ? ERROR_CANTWRITE : FileErrnoToWin32(nWriteErrno);
    }
    if (std::rename(strTemp.c_str(), strPath.c_str()) != 0) {
        const int nErrno = errno;
        ::unlink(strTemp.c_str());
        return FileErrnoToWin32(nErrno);
    }
    return ERROR_SUCCESS;
}

}  // namespace kv::platform
