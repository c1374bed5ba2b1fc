// The save-location dialog (the folder check at OK, the folder browser, the field's limit)
// and the About box's version.
#include "resources/StringTable.h"
#include "tests/ui/support/UiAutomation.h"
#include "ui/dialogs/AboutDlg.h"
#include "ui/dialogs/SettingDlg.h"

#include <QLabel>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <utility>

namespace kv::uitest {
namespace {

namespace fs = std::filesystem;

// Fixture for a dialog that checks real folders. SetUp builds a small tree under /tmp for each
// test, Open starts the modal dialog on a given path, and the test then drives it through m_ui.
// Finish delivers DoModal's answer, and Field the path the dialog ended with. TearDown closes a
// dialog left open before it removes the tree.
class SettingDlgTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { UseOffscreenPlatform(); }

    void SetUp() override
    {
        char szTemplate[] = "/tmp/kv-setting-XXXXXX";
        // mkdtemp creates the folder and writes its name over the X's, so the template has to be a
        // writable array.
        ASSERT_NE(mkdtemp(szTemplate), nullptr);
        m_root = szTemplate;
        fs::create_directory(m_root / "scans");
        fs::create_directory(m_root / "other");
        // An ordinary file, for the case of a name that exists but is not a folder.
        std::ofstream(m_root / "plain.txt") << "x";
    }
    void TearDown() override
    {
        if (m_result.valid()) {
            while (m_ui.IsMessageBoxOpen())
                m_ui.AnswerMessageBox(IDOK);
            // m_result is set before m_pWnd in Open, so the future can be valid while there is no
            // window pointer yet.
            if (m_pWnd != nullptr && m_ui.IsDialogOpen(IDD_SETTING))
                m_ui.Click(m_pWnd, IDCANCEL);
            m_ui.Finish(m_result);
        }
        // The dialog is destroyed on the UI thread, as Qt requires of widgets.
        kv::ui::RunOnUiThread([this] { m_pDlg.reset(); });
        fs::remove_all(m_root);
    }
    void Open(const std::string& strFolder)
    {
        m_pDlg = std::make_shared<CSettingDlg>();
        m_pDlg->m_strSavePath = strFolder;
        // The lambda's own shared_ptr keeps the dialog alive for as long as DoModal runs.
        m_result = m_ui.Start([pDlg = m_pDlg] { return pDlg->DoModal(); });
        m_pWnd = m_ui.WaitForDialog(IDD_SETTING);
    }
    std::string Field()
    {
        // Reads the dialog's member and not the edit control, so it still works after the window
        // has closed.
        return kv::ui::RunOnUiThread([this] { return m_pDlg->m_strSavePath; });
    }

