#include "platform/ProfileFile.h"

#include "platform/BufferCopy.h"
#include "platform/Environment.h"
#include "platform/LockedFile.h"
#include "platform/ProfileSnapshot.h"
#include "platform/ProfileText.h"

#include <cstring>
#include <string_view>

namespace kv::platform {

std::string ProfileFilePath(const char* pszFileName)
{
    // The empty path reads as an empty profile, while WritePrivateProfileString refuses it.
    if (pszFileName == nullptr || pszFileName[0] == '\0')
        return {};
    std::string strName = pszFileName;
    // Either separator makes the name a path of its own: "app.ini" goes below SystemDir(), but
    // "data\app.ini" becomes "data/app.ini".
    if (strName.find_first_of("/\\") == std::string::npos)
        return SystemDir() + "/" + strName;
    for (char& c : strName)
        if (c == '\\')
            c = '/';
    return strName;
}

}  // namespace kv::platform

namespace {

using kv::platform::CProfileText;

bool HasLineBreak(const char* psz)
{
    return psz != nullptr && std::strpbrk(psz, "\r\n") != nullptr;
}

}  // namespace

DWORD GetPrivateProfileString(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpDefault, LPSTR lpReturnedString, DWORD nSize,
                              LPCSTR lpFileName)
{
    if (lpReturnedString == nullptr || nSize == 0)
        return 0;
    return kv::platform::CProfileSnapshot(lpFileName)
        .GetString(lpAppName, lpKeyName, lpDefault, lpReturnedString, nSize);
}

UINT GetPrivateProfileInt(LPCSTR lpAppName, LPCSTR lpKeyName, INT nDefault, LPCSTR lpFileName)
{
    if (lpAppName == nullptr || lpKeyName == nullptr)
        return static_cast<UINT>(nDefault);
    return kv::platform::CProfileSnapshot(lpFileName).GetInt(lpAppName, lpKeyName, nDefault);
}

BOOL WritePrivateProfileString(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpString, LPCSTR lpFileName)
{
    const std::string strPath = kv::platform::ProfileFilePath(lpFileName);
    if (strPath.empty() || lpAppName == nullptr)
        return FALSE;
    // A line break, a ']' in a section name or an '=' in a key would change the file's structure.
    if (HasLineBreak(lpAppName) || HasLineBreak(lpKeyName) || HasLineBreak(lpString) ||
        std::strchr(lpAppName, ']') != nullptr || (lpKeyName != nullptr && std::strchr(lpKeyName, '=') != nullptr))
        return FALSE;
    if (lpKeyName != nullptr) {
        const std::string_view key(lpKeyName);
        if (key.empty() || key.front() == '[' || key.front() == ';' || key.front() == ' ' || key.back() == ' ')
            return FALSE;
    }
    const LONG lResult = kv::platform::RewriteFileLocked(strPath, 0644, false, 0755, [&](std::string& strText) {
        CProfileText text(strText);
        if (lpKeyName == nullptr) {
            if (!text.DeleteSection(lpAppName))
                return false;
        } else if (lpString == nullptr) {
            if (!text.DeleteKey(lpAppName, lpKeyName))
                return false;
        } else {
            text.Set(lpAppName, lpKeyName, lpString);
        }
        strText = text.Text();
        return true;
    });
    return lResult == ERROR_SUCCESS ? TRUE : FALSE;
}
