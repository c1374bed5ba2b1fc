// The scanner list and scanner settings dialogs: the list and its preselection, Select, Add,
// Edit and Delete from the buttons and the right-click menu with their messages, the checks
// of a scanner entry, and what the list stores when it closes.
#include "mailbox/FtpClient.h"
#include "settings/Settings.h"
#include "tests/ui/support/UiAutomation.h"
#include "ui/dialogs/ScannerListDlg.h"
#include "ui/dialogs/ScannerSettingsDlg.h"
#include "ui/dialogs/SettingsDialogSession.h"
#include "ui/toolkit/Placement.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace kv::uitest {
namespace {

using Entries = std::vector<std::pair<std::string, std::string>>;  // name, server

// Fixture that runs the modal dialog while the test drives it from outside. A test fills
// m_settings with Register, calls Open, works through m_ui, and reads DoModal's answer from
// m_result with Finish. State that belongs to the dialog or the registry is read through
// RunOnUiThread. Tests may return with windows still open, since TearDown closes what is left.
class ScannerListDlgTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { UseOffscreenPlatform(); }

    void TearDown() override
    {
        // The future is valid from Open until its result has been taken, so this block is skipped
        // when no dialog was started or its result was already fetched.
        if (m_result.valid()) {
            // The windows are closed from the innermost outwards, because a modal window blocks
            // the one beneath it. The loop allows for an answer that brings up another box.
            while (m_ui.IsMessageBoxOpen())
                m_ui.AnswerMessageBox(IDOK);
            if (m_ui.IsDialogOpen(IDD_SCANNER_SETTINGS))
                m_ui.Click(m_ui.WaitForDialog(IDD_SCANNER_SETTINGS), IDCANCEL);
            if (m_ui.IsDialogOpen(IDD_SCANNER_LIST))
                m_ui.Click(m_pWnd, IDCANCEL);
            m_ui.Finish(m_result);
        }
        // Qt widgets may be destroyed only on the GUI thread, so the fixture gives up its
        // reference there.
        kv::ui::RunOnUiThread([this] { m_pDlg.reset(); });
    }
    void Register(const Entries& entries)
    {
        // The order changes here: Entries holds name then server, while AddScanner takes the
        // server first.
        for (const auto& [strName, strServer] : entries)
            m_settings.AddScanner(strServer, strName);
    }
    // -1 means no current scanner. Anything the dialog should find when it opens, such as entries
    // or column widths, has to be set before this call.
    void Open(int nSelected = -1)
    {
        m_pDlg = std::make_shared<CScannerListDlg>(m_session);
        // Used both ways: it goes in as the row to preselect and holds the chosen row once the
        // dialog has closed with IDOK.
        m_pDlg->m_nSelected = nSelected;
        m_pDlg->m_strLabel = "Office(10.0.0.5)";
        // DoModal does not return until the dialog closes, so its result arrives through a future.
        // The lambda holds its own shared_ptr, which keeps the dialog alive while it runs even if
        // the fixture lets go of it.
        m_result = m_ui.Start([pDlg = m_pDlg] { return pDlg->DoModal(); });
        m_pWnd = m_ui.WaitForDialog(IDD_SCANNER_LIST);
    }
    // The registry as the UI thread sees it.
    Entries Registry()
    {
        // The strings are copied on the UI thread, where the dialog changes the records, and the
        // test gets a vector of its own.
        return kv::ui::RunOnUiThread([this] {
            Entries entries;
            for (const CScannerRecord& record : m_settings.Scanners())
                entries.emplace_back(record.m_strName, record.m_strServer);
            return entries;
        });
    }
    Entries Listed()
    {
        // Builds the same pairs in the same order as Registry(), so the two can be compared
        // directly. The third column, Security, is not read here.
        Entries entries;
        for (int i = 0; i < m_ui.ItemCount(m_pWnd, IDC_SCANNER_LIST); ++i)
            entries.emplace_back(m_ui.ItemText(m_pWnd, IDC_SCANNER_LIST, i, 0),
                                 m_ui.ItemText(m_pWnd, IDC_SCANNER_LIST, i, 1));
        return entries;
    }
    // Clicks the button and answers the message box it shows; answers its text.
    std::string ClickAndAnswer(CDialog* pWnd, int nId, int nAnswer = IDOK)
    {
        m_ui.Click(pWnd, nId);
        // The text and type are taken before the box is answered, since it is gone afterwards.
        const MessageBoxInfo box = m_ui.WaitForMessageBox();
        // The text is the return value, so the type is left in a member; it belongs to the latest
        // call only.
        m_uLastType = box.uType;
        m_ui.AnswerMessageBox(nAnswer);
        // Lets the dialog deal with the answer before the test looks at the outcome.
        m_ui.Sync();
        return box.strText;
    }
    // Opens the settings dialog with the button and fills its two fields.
    CDialog* OpenSettings(int nButton)
    {
        m_ui.Click(m_pWnd, nButton);
        return m_ui.WaitForDialog(IDD_SCANNER_SETTINGS);
    }
    void Fill(CDialog* pSettings, const std::string& strName, const std::string& strServer)
    {
        m_ui.Type(pSettings, IDC_EDIT_SCANNER_NAME, strName);
        m_ui.Type(pSettings, IDC_EDIT_SERVER_NAME, strServer);
    }