    CUiAutomation m_ui;
    fs::path m_root;
    std::shared_ptr<CSettingDlg> m_pDlg;
    std::future<INT_PTR> m_result;
    CDialog* m_pWnd = nullptr;
};

TEST_F(SettingDlgTest, OpensWithTheCurrentFolderAndAcceptsAFolder)
{
    const std::string strScans = (m_root / "scans").string();
    Open(strScans);
    EXPECT_EQ(m_ui.Text(m_pWnd, IDC_EDIT_SAVE_FOLDER), strScans);
    EXPECT_EQ(m_ui.Text(m_pWnd, IDC_BTN_BROWSE), "&...");
    EXPECT_EQ(m_ui.MaxLength(m_pWnd, IDC_EDIT_SAVE_FOLDER), 230);
    EXPECT_EQ(m_ui.TextsCutOff(m_pWnd), std::vector<std::string>{});
    const std::string strOther = (m_root / "other").string();
    m_ui.Type(m_pWnd, IDC_EDIT_SAVE_FOLDER, strOther);
    m_ui.Click(m_pWnd, IDOK);
    EXPECT_EQ(m_ui.Finish(m_result), IDOK);
    // OK has copied the typed text into the member that Open filled with the first folder.
    EXPECT_EQ(Field(), strOther);
}

TEST_F(SettingDlgTest, RefusesWhatASingleDirectorySearchDoesNotFindAsAFolder)
{
    constexpr const char* kMissing = "The folder does not exist.";
    constexpr const char* kNotAFolder = "The name is not that of a folder.";
    // The last part of the path must be the name of a folder. A trailing slash, or "/" alone,
    // leaves no such name, so these are refused although the folders exist. "sc*" would match
    // "scans" as a pattern and must not be accepted for that reason.
    const std::pair<std::string, const char*> aRefused[] = {
        {(m_root / "missing").string(), kMissing},
        {(m_root / "plain.txt").string(), kNotAFolder},
        {(m_root / "scans").string() + "/", kNotAFolder},
        {"/", kNotAFolder},
        {"", kMissing},
        {(m_root / "sc*").string(), kMissing},
    };
    Open((m_root / "scans").string());
    for (const auto& [strPath, pszReason] : aRefused) {
        SCOPED_TRACE(strPath);
        // The same dialog serves all rows, since a refusal does not close it.
        m_ui.Type(m_pWnd, IDC_EDIT_SAVE_FOLDER, strPath);
        m_ui.Click(m_pWnd, IDOK);
        const MessageBoxInfo box = m_ui.WaitForMessageBox();
        // The reason follows on a second line.
        EXPECT_EQ(box.strText,
                  std::string("The directory in which you want to save your files is not correct.\n") + pszReason);
        EXPECT_EQ(box.uType, MB_OK | MB_ICONSTOP);
        m_ui.AnswerMessageBox(IDOK);
        // The dialog stays, with the text as typed.
        EXPECT_TRUE(m_ui.IsDialogOpen(IDD_SETTING));
        EXPECT_EQ(m_ui.Text(m_pWnd, IDC_EDIT_SAVE_FOLDER), strPath);
    }
    m_ui.Click(m_pWnd, IDCANCEL);
    EXPECT_EQ(m_ui.Finish(m_result), IDCANCEL);
}

TEST_F(SettingDlgTest, AFolderThatCannotBeWrittenToIsRefusedWithThatReason)
{
    // Root is not bound by the permission bits, so the refusal could not happen.
    if (::geteuid() == 0)
        GTEST_SKIP() << "root writes into every folder";
    const fs::path locked = m_root / "locked";
    fs::create_directory(locked);
    // Read and search permission stay, so the folder is found and is a folder. Only the missing
    // write permission is left as a reason to refuse it.
    fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
    Open(locked.string());
    m_ui.Click(m_pWnd, IDOK);
    EXPECT_EQ(m_ui.WaitForMessageBox().strText,
              "The directory in which you want to save your files is not correct.\nThe folder cannot be written to.");
    m_ui.AnswerMessageBox(IDOK);
    EXPECT_TRUE(m_ui.IsDialogOpen(IDD_SETTING));
    fs::permissions(locked, fs::perms::owner_all);
}

TEST_F(SettingDlgTest, TheFolderFieldTakesAtMost230Characters)
{
    Open("");
    // One character too many: the field drops the last one and keeps the first 230.
    m_ui.Type(m_pWnd, IDC_EDIT_SAVE_FOLDER, std::string(231, 'a'));
    EXPECT_EQ(m_ui.Text(m_pWnd, IDC_EDIT_SAVE_FOLDER).size(), 230U);
}

TEST_F(SettingDlgTest, TheBrowserStartsAtTheTypedFolderAndItsChoiceFillsTheField)
{
    Open((m_root / "scans").string());
    // The typed folder differs from the one the dialog was opened with, so the browser must start
    // from the field's text and not from m_strSavePath.
    m_ui.Type(m_pWnd, IDC_EDIT_SAVE_FOLDER, (m_root / "other").string());
    m_ui.Click(m_pWnd, IDC_BTN_BROWSE);
    EXPECT_EQ(fs::path(m_ui.WaitForFolderBrowser()), m_root / "other");
    m_ui.AnswerFolderBrowser((m_root / "scans").string());
    EXPECT_EQ(m_ui.Text(m_pWnd, IDC_EDIT_SAVE_FOLDER), (m_root / "scans").string());
    // The focus is back on OK, the default button.
    EXPECT_EQ(m_ui.FocusId(m_pWnd), IDOK);
    // Cancelled: the field keeps what was typed.
    m_ui.Type(m_pWnd, IDC_EDIT_SAVE_FOLDER, "typed");
    m_ui.Click(m_pWnd, IDC_BTN_BROWSE);
    // An empty path stands for a browser that was cancelled.
    m_ui.AnswerFolderBrowser("");
    EXPECT_EQ(m_ui.Text(m_pWnd, IDC_EDIT_SAVE_FOLDER), "typed");
    EXPECT_TRUE(m_ui.IsDialogOpen(IDD_SETTING));
    // Enter is OK now, not the browser again: the typed folder does not exist.
    m_ui.Type(m_pWnd, IDC_EDIT_SAVE_FOLDER, (m_root / "other").string());
    m_ui.Click(m_pWnd, IDC_BTN_BROWSE);
    m_ui.AnswerFolderBrowser("");
    // The field holds "other", which SetUp created, so OK accepts it and the dialog closes. Had
    // the focus stayed on the browse button, Enter would have opened the browser again.
    m_ui.PressKey(m_pWnd, Qt::Key_Return);
    EXPECT_EQ(m_ui.Finish(m_result), IDOK);
    EXPECT_EQ(Field(), (m_root / "other").string());
}

TEST(UsableSaveFolderTest, FollowsASingleDirectorySearch)
{
    EXPECT_TRUE(IsUsableSaveFolder("/tmp"));
    EXPECT_FALSE(IsUsableSaveFolder("/tmp/"));
    EXPECT_FALSE(IsUsableSaveFolder("/"));
    EXPECT_FALSE(IsUsableSaveFolder(""));
    // Taken as a pattern, this would match /tmp; it has to be read as a plain name.
    EXPECT_FALSE(IsUsableSaveFolder("/t*p"));
    // The length 6 keeps the zero byte and the x after it. A C function would see only "/tmp",
    // which is usable, so the check has to look at the whole string.
    EXPECT_FALSE(IsUsableSaveFolder(std::string("/tmp\0x", 6)));
}

// Fixture with the UI driver alone. The test owns its dialog and has to finish and release it
// itself.
class AboutDlgTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { UseOffscreenPlatform(); }
    CUiAutomation m_ui;
};

