// The compiled string table and its loader.
#include "resources/StringTable.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

namespace {

using kv::res::ResLanguage;

// Sets locale variables for one test and restores them afterwards.
class CLocaleVariables {
public:
    // Values are put back in the order of the Set calls, so one object should set a name only
    // once: a second Set would save the first one's value and restore that last.
    ~CLocaleVariables()
    {
        for (const auto& [name, value] : m_saved) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
    }
    void Set(const char* pszName, const char* pszValue)
    {
        const char* pszOld = std::getenv(pszName);
        // The old value is copied before the environment changes, since the pointer from getenv
        // may not survive setenv. An empty optional marks a variable that was unset, which is not
        // the same as one set to "".
        m_saved.emplace_back(pszName, pszOld ? std::optional<std::string>(pszOld) : std::nullopt);
        if (pszValue)
            setenv(pszName, pszValue, 1);
        else
            unsetenv(pszName);
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
};

TEST(StringTable, LoadsTextsOfTheTable)
{
    struct Case {
        unsigned int nId;
        const char* pszText;
    };
    // A sample across the groups, including escapes and the two trailing blanks.
    const Case cases[] = {
        {1, "0.1"},
        {4, "Korvel 7020K"},
        {51, "Korvel 7020K"},
        {101, "DSM_Entry"},
        {150, "Scanner Driver Error"},
        {160, "Success message from detailed error request ??"},
        {201, "General failure in response to MSG_OPENDS.  "},
        {405, "400"},
        {424, "-100"},
        {435, "1.8"},
        {442, "1"},
        {445, "Qal.bmp"},
        {1501, "The file could not be deleted.\n%s"},
        {1601, "Importing %s. . . (%d/%d pages)"},
        {4001, "The file name is too long.  Please change the directory."},
        {14000, "KV7020K_Scan.ini"},
        {61714, "Please enter an integer between %1 and %2."},
    };
    // The override keeps the expected English texts independent of the locale the tests run under.
    // The checks in the loop do not end the test on failure, so the reset at the end is still
    // reached.
    kv::res::SetLanguageOverride(ResLanguage::English);
    for (const Case& c : cases) {
        EXPECT_EQ(kv::res::LoadResString(c.nId), c.pszText) << "entry " << c.nId;
        char szBuffer[256];
        // The result counts the bytes of the text without its terminator. The samples are far
        // shorter than the buffer, so none is cut here.
        EXPECT_EQ(LoadString(nullptr, c.nId, szBuffer, sizeof szBuffer), static_cast<int>(std::strlen(c.pszText)));
        EXPECT_STREQ(szBuffer, c.pszText);
    }
    kv::res::SetLanguageOverride(std::nullopt);
}

TEST(StringTable, EveryCapabilityRangeTextIsPresent)
{
    // These numbers are listed singly because the run has gaps: 409 is not among them. From 423 to
    // 442 it is unbroken.
    for (unsigned int nId : {405u, 406u, 407u, 408u, 410u, 411u, 412u, 413u})
        EXPECT_FALSE(kv::res::LoadResString(nId).empty());
    for (unsigned int nId = 423; nId <= 442; ++nId)
        EXPECT_FALSE(kv::res::LoadResString(nId).empty()) << nId;
}

TEST(StringTable, ByteLimitCutsAndTerminates)
{
    char szBuffer[8];
    // The filler makes a write beyond the limit visible.
    std::memset(szBuffer, 'x', sizeof szBuffer);
    // "Scanner Driver Error" cut to 4 bytes and the terminator; nothing past the limit.
    EXPECT_EQ(LoadString(nullptr, 150, szBuffer, 5), 4);
    EXPECT_STREQ(szBuffer, "Scan");
    // With a limit of 5, the text takes bytes 0 to 3 and the terminator byte 4, so byte 5 is the
    // first that must stay untouched.
    EXPECT_EQ(szBuffer[5], 'x');
    // A limit of 1 leaves room for the terminator alone: the count is 0 and the buffer becomes
    // empty.
    EXPECT_EQ(LoadString(nullptr, 150, szBuffer, 1), 0);
    EXPECT_STREQ(szBuffer, "");
    // A limit of 0 and a null buffer both answer 0, even though entry 150 exists.
    EXPECT_EQ(LoadString(nullptr, 150, szBuffer, 0), 0);
    EXPECT_EQ(LoadString(nullptr, 150, nullptr, 8), 0);
}

TEST(StringTable, MissingEntryAnswersZeroAndEmpty)
{
    // The buffer starts with a text so that the empty string checked below must come from the
    // call.
    char szBuffer[16] = "junk";
    EXPECT_EQ(LoadString(nullptr, 9999, szBuffer, sizeof szBuffer), 0);
    EXPECT_STREQ(szBuffer, "");
    EXPECT_EQ(kv::res::LoadResString(9999), "");
    // The two forms differ on a missing entry: the one that returns a string gives an empty one,
    // while this one reports false and leaves the caller's string as it was.
    std::string strOut = "kept";
    EXPECT_FALSE(kv::res::LoadResString(strOut, 9999));
    EXPECT_EQ(strOut, "kept");
}

TEST(StringTable, LanguageFollowsTheLocale)
{
    struct Case {
        const char* pszLcAll;
        const char* pszLcMessages;
        const char* pszLang;
        ResLanguage expected;
    };
    // The variables count in the order LC_ALL, LC_MESSAGES, LANG, and the first that is set and
    // not empty decides. In the last row "C" is such a value, so the Japanese LANG is not reached
    // and the answer is English.
    const Case cases[] = {
        {nullptr, nullptr, nullptr, ResLanguage::English},
        {nullptr, nullptr, "ja_JP.UTF-8", ResLanguage::Japanese},
        {nullptr, nullptr, "en_US.UTF-8", ResLanguage::English},
        {nullptr, "ja_JP", "en_US", ResLanguage::Japanese},
        {"en_GB", "ja_JP", "ja_JP", ResLanguage::English},  // LC_ALL wins
        {"", "", "ja", ResLanguage::Japanese},              // empty values do not count
        {"C", nullptr, "ja_JP", ResLanguage::English},
    };
    for (const Case& c : cases) {
        // Declared inside the loop, so the environment is restored after each row and no row sees
        // the values of the one before.
        CLocaleVariables vars;
        vars.Set("LC_ALL", c.pszLcAll);
        vars.Set("LC_MESSAGES", c.pszLcMessages);
        vars.Set("LANG", c.pszLang);
        EXPECT_EQ(kv::res::LocaleLanguage(), c.expected)
            << (c.pszLcAll ? c.pszLcAll : "-") << " " << (c.pszLcMessages ? c.pszLcMessages : "-") << " "
            << (c.pszLang ? c.pszLang : "-");
    }
}

TEST(StringTable, JapaneseFallsBackToEnglishWhileItsTextIsMissing)
{
    kv::res::SetLanguageOverride(ResLanguage::Japanese);
    EXPECT_EQ(kv::res::CurrentLanguage(), ResLanguage::Japanese);
    // FindString is asked for the Japanese entry alone, and its answer picks the expected text.
    // The test therefore holds both while entry 150 has no Japanese text and once it has one.
    const kv::res::StringResource* pJapanese = kv::res::FindString(ResLanguage::Japanese, 150);
    const std::string strExpected = pJapanese ? std::string(pJapanese->pszText) : std::string("Scanner Driver Error");
    EXPECT_EQ(kv::res::LoadResString(150), strExpected);
    kv::res::SetLanguageOverride(std::nullopt);
}

TEST(StringTable, TableIsOrderedAndUnique)
{
    const auto table = kv::res::StringResources();
    ASSERT_FALSE(table.empty());
    for (std::size_t i = 1; i < table.size(); ++i) {
        // Comparing neighbours is enough, as the order is transitive. Two entries with the same
        // language and number fail both halves of the condition, so the check for order also
        // proves that there are no duplicates.
        const auto& a = table[i - 1];
        const auto& b = table[i];
        EXPECT_TRUE(a.lang < b.lang || (a.lang == b.lang && a.nId < b.nId)) << b.nId;
    }
}

}  // namespace