    CUiAutomation m_ui;
    // A registry key and file name of the test's own, apart from those other settings use.
    CSettings m_settings{CAppProfile(), CSettingsStore("SOFTWARE\\KvScannerListTest\\", "KvScannerListTest.ini")};
    CFtpClient m_client;
    // Built from m_settings and m_client, so it has to be declared after them: members are
    // constructed in this order and destroyed in reverse.
    CSettingsDialogSession m_session{m_settings, m_client};
    std::shared_ptr<CScannerListDlg> m_pDlg;
    std::future<INT_PTR> m_result;
    // Not owned. It is set by Open once the window is up.
    CDialog* m_pWnd = nullptr;
    UINT m_uLastType = 0;
};

TEST_F(ScannerListDlgTest, ListsTheRegistryInOrderWithItsColumnsAndPreselectsTheCurrentScanner)
{
    Register({{"Office", "10.0.0.5"}, {"Lab", "lab-scanner"}, {"Hall", "10.0.0.9"}});
    // Set before Open, so the widths checked below can only have come from the settings.
    m_settings.m_nScannerCol = {90, 150};
    Open(1);
    EXPECT_EQ(m_ui.Text(m_pWnd, IDC_SCANNER_LABEL), "Office(10.0.0.5)");
    EXPECT_EQ(m_ui.ColumnHeadings(m_pWnd, IDC_SCANNER_LIST),
              (std::vector<std::string>{"Scanner Name", "Server Name", "Security"}));
    EXPECT_EQ(Listed(), Registry());
    EXPECT_EQ(m_ui.SelectedItems(m_pWnd, IDC_SCANNER_LIST), std::vector<int>{1});
    // Reads the list control directly and not through m_ui, so it has to switch to the UI thread
    // itself.
    EXPECT_EQ(kv::ui::RunOnUiThread([this] {
                  return std::vector<int>{m_pDlg->m_list.GetColumnWidth(0), m_pDlg->m_list.GetColumnWidth(1)};
              }),
              (std::vector<int>{90, 150}));
    EXPECT_NE(kv::ui::RunOnUiThread([this] { return m_pDlg->m_list.GetExtendedStyle(); }) & LVS_EX_FULLROWSELECT, 0U);
    // An empty answer means that no text in the dialog is cut off.
    EXPECT_EQ(m_ui.TextsCutOff(m_pWnd), std::vector<std::string>{});
    // Select takes the preselected entry.
    m_ui.Click(m_pWnd, IDOK);
    EXPECT_EQ(m_ui.Finish(m_result), IDOK);
    EXPECT_EQ(m_pDlg->m_nSelected, 1);
}

