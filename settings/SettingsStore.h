// The store under the settings: the machine-wide registry root and the profile file shared by
// every user of the machine. Each operation's last argument chooses between them: TRUE the
// profile file, FALSE the machine-wide registry root. Nothing throws or shows a message;
// registry failures go to the debug log at ERR level, and a failed read yields the default.
#pragma once

#include "platform/WinTypes.h"

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace kv::platform {
class CProfileSnapshot;
}

class CSettingsStore {
public:
    // strRegRoot: key path under HKEY_LOCAL_MACHINE, ending with '\\' (SOFTWARE\Verdane\Korvel 7020K\).
    // strProfileFile: the profile file's name; a bare name lives in the system folder.
    CSettingsStore(std::string strRegRoot, std::string strProfileFile);

    int GetRegKeyValueInt(const char* pszSection, const char* pszKey, int nDefault, BOOL bProfile) const;
    // The stored text as a caller's buffer of nBufferSize bytes would receive it (so at most
    // nBufferSize - 1 characters), or the default.
    std::string GetRegKeyValueString(const char* pszSection, const char* pszKey, const char* pszDefault,
                                     std::size_t nBufferSize, BOOL bProfile) const;
    BOOL SetRegKeyValueInt(const char* pszSection, const char* pszKey, int nValue, BOOL bProfile) const;
    // Refused with an ERR line and FALSE: a text holding a NUL, and for the profile file one
    // holding a line break (it would start new keys or sections).
    BOOL SetRegKeyValueString(const char* pszSection, const char* pszKey, std::string_view strValue,
                              BOOL bProfile) const;
    BOOL DeleteRegSectionValueString(const char* pszSection, BOOL bProfile) const;

    // The machine-wide integer, or nDefault; a value that is simply missing is not logged.
    int GetOptionalRegKeyValueInt(const char* pszSection, const char* pszKey, int nDefault) const;

    // While the returned object lives, profile-file reads answer from one reading of the file,
    // so that loading a long scanner list reads the file once.
    class CProfileCache {
    public:
        explicit CProfileCache(const CSettingsStore& store);
        ~CProfileCache();
        CProfileCache(const CProfileCache&) = delete;
        CProfileCache& operator=(const CProfileCache&) = delete;

    private:
        const CSettingsStore& m_store;
    };

    const std::string& RegRoot() const { return m_strRegRoot; }
    const std::string& ProfileFile() const { return m_strProfileFile; }

private:
    int GetMachineInt(const char* pszSection, const char* pszKey, int nDefault, bool bLogMissing) const;

    std::string m_strRegRoot;
    std::string m_strProfileFile;
    mutable std::shared_ptr<const kv::platform::CProfileSnapshot> m_pProfileCache;
};
