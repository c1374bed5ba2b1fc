/*
 * Reads and writes numbers and texts by section and key, in one of two places that the caller
 * picks with bProfile: the profile file, or a key below HKEY_LOCAL_MACHINE. Reads fall back to the
 * caller's default when a value is missing or unusable, while writes and deletions report failure
 * with FALSE. While a CProfileCache exists, profile reads are answered from its snapshot; writes
 * go straight to the file.
 */
#include "settings/SettingsStore.h"

#include "log/DebugLog.h"
#include "platform/ProfileFile.h"
#include "platform/ProfileSnapshot.h"
#include "platform/Registry.h"
#include "settings/RegKey.h"

#include <utility>
#include <vector>

using kv::settings::CRegKey;

namespace {

// Keeps at most nBufferSize - 1 characters, as a C buffer with its NUL would: with a size of 5,
// "keyring" becomes "keyr". Null counts as empty.
std::string CutToBuffer(const char* pszText, std::size_t nBufferSize)
{
    std::string strText = pszText != nullptr ? pszText : "";
    // Must come before the subtraction below, which would wrap around for a size of zero.
    if (nBufferSize == 0)
        return {};
    if (strText.size() > nBufferSize - 1)
        strText.resize(nBufferSize - 1);
    return strText;
}

bool HoldsLineBreak(std::string_view strValue)
{
    return strValue.find_first_of("\r\n") != std::string_view::npos;
}

bool HoldsNul(std::string_view strValue)
{
    return strValue.find('\0') != std::string_view::npos;
}

}  // namespace

// Meant as a scope guard around a run of reads. A value written while it lives bypasses the
// snapshot, so do not count on reading it back before the guard is gone.
CSettingsStore::CProfileCache::CProfileCache(const CSettingsStore& store) : m_store(store)
{
    m_store.m_pProfileCache = std::make_shared<const kv::platform::CProfileSnapshot>(m_store.m_strProfileFile.c_str());
}

// Sets the pointer to null rather than to an earlier snapshot, so guards on the same store should
// not be nested.
CSettingsStore::CProfileCache::~CProfileCache()
{
    m_store.m_pProfileCache.reset();
}

CSettingsStore::CSettingsStore(std::string strRegRoot, std::string strProfileFile)
    : m_strRegRoot(std::move(strRegRoot)), m_strProfileFile(std::move(strProfileFile))
{ }

int CSettingsStore::GetRegKeyValueInt(const char* pszSection, const char* pszKey, int nDefault, BOOL bProfile) const
{
    if (bProfile) {
        if (m_pProfileCache != nullptr)
            return static_cast<int>(m_pProfileCache->GetInt(pszSection, pszKey, nDefault));
        return static_cast<int>(GetPrivateProfileInt(pszSection, pszKey, nDefault, m_strProfileFile.c_str()));
    }
    return GetMachineInt(pszSection, pszKey, nDefault, true);
}

// Differs from GetRegKeyValueInt in the registry only by its silence about a missing value; other
// query errors are still logged.
int CSettingsStore::GetOptionalRegKeyValueInt(const char* pszSection, const char* pszKey, int nDefault) const
{
    return GetMachineInt(pszSection, pszKey, nDefault, false);
}

