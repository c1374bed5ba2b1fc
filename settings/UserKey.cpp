#include "settings/UserKey.h"

#include "platform/Environment.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kv::settings {
namespace {

constexpr std::size_t kKeyTextSize = 2 * kSerialKeySize;

class CFd {
public:
    explicit CFd(int nFd) : m_nFd(nFd) { }
    ~CFd()
    {
        if (m_nFd >= 0)
            ::close(m_nFd);
    }
    CFd(const CFd&) = delete;
    CFd& operator=(const CFd&) = delete;
    int Get() const { return m_nFd; }
    int Release()
    {
        const int nFd = m_nFd;
        m_nFd = -1;
        return nFd;
    }

private:
    int m_nFd;
};

std::string ErrnoText(const char* pszWhat, const std::string& strPath)
{
    return std::string(pszWhat) + " " + strPath + ": " + std::strerror(errno);
}

// Accepts lower case only, matching what KeyText writes; a key file with upper-case digits is
// malformed.
int HexValue(char ch)
{
    if (ch >= '0' && ch <= '9')
        return ch - '0';
    if (ch >= 'a' && ch <= 'f')
        return ch - 'a' + 10;
    return -1;
}

std::string KeyText(const SerialKey& key)
{
    constexpr char kHexDigits[] = "0123456789abcdef";
    std::string strText;
    for (const std::uint8_t nByte : key) {
        strText += kHexDigits[nByte >> 4];
        strText += kHexDigits[nByte & 0x0F];
    }
    strText += '\n';
    return strText;
}

// write may take only part of the text or be interrupted by a signal, so it is repeated from nDone
// until nothing is left.
bool WriteAll(int nFd, const std::string& strText)
{
    std::size_t nDone = 0;
    while (nDone < strText.size()) {
        const ssize_t nWritten = ::write(nFd, strText.data() + nDone, strText.size() - nDone);
        if (nWritten < 0 && errno == EINTR)
            continue;
        if (nWritten <= 0)
            return false;
        nDone += static_cast<std::size_t>(nWritten);
    }
    return true;
}

// Missing is kept apart from Failed because only a missing file may lead to a new key; a file that
// is refused is never replaced.
enum class ReadResult { Ok, Missing, Failed };

ReadResult ReadKeyFile(const std::string& strPath, SerialKey& key, std::string& strError)
{
    CFd fd(::open(strPath.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (fd.Get() < 0) {
        if (errno == ENOENT)
            return ReadResult::Missing;
        strError = ErrnoText("cannot open key file", strPath);
        return ReadResult::Failed;
    }
    struct stat st { };
    if (::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 077) != 0) {
        strError = "key file " + strPath + " is not a private file of this user";
        return ReadResult::Failed;
    }
    char szText[kKeyTextSize + 2];
    std::size_t nRead = 0;
    while (nRead < sizeof szText) {
        const ssize_t n = ::read(fd.Get(), szText + nRead, sizeof szText - nRead);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            strError = ErrnoText("cannot read key file", strPath);
            return ReadResult::Failed;
        }
        if (n == 0)
            break;
        nRead += static_cast<std::size_t>(n);
    }
    const bool bSizeOk = nRead == kKeyTextSize || (nRead == kKeyTextSize + 1 && szText[kKeyTextSize] == '\n');
    if (!bSizeOk) {
        strError = "key file " + strPath + " is malformed";
        return ReadResult::Failed;
    }
    for (std::size_t i = 0; i < kSerialKeySize; ++i) {
        const int nHigh = HexValue(szText[2 * i]);
        const int nLow = HexValue(szText[2 * i + 1]);
        if (nHigh < 0 || nLow < 0) {
            strError = "key file " + strPath + " is malformed";
            return ReadResult::Failed;
        }
        key[i] = static_cast<std::uint8_t>(nHigh << 4 | nLow);
    }
    return ReadResult::Ok;
}

// Writes a fresh key beside the final name and links it into place. The link never replaces
// a key that another process created meanwhile: its key is kept, and ours is dropped.
bool CreateKeyFile(const std::string& strPath, std::string& strError)
{
    SerialKey key{};
    if (!GetRandomBytes(key.data(), key.size())) {
        strError = "no random source for the key";
        return false;
    }
    // mkostemp replaces the six X in place, so strTemp afterwards holds the real name for the link
    // and unlink.
    std::string strTemp = strPath + ".XXXXXX";
    CFd fd(::mkostemp(strTemp.data(), O_CLOEXEC));
    if (fd.Get() < 0) {
        strError = ErrnoText("cannot create key file", strTemp);
        return false;
    }
    // The content is synced before the link, so the final name never stands for a half-written
    // key.
    const bool bWritten = ::fchmod(fd.Get(), 0600) == 0 && WriteAll(fd.Get(), KeyText(key)) && ::fsync(fd.Get()) == 0;
    // Closed by hand because a failing close has to count as a failed write; Release prevents a
    // second close.
    const int nClose = ::close(fd.Release());
    bool bOk = bWritten && nClose == 0;
    if (!bOk)
        strError = ErrnoText("cannot write key file", strTemp);
    else if (::link(strTemp.c_str(), strPath.c_str()) != 0 && errno != EEXIST) {
        strError = ErrnoText("cannot create key file", strPath);
        bOk = false;
    }
    ::unlink(strTemp.c_str());
    return bOk;
}

}  // namespace

