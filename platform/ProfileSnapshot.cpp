#include "platform/ProfileSnapshot.h"

#include "platform/BufferCopy.h"
#include "platform/LockedFile.h"
#include "platform/ProfileFile.h"

#include <cstring>

namespace kv::platform {

namespace {

std::string Folded(std::string_view strName)
{
    std::string strFolded(strName);
    for (char& c : strFolded)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return strFolded;
}

std::string ReadProfile(const char* pszFileName)
{
    std::string strText;
    const std::string strPath = ProfileFilePath(pszFileName);
    if (!strPath.empty())
        ReadWholeFile(strPath, strText);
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
        if (strList.size() >= nSize)
            break;  // the rest would be cut anyway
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

CProfileSnapshot::CProfileSnapshot(const char* pszFileName) : CProfileSnapshot(ReadProfile(pszFileName), 0) { }

CProfileSnapshot CProfileSnapshot::FromText(std::string_view strText)
{
    return CProfileSnapshot(strText, 0);
}

CProfileSnapshot::CProfileSnapshot(std::string_view strText, int)
{
    // One pass: the first header of each name opens its section; entries under a later
    // header of the same name, or before any header, are not seen by lookups.
    const CProfileText text(strText);
    Section* pCurrent = nullptr;
    for (const CProfileText::Line& line : text.Lines()) {
        if (line.kind == CProfileText::Line::Kind::Section) {
            auto [it, bNew] = m_index.try_emplace(Folded(line.strName));
            pCurrent = bNew ? &it->second : nullptr;
            if (bNew)
                m_sections.push_back(line.strName);
        } else if (line.kind == CProfileText::Line::Kind::Entry && pCurrent != nullptr) {
            pCurrent->keys.push_back(line.strName);
            pCurrent->values.try_emplace(Folded(line.strName), line.strValue);
        }
    }
}

const CProfileSnapshot::Section* CProfileSnapshot::FindSection(std::string_view strSection) const
{
    const auto it = m_index.find(Folded(strSection));
    return it != m_index.end() ? &it->second : nullptr;
}

std::optional<std::string> CProfileSnapshot::Find(std::string_view strSection, std::string_view strKey) const
{
    const Section* pSection = FindSection(strSection);
    if (pSection == nullptr)
        return std::nullopt;
    const auto it = pSection->values.find(Folded(strKey));
    if (it == pSection->values.end())
        return std::nullopt;
    return it->second;
}

DWORD CProfileSnapshot::GetString(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpDefault, LPSTR lpReturnedString,
                                  DWORD nSize) const
{
    if (lpReturnedString == nullptr || nSize == 0)
        return 0;
    if (lpAppName == nullptr)
        return CopyNameList(m_sections, lpReturnedString, nSize);
    if (lpKeyName == nullptr) {
        const Section* pSection = FindSection(lpAppName);
        return CopyNameList(pSection != nullptr ? pSection->keys : std::vector<std::string>{}, lpReturnedString, nSize);
    }
    const std::optional<std::string> value = Find(lpAppName, lpKeyName);
    if (value)
        return CopyCut(std::string(StripQuotes(*value)), lpReturnedString, nSize);
    // The default loses its trailing blanks, as the system's profile API does.
    std::string strDefault = lpDefault != nullptr ? lpDefault : "";
    while (!strDefault.empty() && strDefault.back() == ' ')
        strDefault.pop_back();
    return CopyCut(strDefault, lpReturnedString, nSize);
}

UINT CProfileSnapshot::GetInt(LPCSTR lpAppName, LPCSTR lpKeyName, INT nDefault) const
{
    char szValue[32];
    if (lpAppName == nullptr || lpKeyName == nullptr ||
        GetString(lpAppName, lpKeyName, "", szValue, sizeof szValue) == 0)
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

}  // namespace kv::platform
