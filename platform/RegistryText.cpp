#include "platform/RegistryText.h"

#include <cstdio>

namespace kv::platform {

namespace {

constexpr DWORD kRegSz = 1;
constexpr DWORD kRegDword = 4;
// Counted in bytes for one component, without the separators; exactly 255 still passes.
constexpr std::size_t kMaxKeyComponent = 255;

// Can't be a real position in m_keys, so it marks that value lines have no key to go to.
constexpr std::size_t kNoKey = static_cast<std::size_t>(-1);

// Cuts at the last backslash: "a\b\c" gives "a\b", and "a" gives the empty path that stands for
// the hive's root.
std::string_view ParentOf(std::string_view strPath)
{
    const std::size_t nSlash = strPath.rfind('\\');
    return nSlash == std::string_view::npos ? std::string_view() : strPath.substr(0, nSlash);
}

// Decides whether data can be written as quoted text without loss. It needs exactly one NUL, at
// the end: an earlier one counts as a control character. A line feed inside would split the
// line-based format, so such data goes out as hex.
bool IsSimpleText(const std::string& strData)
{
    if (strData.empty() || strData.back() != '\0')
        return false;
    for (std::size_t i = 0; i + 1 < strData.size(); ++i) {
        const auto c = static_cast<unsigned char>(strData[i]);
        if (c < 0x20 || c == 0x7F)
            return false;
    }
    return true;
}

// Escapes the two characters that Unquote treats specially: a\b becomes "a\\b" between quotes.
std::string Quote(std::string_view strText)
{
    std::string strOut = "\"";
    for (const char c : strText) {
        if (c == '"' || c == '\\')
            strOut += '\\';
        strOut += c;
    }
    strOut += '"';
    return strOut;
}

// Reads a quoted text at the start of s; answers the characters consumed, 0 on error.
std::size_t Unquote(std::string_view s, std::string& strOut)
{
    if (s.empty() || s.front() != '"')
        return 0;
    strOut.clear();
    // The count includes both quotes, so even an empty quoted text answers 2 and 0 is free to mean
    // failure. Running off the end without a closing quote is the failure case.
    for (std::size_t i = 1; i < s.size(); ++i) {
        // The character after a backslash is taken literally, so an escaped quote doesn't end the
        // text.
        if (s[i] == '\\' && i + 1 < s.size()) {
            strOut += s[++i];
        } else if (s[i] == '"') {
            return i + 1;
        } else {
            strOut += s[i];
        }
    }
    return 0;
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Turns "41,00" into the two bytes 0x41 and 0x00. Each byte needs exactly two digits; empty input
// is valid and gives empty data. On failure strOut may hold the bytes read so far.
bool ParseHexBytes(std::string_view s, std::string& strOut)
{
    strOut.clear();
    while (!s.empty()) {
        if (s.size() < 2 || HexDigit(s[0]) < 0 || HexDigit(s[1]) < 0)
            return false;
        strOut += static_cast<char>(HexDigit(s[0]) * 16 + HexDigit(s[1]));
        s.remove_prefix(2);
        if (!s.empty()) {
            if (s.front() != ',')
                return false;
            s.remove_prefix(1);
        }
    }
    return true;
}

// Picks the format by its prefix and fills the type and data of value. After a false answer value
// may be partly filled, so the caller must discard it, as ParseLine does.
bool ParseData(std::string_view s, RegValue& value)
{
    if (!s.empty() && s.front() == '"') {
        std::string strText;
        // The closing quote must be the last character; anything after it makes the line invalid.
        if (Unquote(s, strText) != s.size())
            return false;
        value.dwType = kRegSz;
        // The terminating NUL is part of the stored bytes but not of the text form; FormatData
        // takes it off again.
        value.strData = strText + '\0';
        return true;
    }
    if (s.starts_with("dword:")) {
        s.remove_prefix(6);
        // Eight hex digits fill a DWORD exactly, so this limit keeps the sum below from
        // overflowing. Fewer are fine: "dword:a" is 10.
        if (s.empty() || s.size() > 8)
            return false;
        DWORD dw = 0;
        for (const char c : s) {
            if (HexDigit(c) < 0)
                return false;
            dw = dw * 16 + static_cast<DWORD>(HexDigit(c));
        }
        value.dwType = kRegDword;
        // Stores the number's bytes in the machine's own order, the same way FormatData copies
        // them back.
        value.strData.assign(reinterpret_cast<const char*>(&dw), sizeof dw);
        return true;
    }
    if (s.starts_with("hex:")) {
        value.dwType = 3;
        return ParseHexBytes(s.substr(4), value.strData);
    }
    if (s.starts_with("hex(")) {
        const std::size_t nClose = s.find("):");
        // The type's digits start at position 4, so a bracket at 4 means no digits and one beyond
        // 12 means more than eight. In "hex(1):41,00" it stands at 5, leaving the single digit 1.
        if (nClose == std::string_view::npos || nClose == 4 || nClose > 12)
            return false;
        DWORD dwType = 0;
        for (const char c : s.substr(4, nClose - 4)) {
            if (HexDigit(c) < 0)
                return false;
            dwType = dwType * 16 + static_cast<DWORD>(HexDigit(c));
        }
        value.dwType = dwType;
        return ParseHexBytes(s.substr(nClose + 2), value.strData);
    }
    return false;
}

// Chooses the most readable form that keeps type and bytes. A type 1 value without its NUL, or a
// type 4 value that isn't 4 bytes long, falls through to hex: the lone byte "A" of type 1 becomes
// hex(1):41.
std::string FormatData(const RegValue& value)
{
    if (value.dwType == kRegSz && IsSimpleText(value.strData))
        return Quote(std::string_view(value.strData).substr(0, value.strData.size() - 1));
    if (value.dwType == kRegDword && value.strData.size() == 4) {
        DWORD dw = 0;
        value.strData.copy(reinterpret_cast<char*>(&dw), 4);
        // The longest result is "dword:" with eight digits and the NUL, 15 characters.
        char szHex[16];
        std::snprintf(szHex, sizeof szHex, "dword:%08x", dw);
        return szHex;
    }
    char szType[24];
    if (value.dwType == 3)
        std::snprintf(szType, sizeof szType, "hex:");
    else
        std::snprintf(szType, sizeof szType, "hex(%x):", value.dwType);
    std::string strOut = szType;
    static constexpr char kHex[] = "0123456789abcdef";
    for (std::size_t i = 0; i < value.strData.size(); ++i) {
        const auto c = static_cast<unsigned char>(value.strData[i]);
        if (i > 0)
            strOut += ',';
        strOut += kHex[c >> 4];
        strOut += kHex[c & 15];
    }
    return strOut;
}

}  // namespace

// Changes only A to Z and ignores the locale, so bytes above 0x7F stay as they are and index keys
// don't depend on the user's settings.
std::string FoldName(std::string_view strName)
{
    std::string strFolded(strName);
    for (char& c : strFolded)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return strFolded;
}

// Turns "\a\\b\" into "a\b". An empty path, or one of backslashes alone, answers true with an
// empty strNormal, so callers that need a key must test for that. After false, strNormal may hold
// the components before the bad one.
bool NormaliseKeyPath(std::string_view strPath, std::string& strNormal)
{
    strNormal.clear();
    std::size_t nStart = 0;
    while (nStart <= strPath.size()) {
        std::size_t nEnd = strPath.find('\\', nStart);
        if (nEnd == std::string_view::npos)
            nEnd = strPath.size();
        const std::string_view component = strPath.substr(nStart, nEnd - nStart);
        if (component.size() > kMaxKeyComponent)
            return false;
        for (const char c : component)
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
                return false;
        if (!component.empty()) {
            if (!strNormal.empty())
                strNormal += '\\';
            strNormal += component;
        }
        nStart = nEnd + 1;
    }
    return true;
}

CRegistryHive::CRegistryHive(std::string_view strHiveName, std::string_view strText) : m_strHiveName(strHiveName)
{
    // Until a usable header is met no key is current, which is also how the REGEDIT4 line itself
    // gets dropped.
    std::size_t nCurrent = kNoKey;
    std::size_t nStart = 0;
    while (nStart < strText.size()) {
        std::size_t nEnd = strText.find('\n', nStart);
        if (nEnd == std::string_view::npos)
            nEnd = strText.size();
        std::string_view line = strText.substr(nStart, nEnd - nStart);
        // Accepts files with CR LF line ends too.
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        ParseLine(line, nCurrent);
        nStart = nEnd + 1;
    }
}

void CRegistryHive::ParseLine(std::string_view line, std::size_t& nCurrent)
{
    if (line.empty() || line.front() == ';')
        return;
    if (line.front() == '[') {
        // Reset before the header is checked, so that values under an unusable header are dropped
        // instead of landing in the previous key.
        nCurrent = kNoKey;
        // The last bracket closes the header, so a key name may itself contain ']'.
        const std::size_t nClose = line.rfind(']');
        if (nClose == std::string_view::npos)
            return;
        std::string_view path = line.substr(1, nClose - 1);
        // The hive name must match in exact case and be followed by a backslash or the end, so a
        // longer name that merely begins with it is refused.
        if (!path.starts_with(m_strHiveName) ||
            (path.size() > m_strHiveName.size() && path[m_strHiveName.size()] != '\\'))
            return;
        path.remove_prefix(m_strHiveName.size());
        std::string strNormal;
        if (!NormaliseKeyPath(path, strNormal) || strNormal.empty())
            return;
        // A repeated header adds nothing, and its values join the existing key. Either way the key
        // is indexed afterwards, so at() finds it.
        CreateKey(strNormal);
        nCurrent = m_keyIndex.at(FoldName(strNormal));
        return;
    }
    if (nCurrent == kNoKey)
        return;
    RegKeyData& current = m_keys[nCurrent];
    RegValue value;
    std::size_t nNameEnd = 0;
    // '@' leaves strName empty, the same name that a quoted empty text gives.
    if (line.front() == '@') {
        nNameEnd = 1;
    } else {
        nNameEnd = Unquote(line, value.strName);
        if (nNameEnd == 0)
            return;
    }
    if (nNameEnd >= line.size() || line[nNameEnd] != '=')
        return;
    if (!ParseData(line.substr(nNameEnd + 1), value))
        return;
    // The first occurrence of a name wins.
    if (current.valueIndex.emplace(FoldName(value.strName), current.values.size()).second)
        current.values.push_back(std::move(value));
}

RegKeyData* CRegistryHive::FindKey(std::string_view strPath)
{
    const auto it = m_keyIndex.find(FoldName(strPath));
    return it == m_keyIndex.end() ? nullptr : &m_keys[it->second];
}

const RegKeyData* CRegistryHive::FindKey(std::string_view strPath) const
{
    const auto it = m_keyIndex.find(FoldName(strPath));
    return it == m_keyIndex.end() ? nullptr : &m_keys[it->second];
}

bool CRegistryHive::KeyExists(std::string_view strPath) const
{
    return strPath.empty() || FindKey(strPath) != nullptr;
}

bool CRegistryHive::HasSubkeys(std::string_view strPath) const
{
    // An entry stays in the map when its count drops to 0, hence the test of the number. The empty
    // path holds the count of top-level keys.
    const auto it = m_childCount.find(FoldName(strPath));
    return it != m_childCount.end() && it->second > 0;
}

// Recurses upwards until it meets an existing key or the root. For "a\b\c" in an empty hive, a,
// a\b and a\b\c get positions 0, 1 and 2, and the child counts of "", a and a\b each become 1.
bool CRegistryHive::CreateKey(std::string_view strPath)
{
    if (strPath.empty() || FindKey(strPath) != nullptr)
        return false;
    const std::string_view parent = ParentOf(strPath);
    // Must come before the position is taken below, because adding parents lengthens m_keys.
    CreateKey(parent);
    ++m_childCount[FoldName(parent)];
    m_keyIndex.emplace(FoldName(strPath), m_keys.size());
    m_keys.push_back(RegKeyData{std::string(strPath), {}, {}});
    return true;
}

// Removes just this key and its values. Callers should pass a key without subkeys, which
// HasSubkeys tells, or the rule that every parent exists no longer holds.
void CRegistryHive::DeleteKey(std::string_view strPath)
{
    const auto it = m_keyIndex.find(FoldName(strPath));
    if (it == m_keyIndex.end())
        return;
    --m_childCount[FoldName(ParentOf(strPath))];
    m_keys.erase(m_keys.begin() + static_cast<std::ptrdiff_t>(it->second));
    // Erasing moves the later keys down by one, so the positions are built anew.
    m_keyIndex.clear();
    for (std::size_t i = 0; i < m_keys.size(); ++i)
        m_keyIndex.emplace(FoldName(m_keys[i].strPath), i);
}

// The pointer leads into the key's vector, so use it before the hive is changed again. Null stands
// for a missing key as well as a missing value.
const RegValue* CRegistryHive::FindValue(std::string_view strPath, std::string_view strName) const
{
    const RegKeyData* pKey = FindKey(strPath);
    if (pKey == nullptr)
        return nullptr;
    const auto it = pKey->valueIndex.find(FoldName(strName));
    return it == pKey->valueIndex.end() ? nullptr : &pKey->values[it->second];
}

// Adds the key if needed, then adds or overwrites the value. The path must not be empty, as the
// root has no entry that could hold values.
void CRegistryHive::SetValue(std::string_view strPath, RegValue value)
{
    CreateKey(strPath);
    // Looked up only after CreateKey, which may move the elements of m_keys.
    RegKeyData* pKey = FindKey(strPath);
    const auto [it, bNew] = pKey->valueIndex.emplace(FoldName(value.strName), pKey->values.size());
    if (bNew) {
        pKey->values.push_back(std::move(value));
        return;
    }
    // An overwritten value keeps its place and the spelling of its name.
    RegValue& existing = pKey->values[it->second];
    existing.dwType = value.dwType;
    existing.strData = std::move(value.strData);
}

bool CRegistryHive::DeleteValue(std::string_view strPath, std::string_view strName)
{
    RegKeyData* pKey = FindKey(strPath);
    if (pKey == nullptr)
        return false;
    const auto it = pKey->valueIndex.find(FoldName(strName));
    if (it == pKey->valueIndex.end())
        return false;
    pKey->values.erase(pKey->values.begin() + static_cast<std::ptrdiff_t>(it->second));
    // Positions behind the erased value have shifted, as in DeleteKey.
    pKey->valueIndex.clear();
    for (std::size_t i = 0; i < pKey->values.size(); ++i)
        pKey->valueIndex.emplace(FoldName(pKey->values[i].strName), i);
    return true;
}

std::string CRegistryHive::Text() const
{
    std::string strText = "REGEDIT4\n";
    for (const RegKeyData& key : m_keys) {
        strText += "\n[" + m_strHiveName + "\\" + key.strPath + "]\n";
        for (const RegValue& value : key.values)
            strText +=
                (value.strName.empty() ? std::string("@") : Quote(value.strName)) + "=" + FormatData(value) + "\n";
    }
    return strText;
}

}  // namespace kv::platform