TEST_F(AboutDlgTest, ShowsTheModulesVersionAndItsTexts)
{
    auto pDlg = std::make_shared<CAboutDlg>();
    auto result = m_ui.Start([pDlg] { return pDlg->DoModal(); });
    CDialog* pWnd = m_ui.WaitForDialog(IDD_ABOUTBOX);
    EXPECT_EQ(m_ui.Text(pWnd, IDC_ABOUT_VERSION), "Version 1.1.1");
    EXPECT_TRUE(m_ui.IsVisible(pWnd, IDC_ABOUT_PICTURE));
    // The picture is bitmap 1000 of the script.
    const QSize picture = kv::ui::RunOnUiThread([pWnd] {
        // The cast gives null when the control is not a QLabel. The default QSize then fails the
        // comparison below instead of crashing the UI thread.
        auto* pLabel = qobject_cast<QLabel*>(CUiAutomation::Control(pWnd, IDC_ABOUT_PICTURE));
        return pLabel != nullptr ? pLabel->pixmap().size() : QSize();
    });
    EXPECT_EQ(picture, QSize(285, 102));
    EXPECT_EQ(kv::ui::RunOnUiThread([pWnd] { return pWnd->GetWindowText(); }), "About");
    EXPECT_EQ(m_ui.TextsCutOff(pWnd), std::vector<std::string>{});
    // Enter presses the default button, so the result is IDOK without a click.
    m_ui.PressKey(pWnd, Qt::Key_Return);
    EXPECT_EQ(m_ui.Finish(result), IDOK);
    // The fixture has no TearDown, so the dialog is released here, on the UI thread.
    kv::ui::RunOnUiThread([&pDlg] { pDlg.reset(); });
}

}  // namespace
}  // namespace kv::uitest