int CSettingsStore::GetMachineInt(const char* pszSection, const char* pszKey, int nDefault, bool bLogMissing) const
{
    // Root and section are joined as they stand, so the backslash between them must already be
    // part of the root.
    const std::string strKey = m_strRegRoot + pszSection;
    CRegKey key;
    // A key that cannot be opened gives the default without a log entry, whatever bLogMissing
    // says.
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, strKey.c_str(), 0, KEY_READ, key.Receive()) != ERROR_SUCCESS)
        return nDefault;
    DWORD dwType = REG_NONE;
    DWORD dwSize = 0;
    // The first query passes no buffer and fetches type and size alone, so that both can be
    // checked before data is copied.
    LONG lResult = RegQueryValueEx(key.Get(), pszKey, nullptr, &dwType, nullptr, &dwSize);
    if (lResult != ERROR_SUCCESS) {
        if (bLogMissing || lResult != ERROR_FILE_NOT_FOUND)
            DebugLogError("%s RegQueryValueEx(szEntry=%s) error, return %d.", "GetRegKeyValueInt()", pszKey,
                          static_cast<int>(lResult));
        return nDefault;
    }
    // Keeps the second query within the four bytes of dwValue, and keeps texts from being read as
    // numbers.
    if (dwType != REG_DWORD || dwSize > sizeof(DWORD))
        return nDefault;
    DWORD dwValue = 0;
    dwSize = sizeof dwValue;
    lResult = RegQueryValueEx(key.Get(), pszKey, nullptr, &dwType, reinterpret_cast<LPBYTE>(&dwValue), &dwSize);
    if (lResult != ERROR_SUCCESS) {
        DebugLogError("%s RegQueryValueEx(szEntry=%s) error, return %d.", "GetRegKeyValueInt()", pszKey,
                      static_cast<int>(lResult));
        return nDefault;
    }
    // Large unsigned values turn negative, 0xFFFFFFFF into -1. SetRegKeyValueInt casts the other
    // way, so negative numbers survive a round trip.
    return static_cast<int>(dwValue);
}

std::string CSettingsStore::GetRegKeyValueString(const char* pszSection, const char* pszKey, const char* pszDefault,
                                                 std::size_t nBufferSize, BOOL bProfile) const
{
    if (nBufferSize == 0)
        return {};
    if (bProfile) {
        // Profile texts too long for the buffer come back cut, whereas an oversized registry text
        // below gives the default.
        std::vector<char> buffer(nBufferSize, '\0');
        const DWORD nSize = nBufferSize > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<DWORD>(nBufferSize);
        const char* pszDefaultText = pszDefault != nullptr ? pszDefault : "";
        if (m_pProfileCache != nullptr)
            m_pProfileCache->GetString(pszSection, pszKey, pszDefaultText, buffer.data(), nSize);
        else
            GetPrivateProfileString(pszSection, pszKey, pszDefaultText, buffer.data(), nSize, m_strProfileFile.c_str());
        buffer.back() = '\0';
        return buffer.data();
    }

    std::string strResult = CutToBuffer(pszDefault, nBufferSize);
    const std::string strKey = m_strRegRoot + pszSection;
    CRegKey key;
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, strKey.c_str(), 0, KEY_READ, key.Receive()) != ERROR_SUCCESS)
        return strResult;
    DWORD dwType = REG_NONE;
    DWORD dwSize = 0;
    LONG lResult = RegQueryValueEx(key.Get(), pszKey, nullptr, &dwType, nullptr, &dwSize);
    if (lResult != ERROR_SUCCESS) {
        DebugLogError("%s RegQueryValueEx() error, return %d.", "GetRegKeyValueString()", static_cast<int>(lResult));
        return strResult;
    }
    // For a text stored with its NUL, dwSize includes it: a buffer of 256 takes up to 255
    // characters.
    if (dwType != REG_SZ || nBufferSize < dwSize)
        return strResult;
    // The registry does not guarantee a closing NUL in a REG_SZ value. The extra zero byte ends
    // the text in any case.
    std::vector<char> buffer(static_cast<std::size_t>(dwSize) + 1, '\0');
    lResult = RegQueryValueEx(key.Get(), pszKey, nullptr, &dwType, reinterpret_cast<LPBYTE>(buffer.data()), &dwSize);
    if (lResult != ERROR_SUCCESS) {
        DebugLogError("%s RegQueryValueEx() error, return %d.", "GetRegKeyValueString()", static_cast<int>(lResult));
        return strResult;
    }
    // Still needed after the size check: 256 bytes stored without a NUL pass it for a buffer of
    // 256 and are cut to 255 here.
    return CutToBuffer(buffer.data(), nBufferSize);
}

