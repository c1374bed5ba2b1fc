#include "platform/Environment.h"

#include "platform/BufferCopy.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#ifndef KV_DEFAULT_SYSTEM_DIR
#define KV_DEFAULT_SYSTEM_DIR "/var/lib/korvel"
#endif

namespace kv::platform {

// A result of nSize or more means that nothing was copied: "/tmp/" needs 6 bytes, so a size of 6
// answers 5, and a size of 5 answers 6. A null buffer just asks for the size.
DWORD CopyToBuffer(const std::string& strText, LPSTR lpBuffer, DWORD nSize)
{
    if (strText.size() + 1 > nSize || lpBuffer == nullptr) {
        if (lpBuffer != nullptr && nSize > 0)
            lpBuffer[0] = '\0';
        return static_cast<DWORD>(strText.size() + 1);
    }
    std::memcpy(lpBuffer, strText.data(), strText.size());
    lpBuffer[strText.size()] = '\0';
    return static_cast<DWORD>(strText.size());
}

DWORD CopyCut(const std::string& strText, LPSTR lpBuffer, DWORD nSize)
{
    if (lpBuffer == nullptr || nSize == 0)
        return 0;
    // nSize - 1 cannot wrap because 0 was turned away above. "abcdef" with a size of 4 leaves
    // "abc" and answers 3.
    const std::size_t nCopy = strText.size() < nSize - 1 ? strText.size() : nSize - 1;
    std::memcpy(lpBuffer, strText.data(), nCopy);
    lpBuffer[nCopy] = '\0';
    return static_cast<DWORD>(nCopy);
}

// An unset variable and an empty one look the same here, so callers fall back to their default for
// both.
std::string GetEnv(const char* pszName)
{
    const char* pszValue = std::getenv(pszName);
    return pszValue != nullptr ? std::string(pszValue) : std::string();
}

namespace {

std::string WithoutTrailingSlash(std::string strPath)
{
    // The last remaining character is kept, so "/" stays the root folder and does not become
    // empty.
    while (strPath.size() > 1 && strPath.back() == '/')
        strPath.pop_back();
    return strPath;
}

std::string HomeDir()
{
    std::string strHome = GetEnv("HOME");
    if (!strHome.empty())
        return strHome;
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* pResult = nullptr;
    // The entry's strings lie in buffer, so the folder is returned as a string of its own before
    // the buffer goes.
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &pResult) == 0 && pResult != nullptr &&
        pResult->pw_dir != nullptr)
        return pResult->pw_dir;
    return "/";
}

}  // namespace

std::string SystemDir()
{
    const std::string strDir = GetEnv("KV_SYSTEM_DIR");
    return WithoutTrailingSlash(strDir.empty() ? std::string(KV_DEFAULT_SYSTEM_DIR) : strDir);
}

std::string UserDir()
{
    const std::string strDir = GetEnv("KV_USER_DIR");
    if (!strDir.empty())
        return WithoutTrailingSlash(strDir);
    const std::string strConfig = GetEnv("XDG_CONFIG_HOME");
    // XDG asks relative values to be ignored.
    if (!strConfig.empty() && strConfig[0] == '/')
        return WithoutTrailingSlash(strConfig) + "/korvel";
    return WithoutTrailingSlash(HomeDir()) + "/.config/korvel";
}

std::string RuntimeDir()
{
    const std::string strDir = GetEnv("KV_RUNTIME_DIR");
    if (!strDir.empty())
        return WithoutTrailingSlash(strDir);
    // XDG asks relative values to be ignored.
    const std::string strXdg = GetEnv("XDG_RUNTIME_DIR");
    if (!strXdg.empty() && strXdg[0] == '/')
        return WithoutTrailingSlash(strXdg) + "/korvel";
    return FallbackRuntimeDir("/tmp");
}

// The user's number keeps users apart in a shared folder: user 1000 gets "/tmp/korvel-1000".
std::string FallbackRuntimeDir(const std::string& strBase)
{
    return WithoutTrailingSlash(strBase) + "/korvel-" + std::to_string(geteuid());
}

bool EnsurePrivateDir(const std::string& strPath)
{
    // The mode is set explicitly: the umask may only have taken bits away.
    if (mkdir(strPath.c_str(), 0700) == 0)
        chmod(strPath.c_str(), 0700);
    else if (errno != EEXIST)
        return false;
    struct stat st { };
    return lstat(strPath.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 022) == 0;
}

bool PrepareRuntimeDir()
{
    const std::string strDir = RuntimeDir();
    // A folder named on purpose is used as it is; only a missing one is made, for this user.
    if (!GetEnv("KV_RUNTIME_DIR").empty())
        return MakeDirectories(strDir, 0700);
    return EnsurePrivateDir(strDir);
}

std::string TempDir()
{
    // Answers without a trailing slash, unlike GetTempPath, which adds one as Win32 callers
    // expect.
    const std::string strDir = WithoutTrailingSlash(GetEnv("TMPDIR"));
    return strDir.empty() ? std::string("/tmp") : strDir;
}

bool MakeDirectories(const std::string& strPath, unsigned int nMode)
{
    if (strPath.empty())
        return false;
    struct stat st { };
    if (stat(strPath.c_str(), &st) == 0)
        return S_ISDIR(st.st_mode);
    const std::size_t nSlash = strPath.find_last_of('/');
    if (nSlash != std::string::npos && nSlash > 0 && !MakeDirectories(strPath.substr(0, nSlash), nMode))
        return false;
    if (mkdir(strPath.c_str(), static_cast<mode_t>(nMode)) == 0)
        return true;
    return errno == EEXIST && stat(strPath.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace kv::platform

DWORD GetTempPath(DWORD nBufferLength, LPSTR lpBuffer)
{
    std::string strDir = kv::platform::GetEnv("TMPDIR");
    if (strDir.empty())
        strDir = "/tmp";
    if (strDir.back() != '/')
        strDir += '/';
    return kv::platform::CopyToBuffer(strDir, lpBuffer, nBufferLength);
}

DWORD GetCurrentDirectory(DWORD nBufferLength, LPSTR lpBuffer)
{
    std::vector<char> buffer(4096);
    while (getcwd(buffer.data(), buffer.size()) == nullptr) {
        // Only a buffer that is too small is worth another try. It doubles from 4096 bytes up to 2
        // MiB; after that, or on any other error, the answer is 0.
        if (errno != ERANGE || buffer.size() > (1u << 20))
            return 0;
        buffer.resize(buffer.size() * 2);
    }
    return kv::platform::CopyToBuffer(buffer.data(), lpBuffer, nBufferLength);
}

DWORD GetEnvironmentVariable(LPCSTR lpName, LPSTR lpBuffer, DWORD nSize)
{
    if (lpName == nullptr)
        return 0;
    // Asked directly and not through GetEnv, so that an unset variable leaves the buffer
    // untouched, while an empty one writes an empty string. Both answer 0 when there is room.
    const char* pszValue = std::getenv(lpName);
    if (pszValue == nullptr)
        return 0;
    return kv::platform::CopyToBuffer(pszValue, lpBuffer, nSize);
}

UINT GetWindowsDirectory(LPSTR lpBuffer, UINT uSize)
{
    return kv::platform::CopyToBuffer(kv::platform::SystemDir(), lpBuffer, uSize);
}
