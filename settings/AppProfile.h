// The application's per-user profile functions: one value per key under
// HKEY_CURRENT_USER\software\<registry key>\<application name>\<section>, texts as REG_SZ and
// integers as REG_DWORD. The application object sets both names at start-up (the company key
// "Verdane" and the application name "Korvel 7020K") and owns or derives from this class.
#pragma once

#include "platform/WinTypes.h"

#include <string>
#include <string_view>

class CAppProfile {
public:
    CAppProfile() = default;
    CAppProfile(std::string strRegistryKey, std::string strAppName);

    void SetRegistryKey(std::string strRegistryKey) { m_strRegistryKey = std::move(strRegistryKey); }
    void SetAppName(std::string strAppName) { m_strAppName = std::move(strAppName); }
    const std::string& AppName() const { return m_strAppName; }

    // The stored value, or the default when it is missing or of another type.
    UINT GetProfileInt(const char* pszSection, const char* pszEntry, int nDefault) const;
    std::string GetProfileString(const char* pszSection, const char* pszEntry, const char* pszDefault = nullptr) const;

    BOOL WriteProfileInt(const char* pszSection, const char* pszEntry, int nValue) const;
    // A null text deletes the value. A text holding a NUL is refused.
    BOOL WriteProfileString(const char* pszSection, const char* pszEntry, const char* pszValue) const;
    BOOL WriteProfileString(const char* pszSection, const char* pszEntry, std::string_view strValue) const;

    // The section's key path under HKEY_CURRENT_USER.
    std::string SectionKey(const char* pszSection) const;

private:
    std::string m_strRegistryKey;
    std::string m_strAppName;
};