TEST_F(ScannerListDlgTest, ClosingStoresTheColumnWidthsAndTheCentre)
{
    Register({{"Office", "10.0.0.5"}});
    Open();
    // Changes the control alone. The 123 reaches m_settings only when the dialog closes.
    kv::ui::RunOnUiThread([this] { m_pDlg->m_list.SetColumnWidth(0, 123); });
    // Closed with Cancel on purpose: storing the layout does not depend on IDOK.
    m_ui.Click(m_pWnd, IDCANCEL);
    EXPECT_EQ(m_ui.Finish(m_result), IDCANCEL);
    EXPECT_EQ(m_settings.m_nScannerCol[0], 123);
    // The second column was not touched, so it keeps the default width.
    EXPECT_EQ(m_settings.m_nScannerCol[1], 200);
    // Where the dialog opens is not fixed here, so only a plausible point is asked for. The test
    // with a saved centre checks exact values.
    EXPECT_GE(m_settings.m_nWndPos[0], 0);
    EXPECT_GE(m_settings.m_nWndPos[1], 0);
}

TEST_F(ScannerListDlgTest, ACurrentIndexPastTheEndPreselectsNothing)
{
    Register({{"Office", "10.0.0.5"}});
    // With one scanner the only valid index is 0. Index 3 must not be moved to the last row.
    Open(3);
    EXPECT_EQ(m_ui.SelectedItems(m_pWnd, IDC_SCANNER_LIST), std::vector<int>{});
}

TEST_F(ScannerListDlgTest, AnEmptyRegistryAsksForASelectionOnEveryButton)
{
    // 0 is already past the end of an empty list, so nothing is preselected.
    Open(0);
    EXPECT_EQ(m_ui.ItemCount(m_pWnd, IDC_SCANNER_LIST), 0);
    // The cast gives the braced list one element type, which the loop needs to deduce it.
    for (const int nId : {static_cast<int>(IDOK), IDC_BTN_EDIT_SCANNER, IDC_BTN_DELETE_SCANNER}) {
        SCOPED_TRACE(nId);
        EXPECT_EQ(ClickAndAnswer(m_pWnd, nId), "Please select a scanner.");
        EXPECT_EQ(m_uLastType, MB_OK);
        // The refusal must leave the list open, above all for IDOK, which otherwise closes it.
        EXPECT_TRUE(m_ui.IsDialogOpen(IDD_SCANNER_LIST));
    }
}

TEST_F(ScannerListDlgTest, AddThenSelectTheNewEntry)
{
    Open();
    CDialog* pSettings = OpenSettings(IDC_BTN_ADD_SCANNER);
    EXPECT_EQ(m_ui.Text(pSettings, IDC_EDIT_SCANNER_NAME), "");
    EXPECT_EQ(m_ui.Text(pSettings, IDC_EDIT_SERVER_NAME), "");
    // This limit counts characters. A name of multi-byte characters can pass it and still exceed
    // 64 bytes, which the dialog checks at OK.
    EXPECT_EQ(m_ui.MaxLength(pSettings, IDC_EDIT_SCANNER_NAME), 64);
    EXPECT_EQ(m_ui.MaxLength(pSettings, IDC_EDIT_SERVER_NAME), 64);
    EXPECT_EQ(m_ui.TextsCutOff(pSettings), std::vector<std::string>{});
    Fill(pSettings, "Office", "10.0.0.5");
    m_ui.Click(pSettings, IDOK);
    // The entry is stored as the settings dialog closes, so the registry is read only after that.
    m_ui.WaitForDialogClosed(IDD_SCANNER_SETTINGS);
    EXPECT_EQ(Registry(), (Entries{{"Office", "10.0.0.5"}}));
    EXPECT_EQ(Listed(), Registry());
    EXPECT_TRUE(m_settings.IsListChanged());
    // The new scanner is selected, with the focus in the list: Enter selects it.
    EXPECT_EQ(m_ui.SelectedItems(m_pWnd, IDC_SCANNER_LIST), std::vector<int>{0});
    EXPECT_EQ(m_ui.FocusId(m_pWnd), IDC_SCANNER_LIST);
    m_ui.PressKey(m_pWnd, Qt::Key_Return);
    EXPECT_EQ(m_ui.Finish(m_result), IDOK);
    EXPECT_EQ(m_pDlg->m_nSelected, 0);
}