bool GetRandomBytes(void* pBuffer, std::size_t nSize)
{
    auto* pBytes = static_cast<unsigned char*>(pBuffer);
    std::size_t nDone = 0;
    while (nDone < nSize) {
        const ssize_t n = ::getrandom(pBytes + nDone, nSize - nDone, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        nDone += static_cast<std::size_t>(n);
    }
    // If getrandom stopped early, the device below fills only the bytes from nDone on.
    if (nDone == nSize)
        return true;
    // Kernels without getrandom: the random device.
    CFd fd(::open("/dev/urandom", O_RDONLY | O_CLOEXEC));
    if (fd.Get() < 0)
        return false;
    while (nDone < nSize) {
        const ssize_t n = ::read(fd.Get(), pBytes + nDone, nSize - nDone);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        nDone += static_cast<std::size_t>(n);
    }
    return true;
}

std::optional<unsigned> GetRandomBelow(unsigned nBound)
{
    if (nBound == 0)
        return std::nullopt;
    // Draw until the value falls below the largest multiple of nBound.
    const std::uint32_t nLimit = UINT32_MAX - UINT32_MAX % nBound;
    for (;;) {
        std::uint32_t nValue = 0;
        if (!GetRandomBytes(&nValue, sizeof nValue))
            return std::nullopt;
        if (nValue < nLimit)
            return nValue % nBound;
    }
}

std::optional<SerialKey> LoadUserKey(const std::string& strUserDir, bool bCreate, std::string& strError)
{
    if (strUserDir.empty()) {
        strError = "no per-user folder";
        return std::nullopt;
    }
    const std::string strPath = strUserDir + "/" + kUserKeyFileName;
    SerialKey key{};
    for (int nTry = 0; nTry < 2; ++nTry) {
        switch (ReadKeyFile(strPath, key, strError)) {
        case ReadResult::Ok: return key;
        case ReadResult::Failed: return std::nullopt;
        case ReadResult::Missing: break;
        }
        if (!bCreate) {
            strError = "no key file " + strPath;
            return std::nullopt;
        }
        if (!kv::platform::MakeDirectories(strUserDir, 0700)) {
            strError = "cannot create folder " + strUserDir;
            return std::nullopt;
        }
        if (!CreateKeyFile(strPath, strError))
            return std::nullopt;
    }
    strError = "key file " + strPath + " vanished";
    return std::nullopt;
}

}  // namespace kv::settings
