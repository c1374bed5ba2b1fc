/*
 * Reads and writes settings in the current user's part of the registry. Each read or write builds
 * its path with SectionKey and opens the key afresh, and CRegKey closes it on every way out.
 * Nothing is cached, so a changed name or value counts from the next call. Reading creates no key
 * and falls back to the caller's default on failure; writing creates a missing section key, except
 * when a null text asks for deletion.
 */
#include "settings/AppProfile.h"

#include "platform/Registry.h"
#include "settings/RegKey.h"

#include <utility>
#include <vector>

using kv::settings::CRegKey;

CAppProfile::CAppProfile(std::string strRegistryKey, std::string strAppName)
    : m_strRegistryKey(std::move(strRegistryKey)), m_strAppName(std::move(strAppName))
{ }

std::string CAppProfile::SectionKey(const char* pszSection) const
{
    return "software\\" + m_strRegistryKey + "\\" + m_strAppName + "\\" + pszSection;
}

// A negative number comes back as its unsigned pattern, -1 as 4294967295, so a caller converts to
// int to regain the sign.
UINT CAppProfile::GetProfileInt(const char* pszSection, const char* pszEntry, int nDefault) const
{
    CRegKey key;
    if (RegOpenKeyEx(HKEY_CURRENT_USER, SectionKey(pszSection).c_str(), 0, KEY_READ, key.Receive()) != ERROR_SUCCESS)
        return static_cast<UINT>(nDefault);
    DWORD dwType = REG_NONE;
    DWORD dwValue = 0;
    DWORD dwSize = sizeof dwValue;
    // The type is checked as well, because a short text would fit into the four bytes and read
    // without an error.
    if (RegQueryValueEx(key.Get(), pszEntry, nullptr, &dwType, reinterpret_cast<LPBYTE>(&dwValue), &dwSize) !=
            ERROR_SUCCESS ||
        dwType != REG_DWORD || dwSize != sizeof dwValue)
        return static_cast<UINT>(nDefault);
    return dwValue;
}

std::string CAppProfile::GetProfileString(const char* pszSection, const char* pszEntry, const char* pszDefault) const
{
    const std::string strDefault = pszDefault != nullptr ? pszDefault : "";
    CRegKey key;
    if (RegOpenKeyEx(HKEY_CURRENT_USER, SectionKey(pszSection).c_str(), 0, KEY_READ, key.Receive()) != ERROR_SUCCESS)
        return strDefault;
    DWORD dwType = REG_NONE;
    DWORD dwSize = 0;
    if (RegQueryValueEx(key.Get(), pszEntry, nullptr, &dwType, nullptr, &dwSize) != ERROR_SUCCESS || dwType != REG_SZ)
        return strDefault;
    // The first query gave just type and size. A text may be stored without its terminator, so one
    // more zero byte ends it: 3 stored bytes get a buffer of 4.
    std::vector<char> buffer(static_cast<std::size_t>(dwSize) + 1, '\0');
    // The value may have changed since the first query. If it has grown past the buffer this call
    // fails, and the default is returned.
    if (RegQueryValueEx(key.Get(), pszEntry, nullptr, &dwType, reinterpret_cast<LPBYTE>(buffer.data()), &dwSize) !=
            ERROR_SUCCESS ||
        dwType != REG_SZ)
        return strDefault;
    return buffer.data();
}

BOOL CAppProfile::WriteProfileInt(const char* pszSection, const char* pszEntry, int nValue) const
{
    CRegKey key;
    if (RegCreateKeyEx(HKEY_CURRENT_USER, SectionKey(pszSection).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                       KEY_WRITE, nullptr, key.Receive(), nullptr) != ERROR_SUCCESS)
        return FALSE;
    const auto dwValue = static_cast<DWORD>(nValue);
    return RegSetValueEx(key.Get(), pszEntry, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dwValue), sizeof dwValue) ==
        ERROR_SUCCESS;
}

BOOL CAppProfile::WriteProfileString(const char* pszSection, const char* pszEntry, const char* pszValue) const
{
    if (pszValue == nullptr) {
        CRegKey key;
        if (RegOpenKeyEx(HKEY_CURRENT_USER, SectionKey(pszSection).c_str(), 0, KEY_WRITE, key.Receive()) !=
            ERROR_SUCCESS)
            return FALSE;
        return RegDeleteValue(key.Get(), pszEntry) == ERROR_SUCCESS;
    }
    // The explicit string_view picks the other overload; passing pszValue itself would call this
    // method again without end.
    return WriteProfileString(pszSection, pszEntry, std::string_view(pszValue));
}

BOOL CAppProfile::WriteProfileString(const char* pszSection, const char* pszEntry, std::string_view strValue) const
{
    // GetProfileString returns the text up to its first NUL, so such a value would come back
    // shortened.
    if (strValue.find('\0') != std::string_view::npos)
        return FALSE;
    const std::string strText(strValue);
    CRegKey key;
    if (RegCreateKeyEx(HKEY_CURRENT_USER, SectionKey(pszSection).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                       KEY_WRITE, nullptr, key.Receive(), nullptr) != ERROR_SUCCESS)
        return FALSE;
    // The size of a REG_SZ value includes the terminator: "abc" is written as 4 bytes.
    return RegSetValueEx(key.Get(), pszEntry, 0, REG_SZ, reinterpret_cast<const BYTE*>(strText.c_str()),
                         static_cast<DWORD>(strText.size() + 1)) == ERROR_SUCCESS;
}