TEST_F(ScannerListDlgTest, TheArrowsMoveFromTheSelectionOrSelectTheFirstScanner)
{
    Register({{"Office", "10.0.0.5"}});
    Open();
    // No focus frame on a row that is not selected; Down selects the only scanner.
    m_ui.TabTo(m_pWnd, IDC_SCANNER_LIST);
    // The focus frame and the selection are separate states; with nothing preselected both have to
    // be empty, even with the focus in the list.
    EXPECT_EQ(m_ui.CurrentItem(m_pWnd, IDC_SCANNER_LIST), -1);
    EXPECT_EQ(m_ui.SelectedItems(m_pWnd, IDC_SCANNER_LIST), std::vector<int>{});
    m_ui.PressKey(m_pWnd, Qt::Key_Down);
    EXPECT_EQ(m_ui.SelectedItems(m_pWnd, IDC_SCANNER_LIST), std::vector<int>{0});
    m_ui.PressKey(m_pWnd, Qt::Key_Return);
    EXPECT_EQ(m_ui.Finish(m_result), IDOK);
    EXPECT_EQ(m_pDlg->m_nSelected, 0);
}

TEST_F(ScannerListDlgTest, TheFocusFrameStartsOnThePreselectedScanner)
{
    Register({{"Office", "10.0.0.5"}, {"Lab", "lab-scanner"}, {"Hall", "10.0.0.9"}});
    Open(1);
    m_ui.TabTo(m_pWnd, IDC_SCANNER_LIST);
    EXPECT_EQ(m_ui.CurrentItem(m_pWnd, IDC_SCANNER_LIST), 1);
    // Down counts from the focus frame. From row 1 it reaches row 2; a frame on row 0 would give
    // 1, and no frame at all would give 0.
    m_ui.PressKey(m_pWnd, Qt::Key_Down);
    EXPECT_EQ(m_ui.SelectedItems(m_pWnd, IDC_SCANNER_LIST), std::vector<int>{2});
}

