#include "platform/File.h"

#include "platform/BufferCopy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <limits>

namespace {

// The texts carry no full stop, because the exception's constructor adds it after the optional
// file name.
constexpr const char* CauseText(int nCause)
{
    switch (nCause) {
    case CFileException::none: return "No error occurred";
    case CFileException::generic: return "An unspecified error occurred";
    case CFileException::fileNotFound: return "The file could not be located";
    case CFileException::badPath: return "All or part of the path is invalid";
    case CFileException::tooManyOpenFiles: return "The permitted number of open files was exceeded";
    case CFileException::accessDenied: return "The file could not be accessed";
    case CFileException::invalidFile: return "There was an attempt to use an invalid file handle";
    case CFileException::removeCurrentDir: return "The current working directory cannot be removed";
    case CFileException::directoryFull: return "There are no more directory entries";
    case CFileException::badSeek: return "There was an error trying to set the file pointer";
    case CFileException::hardIO: return "There was a hardware error";
    case CFileException::sharingViolation: return "The file is in use";
    case CFileException::lockViolation: return "There was an attempt to lock a region that was already locked";
    case CFileException::diskFull: return "The disk is full";
    case CFileException::endOfFile: return "The end of file was reached";
    default: return "An unspecified error occurred";
    }
}

}  // namespace

// The text is built once here, so what() can return a pointer without allocating. Cause
// fileNotFound with "a.txt" gives "The file could not be located: a.txt." Changing the public
// m_cause later does not change the text.
CFileException::CFileException(int cause, LONG lOsError, const char* pszFileName)
    : m_cause(cause), m_lOsError(lOsError), m_strFileName(pszFileName != nullptr ? pszFileName : "")
{
    m_strWhat = CauseText(m_cause);
    if (!m_strFileName.empty())
        m_strWhat += ": " + m_strFileName;
    m_strWhat += '.';
}

BOOL CFileException::GetErrorMessage(LPSTR lpszError, UINT nMaxError, UINT* pnHelpContext) const
{
    if (pnHelpContext != nullptr)
        *pnHelpContext = 0;
    kv::platform::CopyCut(m_strWhat, lpszError, nMaxError);
    return TRUE;
}

// The pointer stays valid only while this exception object lives and is not assigned to.
const char* CFileException::what() const noexcept
{
    return m_strWhat.c_str();
}

// Several errno values share one cause, so the exact error survives only in m_lOsError. ENOSPC,
// EDQUOT and EFBIG, for example, all become diskFull.
int CFileException::OsErrorToException(LONG lOsError)
{
    switch (lOsError) {
    case 0: return none;
    case ENOENT: return fileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP: return badPath;
    case EMFILE:
    case ENFILE: return tooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case EEXIST: return accessDenied;
    case EBADF: return invalidFile;
    case EBUSY:
    case ETXTBSY: return sharingViolation;
    case EDEADLK:
    case ENOLCK: return lockViolation;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return diskFull;
    case ESPIPE:
    case EINVAL:
    case EOVERFLOW: return badSeek;
    case EIO: return hardIO;
    default: return generic;
    }
}

void AfxThrowFileException(int cause, LONG lOsError, const char* pszFileName)
{
    throw CFileException(cause, lOsError, pszFileName);
}

CFile::CFile(LPCSTR lpszFileName, UINT nOpenFlags)
{
    // The call reaches CFile::Open even when a derived class overrides it, since the derived part
    // does not exist yet. Throwing here skips the destructor, which is harmless because a failed
    // Open leaves no descriptor behind.
    CFileException error;
    if (!Open(lpszFileName, nOpenFlags, &error))
        throw error;
}

CFile::~CFile()
{
    // A close failure is dropped here, since a destructor must not throw. Callers that need to
    // know about it call Close first.
    if (m_hFile >= 0)
        ::close(m_hFile);
}

