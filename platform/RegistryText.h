// One registry hive held as REGEDIT4 text:
//   REGEDIT4
//
//   [HKEY_CURRENT_USER\software\Verdane\Korvel 7020K\Server]
//   "Name"="text"            REG_SZ without control characters
//   "Count"=dword:0000000a   REG_DWORD of 4 bytes
//   @=hex(1):41,00           anything else: the type and its bytes
#pragma once

#include "platform/WinTypes.h"

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kv::platform {

struct RegValue {
    std::string strName;  // "" is the key's default value
    DWORD dwType = 0;
    std::string strData;  // the raw bytes
};

struct RegKeyData {
    std::string strPath;  // below the hive, components joined by '\'
    std::vector<RegValue> values;
    std::unordered_map<std::string, std::size_t> valueIndex;  // folded name -> position
};

class CRegistryHive {
public:
    // Parses the text; lines it does not understand are dropped.
    CRegistryHive(std::string_view strHiveName, std::string_view strText);

    // Key paths are compared case-insensitively. Every key's parents are keys too (parsing and
    // creating add the missing ones), and lookups go through indexes, so that even a large
    // hostile file costs linear time.
    bool KeyExists(std::string_view strPath) const;
    bool HasSubkeys(std::string_view strPath) const;
    // Adds the key and its missing parents; answers whether it was new.
    bool CreateKey(std::string_view strPath);
    void DeleteKey(std::string_view strPath);
    const RegValue* FindValue(std::string_view strPath, std::string_view strName) const;
    // The key must exist.
    void SetValue(std::string_view strPath, RegValue value);
    bool DeleteValue(std::string_view strPath, std::string_view strName);

    std::string Text() const;

private:
    RegKeyData* FindKey(std::string_view strPath);
    const RegKeyData* FindKey(std::string_view strPath) const;
    void ParseLine(std::string_view line, std::size_t& nCurrent);

    std::string m_strHiveName;
    std::vector<RegKeyData> m_keys;
    std::unordered_map<std::string, std::size_t> m_keyIndex;    // folded path -> position
    std::unordered_map<std::string, std::size_t> m_childCount;  // folded path -> subkeys
};

// Splits a key path at '\', dropping empty components; false when a component holds a control
// character or is longer than 255 bytes.
bool NormaliseKeyPath(std::string_view strPath, std::string& strNormal);

// The ASCII lower-case form under which names are compared.
std::string FoldName(std::string_view strName);

}  // namespace kv::platform