namespace kv::uitest {
namespace {

// Fixture for the one dialog here that is created modeless: there is no DoModal and no future, and
// the test creates, shows and destroys the window itself.
class MainTemplateTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { UseOffscreenPlatform(); }
    CUiAutomation m_ui;
};

// The mailbox window's template, as the main window's class will build it.
TEST_F(MainTemplateTest, HasTheControlsOfTheMailboxWindow)
{
    // The dialog is built on the UI thread and only its pointer moves to the test. Each later use
    // has to go back to that thread, or through m_ui.
    auto pDlg = kv::ui::RunOnUiThread([] {
        auto p = std::make_unique<CDialog>(IDD_MAIN);
        // Create returns at once, unlike DoModal, so the checks can follow in the same call.
        EXPECT_TRUE(p->Create(IDD_MAIN));
        // Modeless and hidden until the session shows it.
        EXPECT_FALSE(p->IsWindowVisible());
        p->SetIcon(AfxLoadIcon(5003), TRUE);
        EXPECT_FALSE(p->Widget()->windowIcon().isNull());
        p->ShowWindow(SW_SHOW);
        return p;
    });
    CDialog* pWnd = pDlg.get();
    EXPECT_EQ(kv::ui::RunOnUiThread([pWnd] { return pWnd->GetWindowText(); }), "Network Scanner Driver");
    for (int nId : {IDC_FILE_LIST, IDC_PROGRESS, IDC_SCANNER_LABEL, IDC_MAILBOX_LABEL, IDC_STATUS, IDC_BTN_SCAN,
                    IDC_BTN_DELETE, IDC_BTN_SCANNER, IDC_BTN_SETUP, IDC_BTN_UPDATE, IDCANCEL, ID_HELP})
        EXPECT_TRUE(m_ui.IsVisible(pWnd, nId)) << nId;
    EXPECT_EQ(m_ui.Text(pWnd, IDC_BTN_SCAN), "&Import");
    EXPECT_EQ(m_ui.Text(pWnd, IDC_BTN_DELETE), "De&lete");
    EXPECT_EQ(m_ui.Text(pWnd, ID_HELP), "&Help");
    // The whole DWORD is compared, so the id has to stand alone, without the DC_HASDEFID flag that
    // Windows' DM_GETDEFID puts in the high word.
    EXPECT_EQ(kv::ui::RunOnUiThread([pWnd] { return pWnd->GetDefID(); }), static_cast<DWORD>(IDC_BTN_SCAN));
    m_ui.SelectItems(pWnd, IDC_FILE_LIST, {});
    EXPECT_EQ(m_ui.TextsCutOff(pWnd), std::vector<std::string>{});
    kv::ui::RunOnUiThread([&pDlg] {
        // The window is destroyed before the object, and both on the thread that created them.
        pDlg->DestroyWindow();
        pDlg.reset();
    });
}

}  // namespace
}  // namespace kv::uitest

namespace {

TEST(TemplateLanguageTest, EachLanguageGetsItsOwnTemplateAndAMissingTextComesInEnglish)
{
    // The override applies to lookups made after it, so each language is set just before the calls
    // it is meant for.
    kv::res::SetLanguageOverride(kv::res::ResLanguage::Japanese);
    const CDialogTemplate* pJapanese = FindDialogTemplate(IDD_SETTING);
    // The language-neutral file name has no Japanese entry.
    EXPECT_EQ(kv::res::LoadResString(445), "Qal.bmp");
    // The %1 is expected as it stands: loading a text does not fill in its placeholders.
    EXPECT_EQ(kv::res::LoadResString(61715),
              "%1 "
              "\xE6\x96\x87\xE5\xAD\x97\xE4\xBB\xA5\xE5\x86\x85\xE3\x81\xA7\xE5\x85\xA5\xE5\x8A\x9B\xE3\x81\x97\xE3\x81"
              "\xA6\xE3\x81\x8F\xE3\x81\xA0\xE3\x81\x95\xE3\x81\x84\xE3\x80\x82");
    kv::res::SetLanguageOverride(kv::res::ResLanguage::English);
    const CDialogTemplate* pEnglish = FindDialogTemplate(IDD_SETTING);
    // Taken back before the first ASSERT. A failing ASSERT leaves the test at once, and the
    // override would stay on for the tests that follow.
    kv::res::SetLanguageOverride(std::nullopt);
    ASSERT_NE(pEnglish, nullptr);
    ASSERT_NE(pJapanese, nullptr);
    // Both pointers were fetched under different overrides and are used side by side, so a
    // template must stay valid when the language changes.
    EXPECT_NE(pJapanese, pEnglish);
    EXPECT_STREQ(pEnglish->pszCaption, "Setting");
    EXPECT_STREQ(pJapanese->pszCaption, "\xE8\xA8\xAD\xE5\xAE\x9A");
    // An unknown id gives null and no exception; callers have to check for it.
    EXPECT_EQ(FindDialogTemplate(4711), nullptr);
    EXPECT_NE(AfxLoadIcon(5003), nullptr);
    // 1000 is the id of a bitmap. The lookup goes by kind as well as number, so it is not found as
    // an icon.
    EXPECT_EQ(AfxLoadIcon(1000), nullptr);
    EXPECT_NE(FindBitmapResource(IDB_ABOUT), nullptr);
    EXPECT_EQ(FindMenuTemplate(4711), nullptr);
}

}  // namespace
