// One reading of a profile (INI) file, indexed by section and key, so that any number of
// lookups costs one read of the file and time linear in its size, however many sections a
// damaged file holds. Lookups answer exactly as the profile API reads that text.
#pragma once

#include "platform/ProfileText.h"
#include "platform/WinTypes.h"

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kv::platform {

class CProfileSnapshot {
public:
    // Reads the file once (a bare name lives in the system folder); a missing or unreadable
    // file reads as empty.
    explicit CProfileSnapshot(const char* pszFileName);
    // The index of a text already in memory.
    static CProfileSnapshot FromText(std::string_view strText);

    // The raw value (trimmed, quotes kept) of the first matching key of the first matching
    // section, as CProfileText::Find answers.
    std::optional<std::string> Find(std::string_view strSection, std::string_view strKey) const;
    // GetPrivateProfileString and GetPrivateProfileInt over this reading of the file.
    DWORD GetString(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpDefault, LPSTR lpReturnedString, DWORD nSize) const;
    UINT GetInt(LPCSTR lpAppName, LPCSTR lpKeyName, INT nDefault) const;

private:
    explicit CProfileSnapshot(std::string_view strText, int);
    struct Section {
        std::vector<std::string> keys;                        // in file order
        std::unordered_map<std::string, std::string> values;  // folded key -> first value
    };
    const Section* FindSection(std::string_view strSection) const;

    std::vector<std::string> m_sections;               // first spellings, in file order
    std::unordered_map<std::string, Section> m_index;  // folded name -> first section
};

}  // namespace kv::platform