BOOL CFile::Open(LPCSTR lpszFileName, UINT nOpenFlags, CFileException* pError)
{
    if (m_hFile >= 0 || lpszFileName == nullptr || lpszFileName[0] == '\0') {
        if (pError != nullptr)
            *pError =
                CFileException(m_hFile >= 0 ? CFileException::generic : CFileException::badPath, -1, lpszFileName);
        return FALSE;
    }
    int nFlags = O_CLOEXEC;
    switch (nOpenFlags & 3u) {
    case modeRead: nFlags |= O_RDONLY; break;
    case modeWrite: nFlags |= O_WRONLY; break;
    case modeReadWrite: nFlags |= O_RDWR; break;
    default:
        if (pError != nullptr)
            *pError = CFileException(CFileException::generic, -1, lpszFileName);
        return FALSE;
    }
    if (nOpenFlags & modeCreate) {
        nFlags |= O_CREAT;
        if (!(nOpenFlags & modeNoTruncate))
            nFlags |= O_TRUNC;
    }
    const int fd = ::open(lpszFileName, nFlags, 0666);
    if (fd < 0) {
        const int nErrno = errno;
        if (pError != nullptr)
            *pError = CFileException(CFileException::OsErrorToException(nErrno), nErrno, lpszFileName);
        return FALSE;
    }
    m_hFile = fd;
    m_strFileName = lpszFileName;
    return TRUE;
}

void CFile::ThrowOsError(int nErrno) const
{
    throw CFileException(CFileException::OsErrorToException(nErrno), nErrno, m_strFileName.c_str());
}

// Repeats until the buffer is full or the file ends, since one read may deliver less than asked.
// With nCount 100 and 30 bytes left, the first read gives 30, the next gives 0, and the answer is
// 30.
UINT CFile::Read(void* lpBuf, UINT nCount)
{
    if (m_hFile < 0)
        throw CFileException(CFileException::invalidFile, -1, m_strFileName.c_str());
    auto* pBytes = static_cast<unsigned char*>(lpBuf);
    UINT nDone = 0;
    while (nDone < nCount) {
        const ssize_t nRead = ::read(m_hFile, pBytes + nDone, nCount - nDone);
        if (nRead < 0) {
            if (errno == EINTR)
                continue;
            // Bytes read before the failure are in the buffer and the file position has moved past
            // them, but their count is not reported.
            ThrowOsError(errno);
        }
        if (nRead == 0)
            break;
        nDone += static_cast<UINT>(nRead);
    }
    return nDone;
}

// Returning normally means that the system accepted all nCount bytes. After an exception, part of
// the data may already be in the file.
void CFile::Write(const void* lpBuf, UINT nCount)
{
    if (m_hFile < 0)
        throw CFileException(CFileException::invalidFile, -1, m_strFileName.c_str());
    const auto* pBytes = static_cast<const unsigned char*>(lpBuf);
    UINT nDone = 0;
    while (nDone < nCount) {
        const ssize_t nWritten = ::write(m_hFile, pBytes + nDone, nCount - nDone);
        if (nWritten < 0) {
            if (errno == EINTR)
                continue;
            ThrowOsError(errno);
        }
        // A write that makes no progress would repeat this loop forever, so it is treated as a
        // full disk.
        if (nWritten == 0)
            throw CFileException(CFileException::diskFull, ENOSPC, m_strFileName.c_str());
        nDone += static_cast<UINT>(nWritten);
    }
}

ULONGLONG CFile::Seek(LONGLONG lOff, UINT nFrom)
{
    if (m_hFile < 0)
        throw CFileException(CFileException::invalidFile, -1, m_strFileName.c_str());
    int nWhence = SEEK_SET;
    switch (nFrom) {
    case begin: nWhence = SEEK_SET; break;
    case current: nWhence = SEEK_CUR; break;
    case end: nWhence = SEEK_END; break;
    default: throw CFileException(CFileException::badSeek, EINVAL, m_strFileName.c_str());
    }
    // A negative offset is allowed where the result stays at or above 0: Seek(-10, end) in a
    // 100-byte file gives 90. Moving past the end does not enlarge the file until something is
    // written there.
    const off_t nPos = ::lseek(m_hFile, static_cast<off_t>(lOff), nWhence);
    if (nPos < 0)
        throw CFileException(CFileException::badSeek, errno, m_strFileName.c_str());
    return static_cast<ULONGLONG>(nPos);
}

