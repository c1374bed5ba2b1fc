/*
 * Implements the raw, system-call end of a file class over one POSIX descriptor. Open,
 * OpenExisting and Create all lead to OpenWithFlags, which leaves a usable m_fd, a raw position of
 * 0 and a dropped buffer. The raw calls then fetch the descriptor through RequireDescriptor, which
 * throws when there is none, and update m_nRawPosition as they go. After AdoptDescriptor the same
 * open and close calls only rewind, truncate or flush the descriptor that was handed in.
 */
#include "imaging/DiskFile.h"

#include "imaging/ImageException.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace kv::imaging {
namespace {

int AccessFlags(OpenMode eMode)
{
    switch (eMode) {
    case OpenMode::Read: return O_RDONLY;
    case OpenMode::Write: return O_WRONLY;
    case OpenMode::ReadWrite: return O_RDWR;
    default: throw CImageFileException(CImageFileException::genericException);
    }
}

}  // namespace

CDiskFile::CDiskFile(std::string strPath) : m_strPath(std::move(strPath)) { }

// Flush has to run here, while virtual calls still reach this class; in the base destructor they
// no longer would. Its exceptions are swallowed because one leaving a destructor ends the program,
// so a caller who must learn of a failed last write calls Close first. An adopted descriptor is
// closed here too.
CDiskFile::~CDiskFile()
{
    if (m_fd >= 0) {
        try {
            Flush();
        } catch (...) { }
        ::close(m_fd);
    }
}

int CDiskFile::RequireDescriptor() const
{
    if (m_fd < 0) {
        throw CImageFileException(CImageFileException::fileNotFound);
    }
    return m_fd;
}

size_t CDiskFile::RawRead(void* pBuffer, size_t nCount)
{
    const int fd = RequireDescriptor();
    auto* pDest = static_cast<uint8_t*>(pBuffer);
    size_t nDone = 0;
    // One read may deliver less than asked, so the loop goes on until the count is met or read
    // answers 0, the end of the file. With 100 bytes asked and 60 left, the reads give 60 and then
    // 0, and the result is 60 without an exception.
    while (nDone < nCount) {
        const ssize_t n = ::read(fd, pDest + nDone, nCount - nDone);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw CImageFileException(CImageFileException::CauseFromErrno(errno), errno, m_strPath);
        }
        if (n == 0) {
            break;
        }
        nDone += static_cast<size_t>(n);
    }
    m_nRawPosition += static_cast<int64_t>(nDone);
    return nDone;
}

size_t CDiskFile::RawWrite(const void* pBuffer, size_t nCount)
{
    const int fd = RequireDescriptor();
    const auto* pSource = static_cast<const uint8_t*>(pBuffer);
    size_t nDone = 0;
    while (nDone < nCount) {
        const ssize_t n = ::write(fd, pSource + nDone, nCount - nDone);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw CImageFileException(CImageFileException::CauseFromErrno(errno), errno, m_strPath);
        }
        nDone += static_cast<size_t>(n);
        // Counted piece by piece, so that a failure halfway still leaves the position after the
        // bytes already written. A normal return means that all nCount bytes went out.
        m_nRawPosition += n;
    }
    return nCount;
}

int64_t CDiskFile::RawPosition()
{
    RequireDescriptor();
    return m_nRawPosition;
}

int64_t CDiskFile::RawSeek(int64_t nOffset, SeekOrigin eOrigin)
{
    const int fd = RequireDescriptor();
    int nWhence = SEEK_SET;
    switch (eOrigin) {
    case SeekOrigin::Begin: nWhence = SEEK_SET; break;
    case SeekOrigin::End: nWhence = SEEK_END; break;
    case SeekOrigin::Current: nWhence = SEEK_CUR; break;
    default: throw CImageFileException(CImageFileException::genericException);
    }
    // lseek answers the resulting offset from the start of the file, whatever the origin: -10 from
    // the end of a 100-byte file gives 90, which is stored as it is.
    const off_t n = ::lseek(fd, static_cast<off_t>(nOffset), nWhence);
    if (n < 0) {
        throw CImageFileException(CImageFileException::badSeek, errno, m_strPath);
    }
    m_nRawPosition = n;
    return n;
}

