#include "platform/NamedObjectFile.h"

#include "platform/Environment.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>

namespace kv::platform {

namespace {

// File names stay well inside NAME_MAX: a longer encoded name keeps its start and gains a
// hash of the whole name, so that distinct long names stay distinct.
constexpr std::size_t kMaxEncodedName = 200;
constexpr std::size_t kHashedPrefix = 180;

std::uint64_t HashName(const char* pszName)
{
    std::uint64_t nHash = 14695981039346656037ull;  // FNV-1a
    for (const char* p = pszName; *p != '\0'; ++p) {
        nHash ^= static_cast<unsigned char>(*p);
        nHash *= 1099511628211ull;
    }
    return nHash;
}

bool IsPlainNameByte(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
        c == '-';
}

LONG ErrnoToWin32(int nErrno)
{
    switch (nErrno) {
    case ENOENT: return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS: return ERROR_ACCESS_DENIED;
    case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    default: return ERROR_INVALID_HANDLE;
    }
}

}  // namespace

NamedObjectFile::~NamedObjectFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

std::string NamedObjectPath(const char* pszKind, const char* pszName)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string strEncoded;
    for (const char* p = pszName; *p != '\0'; ++p) {
        const auto c = static_cast<unsigned char>(*p);
        if (IsPlainNameByte(c)) {
            strEncoded += static_cast<char>(c);
        } else {
            strEncoded += '%';
            strEncoded += kHex[c >> 4];
            strEncoded += kHex[c & 15];
        }
    }
    if (strEncoded.size() > kMaxEncodedName) {
        char szHash[20];
        std::snprintf(szHash, sizeof szHash, "~%016llx", static_cast<unsigned long long>(HashName(pszName)));
        strEncoded = strEncoded.substr(0, kHashedPrefix) + szHash;
    }
    return RuntimeDir() + "/kv-" + pszKind + "-" + strEncoded;
}

LONG OpenNamedObjectFile(const char* pszKind, const char* pszName, NamedObjectFile& file)
{
    const std::string strPath = NamedObjectPath(pszKind, pszName);
    if (strPath.empty())
        return ERROR_FILENAME_EXCED_RANGE;
    if (!PrepareRuntimeDir())
        return ERROR_ACCESS_DENIED;
    // O_NONBLOCK keeps a planted FIFO from blocking the open; the type is checked below.
    constexpr int kFlags = O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;
    for (int nTry = 0; nTry < 8; ++nTry) {
        bool bWritable = true;
        // Open an existing file without O_CREAT first: in a sticky world-writable folder named
        // by KV_RUNTIME_DIR the system refuses O_CREAT on another user's file.
        int fd = ::open(strPath.c_str(), O_RDWR | kFlags);
        if (fd < 0 && (errno == EACCES || errno == EROFS)) {
            bWritable = false;
            fd = ::open(strPath.c_str(), O_RDONLY | kFlags);
        }
        if (fd < 0 && errno == ENOENT) {
            bWritable = true;
            fd = ::open(strPath.c_str(), O_RDWR | O_CREAT | O_EXCL | kFlags, 0600);
            if (fd < 0 && errno == EEXIST)
                continue;  // another process created it meanwhile: open that one
        }
        if (fd < 0)
            return ErrnoToWin32(errno);
        struct stat st { };
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            ::close(fd);
            return ERROR_INVALID_HANDLE;
        }
        file.m_fd = fd;
        file.m_bWritable = bWritable;
        return ERROR_SUCCESS;
    }
    return ERROR_INVALID_HANDLE;
}

bool ReadStateByte(int fd)
{
    char c = '0';
    ssize_t n;
    do {
        n = ::pread(fd, &c, 1, 0);
    } while (n < 0 && errno == EINTR);
    return n == 1 && c == '1';
}

void WriteStateByte(int fd, bool bSet)
{
    const char c = bSet ? '1' : '0';
    ssize_t n;
    do {
        n = ::pwrite(fd, &c, 1, 0);
    } while (n < 0 && errno == EINTR);
}

}  // namespace kv::platform
