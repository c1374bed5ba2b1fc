/*
 * Turns the library's exceptions into text and errno values into its own causes. GetErrorMessage
 * and what both take their text from the virtual ReportText, so a new exception class has to
 * supply only that.
 */
#include "imaging/ImageException.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace kv::imaging {

bool CImagingException::GetErrorMessage(char* szBuffer, size_t nBufferSize) const
{
    if (szBuffer == nullptr || nBufferSize == 0) {
        return true;
    }
    const std::string strText = ReportText();
    // One byte is kept for the terminator: a 5-byte buffer receives "IMAG" and the 0.
    const size_t nCopy = std::min(strText.size(), nBufferSize - 1);
    std::memcpy(szBuffer, strText.data(), nCopy);
    szBuffer[nCopy] = '\0';
    return true;
}

const char* CImagingException::what() const noexcept
{
    // Building the text may run out of memory, and nothing may leave a noexcept function. The
    // member keeps the returned pointer alive; another call to what on the same object may
    // invalidate it.
    try {
        m_strWhat = ReportText();
    } catch (...) {
        return "image library exception";
    }
    return m_strWhat.c_str();
}

std::string CImageException::ReportText() const
{
    return "IMAGE ERROR";
}

std::string CImageFileException::ReportText() const
{
    switch (m_nCause) {
    case fileNotFound: return "File not found" + (m_strFileName.empty() ? "" : ": " + m_strFileName);
    case accessDenied: return "Access denied" + (m_strFileName.empty() ? "" : ": " + m_strFileName);
    case badSeek: return "Bad seek";
    case hardIO: return "Hardware I/O error";
    case diskFull: return "Disk full";
    case endOfFile: return "Attempted access past end of file";
    // Causes without a text of their own, such as badPath or sharingViolation, end here.
    default: return "File error";
    }
}

int32_t CImageFileException::CauseFromErrno(int nErrno)
{
    switch (nErrno) {
    case ENOENT: return fileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP: return badPath;
    case EMFILE:
    case ENFILE: return tooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS: return accessDenied;
    case EBADF: return invalidFile;
    case ESPIPE:
    case EINVAL: return badSeek;
    case EIO: return hardIO;
    case ENOSPC: return diskFull;
    case EBUSY: return sharingViolation;
    default: return genericException;
    }
}

}  // namespace kv::imaging
