#include "platform/ProfileFile.h"

#include "platform/BufferCopy.h"
#include "platform/Environment.h"
#include "platform/LockedFile.h"
#include "platform/ProfileText.h"

#include <cstring>
#include <string_view>

namespace kv::platform {

std::string ProfileFilePath(const char* pszFileName)
{
    if (pszFileName == nullptr || pszFileName[0] == '\0')
        return {};
    std::string strName = pszFileName;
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

std::string ReadProfile(LPCSTR lpFileName)
{
    std::string strText;
    const std::string strPath = kv::platform::ProfileFilePath(lpFileName);
    if (!strPath.empty())
        kv::platform::ReadWholeFile(strPath, strText);
    return strText;
}

// One pair of matching surrounding quotes is removed.
std::string_view StripQuotes(std::string_view strValue)
{
    if (strValue.size() >= 2 && (strValue.front() == '"' || strValue.front() == '\'') &&
        strValue.back() == strValue.front())
        return strValue.substr(1, strValue.size() - 2);
    return strValue;
}

// A list of names, each terminated by a zero, the list by a second zero; cut to the buffer
// with both zeros kept. Answers the characters copied without the final zero.
DWORD CopyNameList(const std::vector<std::string>& names, LPSTR lpBuffer, DWORD nSize)
{
    if (lpBuffer == nullptr || nSize == 0)
        return 0;
    if (nSize == 1) {
        lpBuffer[0] = '\0';
        return 0;
    }
    std::string strList;
    for (const std::string& name : names) {
        strList += name;
        strList += '\0';
    }
    if (strList.size() + 1 <= nSize) {
        std::memcpy(lpBuffer, strList.data(), strList.size());
        lpBuffer[strList.size()] = '\0';
        if (strList.empty() && nSize > 1)
            lpBuffer[1] = '\0';
        return static_cast<DWORD>(strList.size());
    }
    std::memcpy(lpBuffer, strList.data(), nSize - 2);
    lpBuffer[nSize - 2] = '\0';
    lpBuffer[nSize - 1] = '\0';
    return nSize - 2;
}

}  // namespace

DWORD GetPrivateProfileString(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpDefault, LPSTR lpReturnedString,
                              DWORD nSize, LPCSTR lpFileName)
{
    if (lpReturnedString == nullptr || nSize == 0)
        return 0;
    const CProfileText text(ReadProfile(lpFileName));
    if (lpAppName == nullptr)
        return CopyNameList(text.Sections(), lpReturnedString, nSize);
    if (lpKeyName == nullptr)
        return CopyNameList(text.Keys(lpAppName), lpReturnedString, nSize);
    const std::optional<std::string> value = text.Find(lpAppName, lpKeyName);
    if (value)
        return kv::platform::CopyCut(std::string(StripQuotes(*value)), lpReturnedString, nSize);
    // The default loses its trailing blanks, as the system's profile API does.
    std::string strDefault = lpDefault != nullptr ? lpDefault : "";
    while (!strDefault.empty() && strDefault.back() == ' ')
        strDefault.pop_back();
    return kv::platform::CopyCut(strDefault, lpReturnedString, nSize);
}

UINT GetPrivateProfileInt(LPCSTR lpAppName, LPCSTR lpKeyName, INT nDefault, LPCSTR lpFileName)
{
    char szValue[32];
    if (lpAppName == nullptr || lpKeyName == nullptr ||
        GetPrivateProfileString(lpAppName, lpKeyName, "", szValue, sizeof szValue, lpFileName) == 0)
        return static_cast<UINT>(nDefault);
    // Leading blanks, a sign, then decimal digits or 0x/0o/0b and digits of that base,
    // read up to the first character that is not one.
    const char* p = szValue;
    while (*p == ' ' || *p == '\t')
        ++p;
    bool bNegative = false;
    if (*p == '+' || *p == '-')
        bNegative = *p++ == '-';
    unsigned nBase = 10;
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
        nBase = 16;
        p += 2;
    } else if (p[0] == '0' && (p[1] == 'o' || p[1] == 'O')) {
        nBase = 8;
        p += 2;
    } else if (p[0] == '0' && (p[1] == 'b' || p[1] == 'B')) {
        nBase = 2;
        p += 2;
    }
    UINT uValue = 0;
    for (;; ++p) {
        unsigned nDigit;
        if (*p >= '0' && *p <= '9')
            nDigit = static_cast<unsigned>(*p - '0');
        else if (*p >= 'a' && *p <= 'f')
            nDigit = static_cast<unsigned>(*p - 'a' + 10);
        else if (*p >= 'A' && *p <= 'F')
            nDigit = static_cast<unsigned>(*p - 'A' + 10);
        else
            break;
        if (nDigit >= nBase)
            break;
        uValue = uValue * nBase + nDigit;  // wraps like the system's conversion
    }
    return bNegative ? 0u - uValue : uValue;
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
    const LONG lResult = kv::platform::RewriteFileLocked(
        strPath, 0644, false, 0755, [&](std::string& strText) {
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
