// What a desktop user reads in both languages beyond the script's own texts: Qt's standard
// buttons and the folder browser in Japanese, the password field wide enough for its four
// characters, the buttons' mnemonics, the About box's platform and the user guide.
#include "resources/ResourceIds.h"
#include "resources/StringTable.h"
#include "tests/ui/support/UiAutomation.h"
#include "ui/toolkit/FolderBrowser.h"
#include "ui/toolkit/MessageBoxQt.h"
#include "ui/toolkit/UserGuide.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTextBrowser>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

namespace kv::uitest {
namespace {

using kv::res::ResLanguage;

// A text without any Latin letter once its mnemonic, "(&Y)" after a Japanese text, is taken out.
bool HasLatinLetters(std::string strText)
{
    for (std::string::size_type at = strText.find("(&");
         at != std::string::npos && at + 3 < strText.size() && strText[at + 3] == ')'; at = strText.find("(&"))
        strText.erase(at, 4);
    for (const char ch : strText) {
        if ((ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z'))
            return true;
    }
    return false;
}

class DesktopTextsTest : public ::testing::TestWithParam<ResLanguage> {
protected:
    static void SetUpTestSuite() { UseOffscreenPlatform(); }
    void SetUp() override { kv::res::SetLanguageOverride(GetParam()); }
    void TearDown() override { kv::res::SetLanguageOverride(std::nullopt); }
    bool Japanese() const { return GetParam() == ResLanguage::Japanese; }

    // Opens dialog nId modally; fnCheck looks at it; then it is cancelled.
    template <class F>
    void WithDialog(UINT nId, F fnCheck)
    {
        auto pDlg = std::make_shared<CDialog>(nId);
        auto result = m_ui.Start([pDlg] { return pDlg->DoModal(); });
        fnCheck(m_ui.WaitForDialog(nId));
        kv::ui::RunOnUiThread([pDlg] { pDlg->EndDialog(IDCANCEL); });
        m_ui.Finish(result);
        kv::ui::RunOnUiThread([&pDlg] { pDlg.reset(); });
    }

    CUiAutomation m_ui;
};

TEST_P(DesktopTextsTest, MessageBoxButtonsSpeakTheLanguageOfTheText)
{
    auto result = m_ui.Start([] { return AfxMessageBox(IDS_CONFIRM_DELETE_SCANNER, MB_YESNO | MB_ICONQUESTION); });
    const MessageBoxInfo box = m_ui.WaitForMessageBox();
    ASSERT_EQ(box.astrButtons.size(), 2U);
    for (const std::string& strButton : box.astrButtons)
        EXPECT_EQ(HasLatinLetters(strButton), !Japanese()) << strButton;
    m_ui.AnswerMessageBox(IDNO);
    EXPECT_EQ(m_ui.Finish(result), IDNO);
}

TEST_P(DesktopTextsTest, TheFolderBrowserSpeaksTheLanguageOfTheDialogs)
{
    auto result = m_ui.Start([] {
        std::string strFolder = "/tmp";
        return BrowseForSaveFolder(nullptr, "", strFolder);
    });
    const std::vector<std::string> texts = m_ui.FolderBrowserTexts();
    ASSERT_FALSE(texts.empty());
    // The caption: Qt's own for a folder chooser, as the shell's browser has its own.
    EXPECT_FALSE(texts.front().empty());
    EXPECT_EQ(HasLatinLetters(texts.front()), !Japanese()) << texts.front();
    if (Japanese()) {
        // Labels may name folders; the buttons and the caption are Qt's texts.
        const std::vector<std::string> buttons = kv::ui::RunOnUiThread([] {
            std::vector<std::string> out;
            for (QWidget* pWidget : QApplication::topLevelWidgets()) {
                if (pWidget->objectName() != "kvFolderBrowser" || !pWidget->isVisible())
                    continue;
                for (QPushButton* pButton : pWidget->findChildren<QPushButton*>()) {
                    if (pButton->isVisible() && !pButton->text().isEmpty())
                        out.push_back(pButton->text().toStdString());
                }
            }
            return out;
        });
        EXPECT_FALSE(buttons.empty());
        for (const std::string& strButton : buttons)
            EXPECT_FALSE(HasLatinLetters(strButton)) << strButton;
    }
    m_ui.AnswerFolderBrowser("");
    EXPECT_FALSE(m_ui.Finish(result));
}

// Four password characters (the field's limit) show whole at the dialog's font: none is
// scrolled out of sight.
TEST_P(DesktopTextsTest, ThePasswordFieldShowsItsFourCharactersWhole)
{
    WithDialog(IDD_LOGIN, [](CDialog* pWnd) {
        const auto [nNeeded, nRoom] = kv::ui::RunOnUiThread([pWnd] {
            auto* pEdit = qobject_cast<QLineEdit*>(CUiAutomation::Control(pWnd, IDC_EDIT_PASSWORD));
            EXPECT_NE(pEdit, nullptr);
            if (pEdit == nullptr)
                return std::pair{0, 0};
            QStyleOptionFrame panel;
            panel.initFrom(pEdit);
            panel.rect = pEdit->rect();
            panel.lineWidth =
                pEdit->hasFrame() ? pEdit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &panel, pEdit) : 0;
            const QRect rcContents = pEdit->style()->subElementRect(QStyle::SE_LineEditContents, &panel, pEdit);
            const QChar chEcho(pEdit->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, &panel, pEdit));
            // The edit keeps two pixels free on each side and draws a cursor of one pixel.
            constexpr int kMargins = 2 * 2 + 1;
            return std::pair{4 * pEdit->fontMetrics().horizontalAdvance(chEcho), rcContents.width() - kMargins};
        });
        EXPECT_LE(nNeeded, nRoom);
    });
}

TEST_P(DesktopTextsTest, SelectOpenAndChangeScannerHaveMnemonics)
{
    const std::tuple<UINT, int> buttons[] = {
        {IDD_SCANNER_LIST, IDOK}, {IDD_LOGIN, IDOK}, {IDD_LOGIN, IDC_BTN_CHANGE_SCANNER}, {IDD_MAIN, IDC_BTN_SCANNER}};
    for (const auto& [nDialog, nButton] : buttons) {
        const CDialogTemplate* pTemplate = FindDialogTemplate(nDialog);
        ASSERT_NE(pTemplate, nullptr);
        std::string strText;
        for (int i = 0; i < pTemplate->nItems; ++i) {
            if (pTemplate->pItems[i].nId == nButton)
                strText = pTemplate->pItems[i].pszText;
        }
        const std::string::size_type nAt = strText.find('&');
        EXPECT_TRUE(nAt != std::string::npos && nAt + 1 < strText.size() && strText[nAt + 1] != '&')
            << nDialog << " " << nButton << " " << strText;
    }
}

TEST_P(DesktopTextsTest, TheAboutBoxNamesThisPlatform)
{
    WithDialog(IDD_ABOUTBOX, [this](CDialog* pWnd) {
        const std::vector<std::string> texts = kv::ui::RunOnUiThread([pWnd] {
            std::vector<std::string> out;
            for (QLabel* pLabel : pWnd->Widget()->findChildren<QLabel*>())
                out.push_back(pLabel->text().toStdString());
            return out;
        });
        bool bLinux = false;
        for (const std::string& strText : texts) {
            EXPECT_EQ(strText.find("Windows"), std::string::npos) << strText;
            bLinux = bLinux || strText.find("Linux") != std::string::npos;
        }
        EXPECT_TRUE(bLinux);
        EXPECT_EQ(m_ui.TextsCutOff(pWnd), std::vector<std::string>{});
    });
}

// Without a help handler of the host's, Help shows the product's guide in the dialogs'
// language at the dialog's section: here in the plain viewer, as no browser can be asked.
TEST_P(DesktopTextsTest, HelpShowsTheUserGuideAtTheDialogsSection)
{
    const HelpHandler previous = AfxSetHelpHandler({});
    const std::string strPage = kv::ui::UserGuidePath();
    ASSERT_FALSE(strPage.empty());
    EXPECT_NE(strPage.find(Japanese() ? "guide-ja.html" : "guide-en.html"), std::string::npos) << strPage;
    auto result = m_ui.Start([] { AfxWinHelp(0x20001, HELP_CONTEXT); });
    struct CShown {
        std::string strTitle;
        std::string strFragment;
        std::string strText;
    };
    CShown shown;
    for (int nTry = 0; nTry < 2000 && shown.strTitle.empty(); ++nTry) {
        shown = kv::ui::RunOnUiThread([] {
            for (QWidget* pWidget : QApplication::topLevelWidgets()) {
                if (pWidget->objectName() != "kvHelpViewer" || !pWidget->isVisible())
                    continue;
                auto* pBrowser = pWidget->findChild<QTextBrowser*>("kvHelpText");
                return CShown{pWidget->windowTitle().toStdString(), pBrowser->source().fragment().toStdString(),
                              pBrowser->toPlainText().toStdString()};
            }
            return CShown{};
        });
        if (shown.strTitle.empty())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(shown.strTitle,
              Japanese() ? "Korvel 7020K ネットワークスキャナードライバー ユーザーガイド"
                         : "Korvel 7020K Network Scanner Driver: user guide");
    EXPECT_EQ(shown.strFragment, "login");
    // Each dialog has its section, under its own name.
    for (const char* pszName : Japanese() ? std::vector<const char*>{"スキャナー選択", "ボックスを開く", "取り込み"}
                                          : std::vector<const char*>{"Select Scanner", "Open Mailbox", "Import"})
        EXPECT_NE(shown.strText.find(pszName), std::string::npos) << pszName;
    kv::ui::RunOnUiThread([] {
        for (QWidget* pWidget : QApplication::topLevelWidgets()) {
            if (auto* pViewer = qobject_cast<QDialog*>(pWidget);
                pViewer != nullptr && pViewer->objectName() == "kvHelpViewer")
                pViewer->reject();
        }
    });
    m_ui.Finish(result);
    AfxSetHelpHandler(previous);
}

INSTANTIATE_TEST_SUITE_P(BothLanguages, DesktopTextsTest,
                         ::testing::Values(ResLanguage::English, ResLanguage::Japanese), [](const auto& testInfo) {
                             return testInfo.param == ResLanguage::English ? "English" : "Japanese";
                         });

}  // namespace
}  // namespace kv::uitest
