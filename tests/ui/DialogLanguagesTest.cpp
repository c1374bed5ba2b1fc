// Every dialog, menu and string of the source in English and Japanese: the same identifiers
// in both, the language chosen by the locale, and no text cut off at the dialog's font.
#include "resources/DialogTemplate.h"
#include "resources/StringTable.h"
#include "tests/ui/support/UiAutomation.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace kv::uitest {
namespace {

using kv::res::ResLanguage;

// Every dialog template and menu of the resource script.
constexpr UINT kDialogIds[] = {5000, 5001, 5002, 5005, 5008, 5009};
// The tests walk these two lists, so a new dialog or menu is checked only once its number is
// entered here.
constexpr UINT kMenuIds[] = {5006, 5007};

// Strings that are the same in every language: the source's identity, registry and library
// names, capability figures and file names.
bool IsLanguageNeutral(UINT nId)
{
    // The ranges bind both ways in the string table test: a number inside them must have no
    // Japanese entry, and one outside must have one. So 149 is neutral, while 150 needs a
    // translation.
    return nId < 150 || (nId >= 400 && nId < 500) || nId == 14000;
}

// Forces a language for the lifetime of the object. The destructor clears the override and does
// not bring back an earlier one, so scopes must not be nested. Copying is ruled out because the
// copy's end would clear the override too early.
class CLanguageScope {
public:
    explicit CLanguageScope(ResLanguage lang) { kv::res::SetLanguageOverride(lang); }
    ~CLanguageScope() { kv::res::SetLanguageOverride(std::nullopt); }
    CLanguageScope(const CLanguageScope&) = delete;
    CLanguageScope& operator=(const CLanguageScope&) = delete;
};

// The override is gone by the time the caller uses the result. The tests hold the English and the
// Japanese pointer side by side, so a template must stay valid after the language changes.
const CDialogTemplate* DialogIn(ResLanguage lang, UINT nId)
{
    CLanguageScope scope(lang);
    return FindDialogTemplate(nId);
}

const CMenuTemplate* MenuIn(ResLanguage lang, UINT nId)
{
    CLanguageScope scope(lang);
    return FindMenuTemplate(nId);
}

// The conversions of a printf or message format, in order ("%s", "%d", "%1" ...).
std::vector<std::string> Conversions(const std::string& strText)
{
    std::vector<std::string> conversions;
    // The bound leaves out the last character, so the next one can be read without a check, and a
    // single percent sign at the end of a text is ignored.
    for (std::size_t i = 0; i + 1 < strText.size(); ++i) {
        if (strText[i] != '%')
            continue;
        // Both characters of a literal percent sign are skipped. Otherwise the second would start
        // a conversion, and "100%%d" would wrongly yield "%d".
        if (strText[i + 1] == '%') {
            ++i;
            continue;
        }
        // The class library's "%1" and "%2" markers.
        const char chNext = i + 2 < strText.size() ? strText[i + 2] : ' ';
        // A marker is one digit with no letter or digit after it: "%2." yields "%2", while "%1d"
        // goes on to the printf scan below. At the end of the text the blank in chNext lets "%1"
        // count. The cast is needed because a Japanese text may follow directly, and its bytes can
        // be negative as char, which isalnum does not accept.
        if (strText[i + 1] >= '1' && strText[i + 1] <= '9' && std::isalnum(static_cast<unsigned char>(chNext)) == 0) {
            conversions.push_back(strText.substr(i, 2));
            ++i;
            continue;
        }
        std::size_t j = i + 1;
        // Steps over flags, width and precision to the letter that ends the conversion: "%-5d" is
        // recorded whole.
        while (j < strText.size() && std::string("-+ #0123456789.").find(strText[j]) != std::string::npos)
            ++j;
        // Reaching the end means that no letter followed, and nothing is recorded.
        if (j < strText.size())
            conversions.push_back(strText.substr(i, j - i + 1));
        i = j;
    }
    return conversions;
}

// Walks the menu depth first, with an item ahead of its children. What must agree between the
// languages goes to out, including whether an item has a text at all; the texts themselves, which
// must differ, go to texts. The first top-level item with a text therefore supplies texts[0].
void CollectMenuTexts(const CMenuItemTemplate* pItems, int nItems, std::vector<std::tuple<UINT, UINT, bool>>& out,
                      std::vector<std::string>& texts)
{
    for (int i = 0; i < nItems; ++i) {
        out.emplace_back(pItems[i].nId, pItems[i].nFlags, pItems[i].pszText == nullptr);
        if (pItems[i].pszText != nullptr)
            texts.emplace_back(pItems[i].pszText);
        // An item without children has a count of 0, so the call returns without reading the child
        // pointer.
        CollectMenuTexts(pItems[i].pChildren, pItems[i].nChildren, out, texts);
    }
}

TEST(StringTableLanguages, EveryTextOfTheUserHasAJapaneseEntryWithTheSameConversions)
{
    // The table holds the entries of both languages, so the walk passes over those that are not
    // English.
    for (const kv::res::StringResource& english : kv::res::StringResources()) {
        if (english.lang != ResLanguage::English)
            continue;
        SCOPED_TRACE(english.nId);
        const kv::res::StringResource* pJapanese = kv::res::FindString(ResLanguage::Japanese, english.nId);
        if (IsLanguageNeutral(english.nId)) {
            EXPECT_EQ(pJapanese, nullptr) << "a language-neutral entry is kept in English only";
            continue;
        }
        // This has to be an ASSERT, as the pointer is read in the next lines. It ends the test at
        // the first missing translation.
        ASSERT_NE(pJapanese, nullptr) << english.pszText;
        EXPECT_NE(std::string(pJapanese->pszText), std::string(english.pszText));
        // A format that takes other arguments than the English one would read the wrong ones.
        EXPECT_EQ(Conversions(pJapanese->pszText), Conversions(english.pszText)) << pJapanese->pszText;
    }
}

// The reverse of the test above, which starts from the English entries and would not notice a
// Japanese one that stands alone.
TEST(StringTableLanguages, NoJapaneseEntryLacksAnEnglishOne)
{
    for (const kv::res::StringResource& japanese : kv::res::StringResources()) {
        if (japanese.lang == ResLanguage::Japanese) {
            EXPECT_NE(kv::res::FindString(ResLanguage::English, japanese.nId), nullptr) << japanese.nId;
        }
    }
}

TEST(TemplateLanguages, EachJapaneseDialogHasTheEnglishControlsWithItsOwnTexts)
{
    for (const UINT nId : kDialogIds) {
        SCOPED_TRACE(nId);
        const CDialogTemplate* pEnglish = DialogIn(ResLanguage::English, nId);
        const CDialogTemplate* pJapanese = DialogIn(ResLanguage::Japanese, nId);
        ASSERT_NE(pEnglish, nullptr);
        ASSERT_NE(pJapanese, nullptr);
        // Equal pointers mean that the Japanese lookup answered with the English template, which
        // the null checks above would not reveal.
        ASSERT_NE(pEnglish, pJapanese) << "no Japanese template";
        EXPECT_EQ(pJapanese->dwStyle, pEnglish->dwStyle);
        EXPECT_STRNE(pJapanese->pszCaption, pEnglish->pszCaption);
        // The loop reads both arrays up to the English count, so unequal counts must end the test
        // here.
        ASSERT_EQ(pJapanese->nItems, pEnglish->nItems);
        for (int i = 0; i < pEnglish->nItems; ++i) {
            const CDialogItemTemplate& en = pEnglish->pItems[i];
            const CDialogItemTemplate& ja = pJapanese->pItems[i];
            SCOPED_TRACE(en.nId);
            // Number, class, style and image must agree. Position and size are not compared, so a
            // Japanese template may lay out its controls differently.
            EXPECT_EQ(ja.nId, en.nId);
            EXPECT_EQ(ja.eClass, en.eClass);
            EXPECT_EQ(ja.dwStyle, en.dwStyle);
            EXPECT_EQ(ja.nImageId, en.nImageId);
        }
    }
}

TEST(TemplateLanguages, EachJapaneseMenuHasTheEnglishCommandsWithItsOwnTexts)
{
    for (const UINT nId : kMenuIds) {
        SCOPED_TRACE(nId);
        const CMenuTemplate* pEnglish = MenuIn(ResLanguage::English, nId);
        const CMenuTemplate* pJapanese = MenuIn(ResLanguage::Japanese, nId);
        ASSERT_NE(pEnglish, nullptr);
        ASSERT_NE(pJapanese, nullptr);
        ASSERT_NE(pEnglish, pJapanese) << "no Japanese menu";
        std::vector<std::tuple<UINT, UINT, bool>> english;
        std::vector<std::tuple<UINT, UINT, bool>> japanese;
        std::vector<std::string> englishTexts;
        std::vector<std::string> japaneseTexts;
        CollectMenuTexts(pEnglish->pItems, pEnglish->nItems, english, englishTexts);
        CollectMenuTexts(pJapanese->pItems, pJapanese->nItems, japanese, japaneseTexts);
        // Compares number, flags and presence of a text for the whole tree at once, including the
        // order of the items.
        EXPECT_EQ(japanese, english);
        ASSERT_EQ(japaneseTexts.size(), englishTexts.size());
        // The popup's own name stays; every command reads in Japanese.
        for (std::size_t i = 1; i < englishTexts.size(); ++i)
            EXPECT_NE(japaneseTexts[i], englishTexts[i]);
    }
}

// The locale picks the language when no test forces one.
TEST(TemplateLanguages, AJapaneseLocaleShowsTheJapaneseDialogs)
{
    struct CSavedEnv {
        std::string strName;
        std::optional<std::string> value;
    };
    std::vector<CSavedEnv> saved;
    for (const char* pszName : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* pszValue = std::getenv(pszName);
        // All three variables are cleared, since LC_ALL or LC_MESSAGES would outrank the LANG set
        // below. The old values are copied first, so they can be put back at the end.
        saved.push_back({pszName, pszValue != nullptr ? std::optional<std::string>(pszValue) : std::nullopt});
        ::unsetenv(pszName);
    }
    kv::res::SetLanguageOverride(std::nullopt);
    ::setenv("LANG", "ja_JP.UTF-8", 1);
    // LANG changes twice within one process, and the lookups must follow it at once, so the
    // language must not be remembered from an earlier call.
    EXPECT_STREQ(FindDialogTemplate(5001)->pszCaption, "ネットワークスキャナードライバー");
    EXPECT_EQ(kv::res::LoadResString(4106), "スキャナーを選択してください。");
    ::setenv("LANG", "en_GB.UTF-8", 1);
    EXPECT_STREQ(FindDialogTemplate(5001)->pszCaption, "Network Scanner Driver");
    for (const CSavedEnv& env : saved) {
        if (env.value)
            ::setenv(env.strName.c_str(), env.value->c_str(), 1);
        else
            ::unsetenv(env.strName.c_str());
    }
}

class DialogTextFitTest : public ::testing::TestWithParam<std::tuple<ResLanguage, UINT>> {
protected:
    static void SetUpTestSuite() { UseOffscreenPlatform(); }
    // Runs even when a check has ended the test early, so a forced language does not leak into the
    // next test.
    void TearDown() override { kv::res::SetLanguageOverride(std::nullopt); }
    CUiAutomation m_ui;
};

// Each static and button text fits its control at the dialog's font, as the template sizes it.
TEST_P(DialogTextFitTest, NoTextIsCutOff)
{
    const auto [lang, nId] = GetParam();
    kv::res::SetLanguageOverride(lang);
    // The dialog is shared with the callable given to Start, which holds its own reference while
    // DoModal runs.
    auto pDlg = std::make_shared<CDialog>(nId);
    // DoModal blocks until the dialog ends, so it runs through Start while this thread goes on to
    // wait for the window and inspect it.
    auto result = m_ui.Start([pDlg] { return pDlg->DoModal(); });
    CDialog* pWnd = m_ui.WaitForDialog(nId);
    EXPECT_EQ(m_ui.TextsCutOff(pWnd), std::vector<std::string>{});
    // The dialog must be ended before Finish is called, because Finish hands back DoModal's
    // result, here IDCANCEL.
    kv::ui::RunOnUiThread([pDlg] { pDlg->EndDialog(IDCANCEL); });
    EXPECT_EQ(m_ui.Finish(result), IDCANCEL);
    // The reference is dropped on the UI thread, as Qt widgets have to be destroyed there.
    kv::ui::RunOnUiThread([&pDlg] { pDlg.reset(); });
}

// Two languages and six dialogs make twelve tests.
INSTANTIATE_TEST_SUITE_P(EveryDialog, DialogTextFitTest,
                         ::testing::Combine(::testing::Values(ResLanguage::English, ResLanguage::Japanese),
                                            ::testing::ValuesIn(kDialogIds)),
                         [](const auto& testInfo) {
    const auto& param = testInfo.param;
    // Names such as "Japanese5001" are unique and use only letters and digits, as GoogleTest
    // demands of parameter names.
    return std::string(std::get<0>(param) == ResLanguage::English ? "English" : "Japanese") +
        std::to_string(std::get<1>(param));
});

}  // namespace
}  // namespace kv::uitest