ULONGLONG CFile::GetPosition() const
{
    if (m_hFile < 0)
        throw CFileException(CFileException::invalidFile, -1, m_strFileName.c_str());
    const off_t nPos = ::lseek(m_hFile, 0, SEEK_CUR);
    if (nPos < 0)
        throw CFileException(CFileException::badSeek, errno, m_strFileName.c_str());
    return static_cast<ULONGLONG>(nPos);
}

ULONGLONG CFile::GetLength() const
{
    if (m_hFile < 0)
        throw CFileException(CFileException::invalidFile, -1, m_strFileName.c_str());
    struct stat st { };
    if (::fstat(m_hFile, &st) != 0)
        ThrowOsError(errno);
    return static_cast<ULONGLONG>(st.st_size);
}

void CFile::SetLength(ULONGLONG dwNewLen)
{
    if (m_hFile < 0)
        throw CFileException(CFileException::invalidFile, -1, m_strFileName.c_str());
    // off_t is signed, so a larger length would turn negative in the cast below.
    if (dwNewLen > static_cast<ULONGLONG>(std::numeric_limits<off_t>::max()))
        throw CFileException(CFileException::badSeek, EFBIG, m_strFileName.c_str());
    // The file position does not move, even when it now lies past the new end. Added length reads
    // as zeros.
    if (::ftruncate(m_hFile, static_cast<off_t>(dwNewLen)) != 0)
        ThrowOsError(errno);
}

void CFile::Flush()
{
    if (m_hFile < 0)
        return;
    // EINVAL and EROFS mean that the descriptor does not support syncing, so they do not count as
    // failures.
    if (::fsync(m_hFile) != 0 && errno != EINVAL && errno != EROFS)
        ThrowOsError(errno);
}

void CFile::Close()
{
    if (m_hFile < 0)
        return;
    const int fd = m_hFile;
    // The descriptor is forgotten before closing, so if the close throws, the destructor cannot
    // close the same number again after it has been reused. Linux releases the descriptor even on
    // EINTR, hence no retry.
    m_hFile = -1;
    if (::close(fd) != 0 && errno != EINTR)
        ThrowOsError(errno);
}

void CFile::Abort()
{
    if (m_hFile >= 0)
        ::close(m_hFile);
    m_hFile = -1;
}

void CFile::Rename(LPCSTR lpszOldName, LPCSTR lpszNewName)
{
    if (lpszOldName == nullptr || lpszNewName == nullptr)
        throw CFileException(CFileException::badPath, -1, lpszOldName);
    // An existing target file is replaced. Moving to another file system fails with EXDEV, which
    // is reported as generic.
    if (std::rename(lpszOldName, lpszNewName) != 0) {
        const int nErrno = errno;
        throw CFileException(CFileException::OsErrorToException(nErrno), nErrno, lpszOldName);
    }
}

void CFile::Remove(LPCSTR lpszFileName)
{
    if (lpszFileName == nullptr)
        throw CFileException(CFileException::badPath, -1, nullptr);
    if (::unlink(lpszFileName) != 0) {
        const int nErrno = errno;
        throw CFileException(CFileException::OsErrorToException(nErrno), nErrno, lpszFileName);
    }
}

BOOL CFile::GetStatus(LPCSTR lpszFileName, CFileStatus& rStatus)
{
    struct stat st { };
    if (lpszFileName == nullptr || ::stat(lpszFileName, &st) != 0)
        return FALSE;
    rStatus.m_mtime = static_cast<LONGLONG>(st.st_mtime);
    rStatus.m_size = static_cast<ULONGLONG>(st.st_size);
    rStatus.m_attribute = S_ISDIR(st.st_mode) ? 0x10 : 0;
    rStatus.m_szFullName = lpszFileName;
    return TRUE;
}