TEST_F(ScannerListDlgTest, TheSettingsDialogChecksBothNamesAndTheServersUniqueness)
{
    Register({{"Office", "10.0.0.5"}, {"Lab", "lab-scanner"}});
    Open();
    // One settings dialog serves all the cases below, since each refusal leaves it open. Fill
    // replaces both fields each time.
    CDialog* pSettings = OpenSettings(IDC_BTN_ADD_SCANNER);
    // One refused entry: what is typed, the message it brings, and the field that must have the
    // focus afterwards.
    struct Case {
        const char* pszName;
        const char* pszServer;
        const char* pszMessage;
        int nFocus;
    };
    // Each case breaks one rule while its other field is acceptable. In the last, 22 characters
    // pass the field's limit of 64 characters, but 22 x 3 = 66 bytes do not fit.
    const Case aCases[] = {
        {"", "10.0.0.7", "Please enter Scanner Name.", IDC_EDIT_SCANNER_NAME},
        {"Hall", "", "Please enter Server Name.", IDC_EDIT_SERVER_NAME},
        {"Hall", "lab-scanner", "lab-scanner has already been registered.", IDC_EDIT_SERVER_NAME},
        // 22 characters of three bytes each do not fit the 64 bytes of the registry's field.
        {"\xE4\xBA\x8B\xE5\x8B\x99\xE6\x89\x80\xE4\xBA\x8B\xE5\x8B\x99\xE6\x89\x80\xE4\xBA\x8B\xE5\x8B\x99\xE6\x89\x80"
         "\xE4\xBA\x8B\xE5\x8B\x99\xE6\x89\x80\xE4\xBA\x8B\xE5\x8B\x99\xE6\x89\x80\xE4\xBA\x8B\xE5\x8B\x99\xE6\x89\x80"
         "\xE4\xBA\x8B\xE5\x8B\x99\xE6\x89\x80\xE4\xBA\x8B",
         "10.0.0.7", "Please enter no more than 64 characters.", IDC_EDIT_SCANNER_NAME},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszMessage);
        Fill(pSettings, c.pszName, c.pszServer);
        EXPECT_EQ(ClickAndAnswer(pSettings, IDOK), c.pszMessage);
        EXPECT_EQ(m_uLastType, MB_OK);
        EXPECT_TRUE(m_ui.IsDialogOpen(IDD_SCANNER_SETTINGS));
        // The focus goes to the field at fault. For a server that is already registered this is
        // the server field, though both fields are filled.
        EXPECT_EQ(m_ui.FocusId(pSettings), c.nFocus);
    }
    // A server differing only in letter case is another server; the name may repeat.
    Fill(pSettings, "Lab", "LAB-SCANNER");
    m_ui.Click(pSettings, IDOK);
    m_ui.WaitForDialogClosed(IDD_SCANNER_SETTINGS);
    // The refused attempts have left nothing behind: just the two first entries and the accepted
    // one.
    EXPECT_EQ(Registry(), (Entries{{"Office", "10.0.0.5"}, {"Lab", "lab-scanner"}, {"Lab", "LAB-SCANNER"}}));
}

TEST_F(ScannerListDlgTest, EditKeepsItsOwnServerAndRefusesAnotherEntrysServer)
{
    Register({{"Office", "10.0.0.5"}, {"Lab", "lab-scanner"}});
    Open();
    m_ui.SelectItems(m_pWnd, IDC_SCANNER_LIST, {1});
    CDialog* pSettings = OpenSettings(IDC_BTN_EDIT_SCANNER);
    EXPECT_EQ(m_ui.Text(pSettings, IDC_EDIT_SCANNER_NAME), "Lab");
    EXPECT_EQ(m_ui.Text(pSettings, IDC_EDIT_SERVER_NAME), "lab-scanner");
    // Only the server is changed, to that of entry 0, so the refusal can come from nothing but the
    // clash with another entry.
    m_ui.Type(pSettings, IDC_EDIT_SERVER_NAME, "10.0.0.5");
    EXPECT_EQ(ClickAndAnswer(pSettings, IDOK), "10.0.0.5 has already been registered.");
    // Its own server passes the check.
    Fill(pSettings, "Lab 2", "lab-scanner");
    m_ui.Click(pSettings, IDOK);
    m_ui.WaitForDialogClosed(IDD_SCANNER_SETTINGS);
    // The edit replaces the entry in place: row 1 stays row 1 and no third entry appears.
    EXPECT_EQ(Registry(), (Entries{{"Office", "10.0.0.5"}, {"Lab 2", "lab-scanner"}}));
    EXPECT_EQ(Listed(), Registry());
    // The edited scanner stays selected.
    EXPECT_EQ(m_ui.SelectedItems(m_pWnd, IDC_SCANNER_LIST), std::vector<int>{1});
}

