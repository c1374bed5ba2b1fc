/*
 * Finds texts in a table sorted by language and identifier and hands them out whole, cut to a
 * buffer, or with values filled in. The language is worked out at each lookup, from a forced value
 * if one is set and otherwise from the environment. Loading falls back to English, whereas
 * FindString stays in the language it is given. The atomic override is the only state that changes
 * here.
 */
#include "resources/StringTable.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>

namespace kv::res {
namespace {

// -1: follow the locale; otherwise a forced ResLanguage.
std::atomic<int> g_nLanguageOverride{-1};

bool StartsWithJa(const char* pszValue)
{
    return pszValue[0] == 'j' && pszValue[1] == 'a';
}

// Where a UTF-8 text of nLength bytes may be cut to at most nMax bytes without splitting
// a character.
std::size_t CutPoint(const char* pszText, std::size_t nLength, std::size_t nMax)
{
    // Past this test nMax is below nLength, so reading pszText[nMax] stays inside the text.
    if (nLength <= nMax)
        return nLength;
    std::size_t n = nMax;
    // Bytes of the form 10xxxxxx continue a character, so the cut moves back to a lead byte. With
    // one ASCII letter followed by a three-byte character and nMax 3, n goes from 3 to 1 and only
    // the letter is kept.
    while (n > 0 && (static_cast<unsigned char>(pszText[n]) & 0xC0) == 0x80)
        --n;
    return n;
}

}  // namespace

ResLanguage LocaleLanguage()
{
    for (const char* pszName : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* pszValue = std::getenv(pszName);
        // An empty variable counts as unset, but any other value decides at once: LC_ALL=C gives
        // English even if LANG starts with "ja".
        if (pszValue != nullptr && pszValue[0] != '\0')
            return StartsWithJa(pszValue) ? ResLanguage::Japanese : ResLanguage::English;
    }
    return ResLanguage::English;
}

ResLanguage CurrentLanguage()
{
    const int n = g_nLanguageOverride.load();
    return n < 0 ? LocaleLanguage() : static_cast<ResLanguage>(n);
}

void SetLanguageOverride(std::optional<ResLanguage> lang)
{
    g_nLanguageOverride.store(lang ? static_cast<int>(*lang) : -1);
}

const StringResource* FindString(ResLanguage lang, UINT nID)
{
    const std::span<const StringResource> table = StringResources();
    // The binary search relies on the table's order, and the comparison must follow that same
    // order.
    const auto it = std::lower_bound(table.begin(), table.end(), std::pair{lang, nID},
                                     [](const StringResource& r, const std::pair<ResLanguage, UINT>& key) {
        return r.lang != key.first ? r.lang < key.first : r.nId < key.second;
    });
    // lower_bound answers the first entry not below the key, which may be a different string.
    if (it == table.end() || it->lang != lang || it->nId != nID)
        return nullptr;
    return &*it;
}

namespace {
const StringResource* FindInCurrentLanguage(UINT nID)
{
    const ResLanguage lang = CurrentLanguage();
    const StringResource* pRes = FindString(lang, nID);
    if (pRes == nullptr && lang != ResLanguage::English)
        pRes = FindString(ResLanguage::English, nID);
    return pRes;
}
}  // namespace

std::string LoadResString(UINT nID)
{
    const StringResource* pRes = FindInCurrentLanguage(nID);
    return pRes ? std::string(pRes->pszText, pRes->nLength) : std::string();
}

bool LoadResString(std::string& strOut, UINT nID)
{
    const StringResource* pRes = FindInCurrentLanguage(nID);
    if (pRes == nullptr)
        return false;
    strOut.assign(pRes->pszText, pRes->nLength);
    return true;
}

std::string FillText(const std::string& strFormat, const std::vector<std::string>& values)
{
    std::string strText;
    strText.reserve(strFormat.size());
    auto itNext = values.begin();
    for (std::string::size_type i = 0; i < strFormat.size(); ++i) {
        const char c = strFormat[i];
        const char cField = i + 1 < strFormat.size() ? strFormat[i + 1] : '\0';
        // Tested first so that "%%s" becomes a plain "%s" and takes no value.
        if (c == '%' && cField == '%') {
            strText += '%';
            ++i;
        } else if (c == '%' && (cField == 's' || cField == 'd') && itNext != values.end()) {
            strText += *itNext++;
            ++i;
        } else if (c == '%' && cField >= '1' && cField <= '9' &&
                   static_cast<std::size_t>(cField - '0') <= values.size()) {
            // A numbered field leaves itNext alone, so it does not shift the values of later "%s"
            // fields.
            strText += *(values.begin() + (cField - '1'));
            ++i;
        } else {
            strText += c;
        }
    }
    return strText;
}

std::string FormatResString(UINT nID, const std::vector<std::string>& values)
{
    return FillText(LoadResString(nID), values);
}

}  // namespace kv::res

int LoadString(HMODULE /*hInstance*/, UINT nID, LPSTR lpBuffer, int nBufferMax)
{
    if (lpBuffer == nullptr || nBufferMax <= 0)
        return 0;
    const kv::res::StringResource* pRes = kv::res::FindInCurrentLanguage(nID);
    if (pRes == nullptr) {
        lpBuffer[0] = '\0';
        return 0;
    }
    // nBufferMax is at least 1 here, so the subtraction cannot wrap; a buffer of 1 holds just the
    // terminator.
    const std::size_t n = kv::res::CutPoint(pRes->pszText, pRes->nLength, static_cast<std::size_t>(nBufferMax) - 1);
    std::memcpy(lpBuffer, pRes->pszText, n);
    lpBuffer[n] = '\0';
    return static_cast<int>(n);
}