BOOL CSettingsStore::SetRegKeyValueInt(const char* pszSection, const char* pszKey, int nValue, BOOL bProfile) const
{
    if (bProfile) {
        const std::string strValue = std::to_string(nValue);
        return WritePrivateProfileString(pszSection, pszKey, strValue.c_str(), m_strProfileFile.c_str());
    }
    const std::string strKey = m_strRegRoot + pszSection;
    CRegKey key;
    // Opens the key or creates it if missing. Writing below HKEY_LOCAL_MACHINE usually needs
    // administrator rights, so a failure here is an ordinary case for a normal user.
    LONG lResult = RegCreateKeyEx(HKEY_LOCAL_MACHINE, strKey.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE,
                                  nullptr, key.Receive(), nullptr);
    if (lResult != ERROR_SUCCESS) {
        DebugLogError("%s RegCreateKeyEx() error, return %d.", "SetRegKeyValueInt()", static_cast<int>(lResult));
        return FALSE;
    }
    const auto dwValue = static_cast<DWORD>(nValue);
    lResult = RegSetValueEx(key.Get(), pszKey, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dwValue), sizeof dwValue);
    if (lResult != ERROR_SUCCESS) {
        DebugLogError("%s RegSetValueEx() error, return %d.", "SetRegKeyValueInt()", static_cast<int>(lResult));
        return FALSE;
    }
    return TRUE;
}

BOOL CSettingsStore::SetRegKeyValueString(const char* pszSection, const char* pszKey, std::string_view strValue,
                                          BOOL bProfile) const
{
    // A NUL would cut the stored text; in the profile file a line break would start new keys
    // or sections.
    if (HoldsNul(strValue) || (bProfile && HoldsLineBreak(strValue))) {
        DebugLogError("%s refused (szEntry=%s): the text holds a line break or NUL.", "SetRegKeyValueString()", pszKey);
        return FALSE;
    }
    const std::string strText(strValue);
    if (bProfile) {
        // The Windows profile calls trim outer blanks and take off one enclosing pair of quotes
        // when reading, so the quotes preserve blanks at either end.
        const std::string strQuoted = "\"" + strText + "\"";
        return WritePrivateProfileString(pszSection, pszKey, strQuoted.c_str(), m_strProfileFile.c_str());
    }
    const std::string strKey = m_strRegRoot + pszSection;
    CRegKey key;
    LONG lResult = RegCreateKeyEx(HKEY_LOCAL_MACHINE, strKey.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE,
                                  nullptr, key.Receive(), nullptr);
    if (lResult != ERROR_SUCCESS) {
        DebugLogError("%s RegCreateKeyEx() error, return %d.", "SetRegKeyValueString()", static_cast<int>(lResult));
        return FALSE;
    }
    // The size includes the NUL, as REG_SZ expects and as the size check in GetRegKeyValueString
    // counts it.
    lResult = RegSetValueEx(key.Get(), pszKey, 0, REG_SZ, reinterpret_cast<const BYTE*>(strText.c_str()),
                            static_cast<DWORD>(strText.size() + 1));
    if (lResult != ERROR_SUCCESS) {
        DebugLogError("%s RegSetValueEx() error, return %d.", "SetRegKeyValueString()", static_cast<int>(lResult));
        return FALSE;
    }
    return TRUE;
}

BOOL CSettingsStore::DeleteRegSectionValueString(const char* pszSection, BOOL bProfile) const
{
    // A null key name makes the call remove the whole section with its keys.
    if (bProfile)
        return WritePrivateProfileString(pszSection, nullptr, nullptr, m_strProfileFile.c_str());
    const std::string strKey = m_strRegRoot + pszSection;
    // A key that does not exist counts as a failure too: it is logged and gives FALSE.
    const LONG lResult = RegDeleteKey(HKEY_LOCAL_MACHINE, strKey.c_str());
    if (lResult != ERROR_SUCCESS) {
        DebugLogError("%s RegDeleteKey() error, return %d.", "DeleteRegSectionValueString()",
                      static_cast<int>(lResult));
        return FALSE;
    }
    return TRUE;
}
