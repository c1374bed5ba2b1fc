#include "import/StagedFile.h"

#include "imaging/ImageException.h"
#include "log/DebugLog.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {

// Names tried beside an existing file before giving up.
constexpr int kMaxUniqueTries = 1000;

// "scan.tif" -> "scan (n).tif"; a name without an extension gets " (n)" at its end.
std::string NumberedName(const std::string& strName, int n)
{
    const std::string::size_type nDot = strName.rfind('.');
    const std::string strSuffix = " (" + std::to_string(n) + ")";
    if (nDot == std::string::npos || nDot == 0)
        return strName + strSuffix;
    return strName.substr(0, nDot) + strSuffix + strName.substr(nDot);
}

}  // namespace

std::unique_ptr<CStagedFile> CStagedFile::CreateUnique(const std::string& strFolder, const std::string& strName)
{
    const int fdFolder = ::open(strFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fdFolder < 0)
        return nullptr;
    for (int n = 0; n < kMaxUniqueTries; ++n) {
        const std::string strTry = n == 0 ? strName : NumberedName(strName, n);
        const int fd = ::openat(fdFolder, strTry.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0)
            return std::unique_ptr<CStagedFile>(new CStagedFile(strFolder, fdFolder, strTry, fd));
        if (errno != EEXIST)
            break;
    }
    const int nErrno = errno;
    ::close(fdFolder);
    errno = nErrno;
    return nullptr;
}

CStagedFile::CStagedFile(const std::string& strFolder, int fdFolder, std::string strName, int fd)
    : CDiskFile(strFolder + "/" + strName), m_fdFolder(fdFolder), m_strName(std::move(strName))
{
    AdoptDescriptor(fd);
}

CStagedFile::~CStagedFile()
{
    ::close(m_fdFolder);
}

void CStagedFile::Remove()
{
    Close();
    if (m_bRemoved)
        return;
    m_bRemoved = true;
    struct stat stOwn { };
    struct stat stName { };
    if (::fstat(Descriptor(), &stOwn) != 0 ||
        ::fstatat(m_fdFolder, m_strName.c_str(), &stName, AT_SYMLINK_NOFOLLOW) != 0 || stOwn.st_dev != stName.st_dev ||
        stOwn.st_ino != stName.st_ino) {
        DebugLogError("%s the staged name %s no longer names the staged file; it is left alone.",
                      "CStagedFile::Remove()", Name().c_str());
        return;
    }
    if (::unlinkat(m_fdFolder, m_strName.c_str(), 0) != 0)
        throw kv::imaging::CImageFileException(kv::imaging::CImageFileException::CauseFromErrno(errno), errno, Name());
}