void CDiskFile::AdoptDescriptor(int fd)
{
    // Close gives up a descriptor this object opened itself and leaves -1, for which the second
    // close does nothing but fail. An adopted one survives Close and is released by that second
    // call.
    if (m_fd >= 0) {
        Close();
        ::close(m_fd);
    }
    m_fd = fd;
    m_bAdopted = true;
    // The descriptor may arrive at any offset, so the position starts from where it stands. One
    // that cannot seek answers -1 and counts as 0.
    const off_t nAt = ::lseek(fd, 0, SEEK_CUR);
    m_nRawPosition = nAt > 0 ? nAt : 0;
    m_bOpen = true;
    DropBuffer();
}

void CDiskFile::OpenWithFlags(int nFlags)
{
    if (m_bAdopted) {
        // The adopted descriptor stands for the file: rewind it instead of opening the path.
        Flush();
        // Of the flags only O_TRUNC matters here; the access mode stays the one the descriptor was
        // opened with.
        if ((nFlags & O_TRUNC) != 0 && ::ftruncate(m_fd, 0) != 0) {
            throw CImageFileException(CImageFileException::CauseFromErrno(errno), errno, m_strPath);
        }
        RawSeek(0, SeekOrigin::Begin);
        m_bOpen = true;
        DropBuffer();
        return;
    }
    if (m_fd >= 0) {
        Close();
    }
    // O_CLOEXEC keeps the descriptor from leaking into programs started with exec. The mode 0644
    // is used only when O_CREAT makes a new file, and the umask still applies.
    const int fd = ::open(m_strPath.c_str(), nFlags | O_CLOEXEC, 0644);
    if (fd < 0) {
        throw CImageFileException(CImageFileException::CauseFromErrno(errno), errno, m_strPath);
    }
    m_fd = fd;
    m_nRawPosition = 0;
    m_bOpen = true;
    DropBuffer();
}

void CDiskFile::Open(OpenMode eMode)
{
    OpenWithFlags(AccessFlags(eMode) | O_CREAT);
}

void CDiskFile::OpenExisting(OpenMode eMode)
{
    OpenWithFlags(AccessFlags(eMode));
}

void CDiskFile::Create()
{
    OpenWithFlags(O_WRONLY | O_CREAT | O_TRUNC);
    Close();
}

void CDiskFile::Remove()
{
    if (m_bAdopted) {
        // Its name may no longer be this file's: only the owner of the descriptor can tell.
        throw CImageFileException(CImageFileException::accessDenied, EPERM, m_strPath);
    }
    if (m_fd >= 0) {
        Close();
    }
    if (::unlink(m_strPath.c_str()) != 0) {
        throw CImageFileException(CImageFileException::CauseFromErrno(errno), errno, m_strPath);
    }
}

void CDiskFile::Close()
{
    if (m_fd < 0) {
        m_bOpen = false;
        return;
    }
    // Must come before the descriptor is closed, since pending bytes could not be written
    // afterwards.
    Flush();
    if (m_bAdopted) {
        m_bOpen = false;
        DropBuffer();
        return;
    }
    ::close(m_fd);
    m_fd = -1;
    m_bOpen = false;
    DropBuffer();
}

bool CDiskFile::Exists()
{
    struct stat st { };
    if (m_bAdopted) {
        return ::fstat(m_fd, &st) == 0;
    }
    return ::stat(m_strPath.c_str(), &st) == 0;
}

int64_t CDiskFile::Size()
{
    struct stat st { };
    // Asking the descriptor when there is one gives the right file even if its path has since been
    // renamed or removed.
    const int nResult = m_fd >= 0 ? ::fstat(m_fd, &st) : ::stat(m_strPath.c_str(), &st);
    if (nResult != 0) {
        throw CImageFileException(CImageFileException::CauseFromErrno(errno), errno, m_strPath);
    }
    return st.st_size;
}

void CDiskFile::Rename(const std::string& strNewPath)
{
    if (std::rename(m_strPath.c_str(), strNewPath.c_str()) != 0) {
        throw CImageFileException(CImageFileException::CauseFromErrno(errno), errno, m_strPath);
    }
    // An open descriptor follows the file through the rename, so only the stored path changes, and
    // only after success.
    m_strPath = strNewPath;
}

void CDiskFile::SetLength(int64_t nLength)
{
    // Pending bytes go out first; written after the cut, they could lengthen the file again.
    Flush();
    if (::ftruncate(RequireDescriptor(), static_cast<off_t>(nLength)) != 0) {
        throw CImageFileException(CImageFileException::CauseFromErrno(errno), errno, m_strPath);
    }
}

int64_t CDiskFile::Length()
{
    Flush();
    // Size alone would fall back to the path; this makes a file that is not open an error.
    RequireDescriptor();
    return Size();
}

}  // namespace kv::imaging