// The Security choice: three radio buttons of which one is checked, When offered for a new
// entry, the record's own value for an edited one; the list shows it in its third column.
TEST_F(ScannerListDlgTest, TheSecurityChoiceIsStoredWithTheEntryAndListed)
{
    const int aRadios[] = {IDC_RADIO_SECURITY_OFF, IDC_RADIO_SECURITY_WHEN_OFFERED, IDC_RADIO_SECURITY_REQUIRED};
    // Collects all checked buttons and does not stop at the first, so a comparison with a
    // one-element vector also proves that the other two are off.
    const auto Checked = [&](CDialog* pSettings) {
        std::vector<int> checked;
        for (const int nId : aRadios)
            if (m_ui.IsChecked(pSettings, nId))
                checked.push_back(nId);
        return checked;
    };
    // Registry() leaves the security out, so this reads it separately, in the same order and also
    // on the UI thread.
    const auto Securities = [this] {
        return kv::ui::RunOnUiThread([this] {
            std::vector<EScannerSecurity> securities;
            for (const CScannerRecord& record : m_settings.Scanners())
                securities.push_back(record.m_eSecurity);
            return securities;
        });
    };
    // A record stored before the setting existed reads as Off.
    Register({{"Old", "10.0.0.5"}});
    // Set explicitly, because a new entry may start with another value. The index is the position
    // in the registry.
    m_settings.SetScannerSecurity(0, EScannerSecurity::Off);
    Open();
    EXPECT_EQ(m_ui.ItemText(m_pWnd, IDC_SCANNER_LIST, 0, 2), "Off");

    CDialog* pSettings = OpenSettings(IDC_BTN_ADD_SCANNER);
    EXPECT_EQ(Checked(pSettings), std::vector<int>{IDC_RADIO_SECURITY_WHEN_OFFERED});
    // Each click leaves exactly the clicked button checked.
    for (const int nId : {IDC_RADIO_SECURITY_REQUIRED, IDC_RADIO_SECURITY_OFF, IDC_RADIO_SECURITY_REQUIRED}) {
        // Required comes both first and last: the last click leaves it checked, and the OK below
        // stores that choice for the new entry.
        m_ui.Click(pSettings, nId);
        EXPECT_EQ(Checked(pSettings), std::vector<int>{nId});
    }
    EXPECT_EQ(m_ui.TextsCutOff(pSettings), std::vector<std::string>{});
    Fill(pSettings, "Secure", "10.0.0.6");
    m_ui.Click(pSettings, IDOK);
    m_ui.WaitForDialogClosed(IDD_SCANNER_SETTINGS);
    EXPECT_EQ(Securities(), (std::vector<EScannerSecurity>{EScannerSecurity::Off, EScannerSecurity::Required}));
    EXPECT_EQ(m_ui.ItemText(m_pWnd, IDC_SCANNER_LIST, 1, 2), "Required");

    // Edit opens on the entry's value; Cancel changes nothing, OK stores the new choice.
    m_ui.SelectItems(m_pWnd, IDC_SCANNER_LIST, {0});
    // After Add the new entry in row 1 is selected, so row 0 had to be selected first for Edit to
    // open the old one.
    pSettings = OpenSettings(IDC_BTN_EDIT_SCANNER);
    EXPECT_EQ(Checked(pSettings), std::vector<int>{IDC_RADIO_SECURITY_OFF});
    m_ui.Click(pSettings, IDC_RADIO_SECURITY_REQUIRED);
    m_ui.Click(pSettings, IDCANCEL);
    m_ui.WaitForDialogClosed(IDD_SCANNER_SETTINGS);
    // The radio button was clicked before Cancel, so this shows that a click alone does not write
    // to the record.
    EXPECT_EQ(Securities()[0], EScannerSecurity::Off);
    m_ui.SelectItems(m_pWnd, IDC_SCANNER_LIST, {0});
    // Each opening gives a new window, so the pointer is fetched again and the one from the
    // cancelled dialog is no longer used.
    pSettings = OpenSettings(IDC_BTN_EDIT_SCANNER);
    m_ui.Click(pSettings, IDC_RADIO_SECURITY_WHEN_OFFERED);
    m_ui.Click(pSettings, IDOK);
    m_ui.WaitForDialogClosed(IDD_SCANNER_SETTINGS);
    // Only entry 0 changes; the Required of entry 1 survives the edit of its neighbour.
    EXPECT_EQ(Securities(), (std::vector<EScannerSecurity>{EScannerSecurity::WhenOffered, EScannerSecurity::Required}));
    EXPECT_EQ(m_ui.ItemText(m_pWnd, IDC_SCANNER_LIST, 0, 2), "When offered");
}

TEST_F(ScannerListDlgTest, DeleteAsksFirstAndNoLeavesTheEntry)
{
    Register({{"Office", "10.0.0.5"}, {"Lab", "lab-scanner"}});
    Open(0);
    m_ui.SelectItems(m_pWnd, IDC_SCANNER_LIST, {0});
    // IDNO replaces the default answer IDOK, which a yes/no box does not offer.
    EXPECT_EQ(ClickAndAnswer(m_pWnd, IDC_BTN_DELETE_SCANNER, IDNO), "Do you want to delete the scanner from the list?");
    EXPECT_EQ(m_uLastType, MB_YESNO | MB_ICONQUESTION);
    EXPECT_EQ(Registry().size(), 2U);
    // No new selection is needed, because answering No leaves the row selected.
    EXPECT_EQ(ClickAndAnswer(m_pWnd, IDC_BTN_DELETE_SCANNER, IDYES),
              "Do you want to delete the scanner from the list?");
    EXPECT_EQ(Registry(), (Entries{{"Lab", "lab-scanner"}}));
    EXPECT_EQ(Listed(), Registry());
    // The changes stay when the dialog is cancelled.
    m_ui.Click(m_pWnd, IDCANCEL);
    EXPECT_EQ(m_ui.Finish(m_result), IDCANCEL);
    EXPECT_EQ(Registry(), (Entries{{"Lab", "lab-scanner"}}));
}

TEST_F(ScannerListDlgTest, TheRightClickMenuOffersItsCommandsAndSelectChoosesTheItemUnderThePointer)
{
    Register({{"Office", "10.0.0.5"}, {"Lab", "lab-scanner"}});
    Open();
    // Nothing was selected when the dialog opened. The right click itself has to select row 1, or
    // Select could not answer 1 below.
    m_ui.RightClickItem(m_pWnd, IDC_SCANNER_LIST, 1);
    const std::vector<MenuEntryInfo> entries = m_ui.WaitForPopupMenu();
    std::vector<std::pair<std::string, UINT>> shown;
    for (const MenuEntryInfo& entry : entries)
        shown.emplace_back(entry.strText, entry.nId);
    // The ids are written as numbers, so a change to a command's id or to the order of the menu
    // shows up here.
    EXPECT_EQ(shown,
              (std::vector<std::pair<std::string, UINT>>{
                  {"&Select", 32774}, {"&Add", 32771}, {"&Edit", 32772}, {"&Delete", 32773}}));
    m_ui.ChoosePopupCommand(ID_SCANNER_SELECT);
    EXPECT_EQ(m_ui.Finish(m_result), IDOK);
    EXPECT_EQ(m_pDlg->m_nSelected, 1);
}

TEST_F(ScannerListDlgTest, MenuCommandsNeedingASelectionDoNothingWithoutOne)
{
    Register({{"Office", "10.0.0.5"}});
    Open();
    // -1 is no row, so the menu opens with nothing selected.
    m_ui.RightClickItem(m_pWnd, IDC_SCANNER_LIST, -1);
    // The entries are not needed, but the menu has to be open before a command can be chosen from
    // it.
    m_ui.WaitForPopupMenu();
    m_ui.ChoosePopupCommand(ID_SCANNER_EDIT);
    for (const UINT nId : {ID_SCANNER_SELECT, ID_SCANNER_DELETE, ID_SCANNER_EDIT})
        m_ui.MenuCommand(m_pWnd, nId);
    // The commands must have been handled before the checks below, since the absence of a box or
    // dialog would otherwise prove nothing. Unlike the buttons, the menu commands stay silent
    // without a selection.
    m_ui.Sync();
    EXPECT_FALSE(m_ui.IsMessageBoxOpen());
    EXPECT_FALSE(m_ui.IsDialogOpen(IDD_SCANNER_SETTINGS));
    EXPECT_TRUE(m_ui.IsDialogOpen(IDD_SCANNER_LIST));
    EXPECT_EQ(Registry().size(), 1U);
    // Add needs no selection.
    m_ui.MenuCommand(m_pWnd, ID_SCANNER_ADD);
    CDialog* pSettings = m_ui.WaitForDialog(IDD_SCANNER_SETTINGS);
    m_ui.Click(pSettings, IDCANCEL);
    m_ui.WaitForDialogClosed(IDD_SCANNER_SETTINGS);
    EXPECT_EQ(Registry().size(), 1U);
}

TEST_F(ScannerListDlgTest, HelpAsksForItsTopic)
{
    std::vector<DWORD> topics;
    // The handler is not part of the fixture and refers to the local vector, so the previous one
    // is kept and put back before the test ends.
    const HelpHandler previous = AfxSetHelpHandler([&topics](DWORD dwData, UINT) { topics.push_back(dwData); });
    Open();
    m_ui.Click(m_pWnd, ID_HELP);
    m_ui.Sync();
    // The whole vector is compared, so one click must ask for help exactly once.
    EXPECT_EQ(topics, std::vector<DWORD>{0x20000});
    AfxSetHelpHandler(previous);
}

TEST_F(ScannerListDlgTest, OpensOnTheSavedCentreAndTheSystemMenuOpensAbout)
{
    // The saved point is the window's centre and not its corner, so it is compared with
    // GetWindowCenter below.
    m_settings.m_nWndPos = {420, 330};
    Open();
    m_ui.Sync();
    const POINT ptCenter = kv::ui::RunOnUiThread([this] {
        // Starts at -1, -1, so a call that fills in nothing cannot pass for the saved centre.
        POINT pt{-1, -1};
        GetWindowCenter(m_pDlg.get(), &pt);
        return pt;
    });
    // One pixel is allowed because halving an odd width or height drops a fraction: half of 301 is
    // 150.
    EXPECT_NEAR(ptCenter.x, 420, 1);
    EXPECT_NEAR(ptCenter.y, 330, 1);
    m_ui.SysCommand(m_pWnd, IDM_ABOUTBOX);
    CDialog* pAbout = m_ui.WaitForDialog(IDD_ABOUTBOX);
    m_ui.Click(pAbout, IDOK);
    m_ui.WaitForDialogClosed(IDD_ABOUTBOX);
    // Closing About must leave the list beneath it open.
    EXPECT_TRUE(m_ui.IsDialogOpen(IDD_SCANNER_LIST));
    // Closed where it opened: the saved point does not creep from one showing to the next.
    kv::ui::RunOnUiThread([this] { m_pDlg->EndDialog(IDCANCEL); });
    m_ui.Finish(m_result);
    // Measured against the first saved point and not against ptCenter, so a drift while opening
    // and another while closing could not hide each other.
    EXPECT_NEAR(m_settings.m_nWndPos[0], 420, 1);
    EXPECT_NEAR(m_settings.m_nWndPos[1], 330, 1);
}

// Needs no dialog and so no fixture, as the check works on the string alone.
TEST(ScannerEntryText, OnlyOneLineOfPrintableCharacters)
{
    EXPECT_TRUE(IsSingleLineText("Office 2F (A&B)"));
    // Bytes of 0x80 and above are part of UTF-8 characters and must not be taken for control
    // characters, although they are negative where char is signed.
    EXPECT_TRUE(IsSingleLineText("\xE4\xBA\x8B\xE5\x8B\x99\xE6\x89\x80"));
    // Line breaks and tabs are refused wherever they stand: in the middle, as here, or at the very
    // end, as in the next line.
    EXPECT_FALSE(IsSingleLineText("10.0.0.5\nevil"));
    EXPECT_FALSE(IsSingleLineText("10.0.0.5\r"));
    EXPECT_FALSE(IsSingleLineText("a\tb"));
}

}  // namespace
}  // namespace kv::uitest
