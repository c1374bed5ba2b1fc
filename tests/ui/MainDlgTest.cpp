// The mailbox window: what it shows when opened, the messages of an import's start, Cancel,
// the buttons during an import, the progress callback, placement, About, Help and its owner.
#include "ui/dialogs/SettingDlg.h"
#include "ui/toolkit/Placement.h"

#include "MainDlgFixture.h"

#include <QProgressBar>
#include <QWidget>

namespace kv::uitest {
namespace {

namespace fs = std::filesystem;

// A folder path of exactly nLength characters below root, made on disk.
std::string FolderOfLength(const fs::path& root, std::size_t nLength)
{
    // Appends segments of at most 100 characters, since one name may hold no more than 255 bytes
    // on the usual Linux file systems. From a root of 22 characters to a length of 230: a slash
    // and 100 give 123, a slash and 100 give 224, then min(100, 230 - 224 - 1) = 5 and its slash
    // give 230.
    std::string strPath = root.string();
    while (strPath.size() < nLength) {
        const std::size_t nSegment = std::min<std::size_t>(100, nLength - strPath.size() - 1);
        strPath += "/" + std::string(std::max<std::size_t>(nSegment, 1), 'd');
    }
    fs::create_directories(strPath);
    return strPath;
}

TEST_F(MainDlgTest, OpensWithTheMailboxListingLabelsAndColumns)
{
    // Widths that differ from one another, so that a mix-up of columns would show in the check
    // below.
    m_session.m_settings.m_nFileCol = {140, 110, 60};
    PutDocument("scan1.tif", 500, 1046873000);  // 2003/03/05 14:03:20 UTC
    PutDocument("scan2.tif", 1572864);
    PutDocument("empty.tif", 0);
    Scanner().PutFolder(kMailbox, "folder.tif");
    PutDocument("notes.txt", 10);
    Open();

    EXPECT_EQ(kv::ui::RunOnUiThread([this] { return m_pWnd->GetWindowText(); }), "Network Scanner Driver");
    EXPECT_EQ(m_ui.Text(m_pWnd, IDC_SCANNER_LABEL), "Office(10.0.0.5)");
    EXPECT_EQ(m_ui.Text(m_pWnd, IDC_MAILBOX_LABEL), "7");
    EXPECT_EQ(m_ui.ColumnHeadings(m_pWnd, IDC_FILE_LIST), (std::vector<std::string>{"Name", "Date/Time", "Size"}));
    EXPECT_EQ(OnUi([](CMainDlg& dlg) {
                  auto* pList = static_cast<CListCtrl*>(dlg.GetDlgItem(IDC_FILE_LIST));
                  return std::vector<int>{pList->GetColumnWidth(0), pList->GetColumnWidth(1), pList->GetColumnWidth(2)};
              }),
              (std::vector<int>{140, 110, 60}));

    // The server's order; the folder and the file that is not a TIFF are not listed.
    const std::vector<std::string> order = ServerOrder();
    // Five entries were put and three remain. ServerOrder itself skips directories but no other
    // names, so the count also shows that the client's listing leaves out notes.txt.
    ASSERT_EQ(order.size(), 3U);
    EXPECT_EQ(Column(0), order);
    EXPECT_EQ(OnUi([](CMainDlg& dlg) { return dlg.ListedNames(); }), order);
    for (std::size_t i = 0; i < order.size(); ++i) {
        SCOPED_TRACE(order[i]);
        const int nItem = static_cast<int>(i);
        const std::string strSize = m_ui.ItemText(m_pWnd, IDC_FILE_LIST, nItem, 2);
        if (order[i] == "scan1.tif") {
            EXPECT_EQ(m_ui.ItemText(m_pWnd, IDC_FILE_LIST, nItem, 1), "2003/03/05 14:03:20");
            // 500 bytes show as one kilobyte, and so does the empty file below; 1572864 bytes are
            // 1.5 times 1048576 and show as "1.5MB".
            EXPECT_EQ(strSize, "1.KB");
        }
        if (order[i] == "scan2.tif") {
            EXPECT_EQ(strSize, "1.5MB");
        }
        if (order[i] == "empty.tif") {
            EXPECT_EQ(strSize, "1.KB");
        }
        // Item data: the running number of insertion, folders not counted.
        EXPECT_EQ(OnUi([nItem](CMainDlg& dlg) {
                      return static_cast<CListCtrl*>(dlg.GetDlgItem(IDC_FILE_LIST))->GetItemData(nItem);
                  }),
                  i);
    }

    // The system menu carries "&About..." after a separator; the window has its icon.
    const std::vector<std::string> sysMenu = OnUi([](CMainDlg& dlg) {
        std::vector<std::string> entries;
        // FALSE asks for the window's own copy of the menu; TRUE would reset it to the standard
        // one and lose the added entry.
        CMenu* pMenu = dlg.GetSystemMenu(FALSE);
        for (int i = 0; i < pMenu->GetMenuItemCount(); ++i)
            entries.push_back(std::to_string(pMenu->GetMenuItemID(i)) + " " + pMenu->GetMenuString(i));
        return entries;
    });
    ASSERT_FALSE(sysMenu.empty());
    EXPECT_EQ(sysMenu.back(), "16 &About...");
    EXPECT_FALSE(OnUi([](CMainDlg& dlg) { return dlg.Widget()->windowIcon().isNull(); }));
    EXPECT_EQ(m_ui.TextsCutOff(m_pWnd), std::vector<std::string>{});
}

TEST_F(MainDlgTest, AnEmptyMailboxGivesAnEmptyListAndNoMessage)
{
    Open();
    EXPECT_EQ(m_ui.ItemCount(m_pWnd, IDC_FILE_LIST), 0);
    // An empty listing is a valid result, so opening must not stop at a box that someone has to
    // answer.
    EXPECT_FALSE(m_ui.IsMessageBoxOpen());
}

TEST_F(MainDlgTest, ImportWithNothingSelectedAsksForAFile)
{
    Open();
    // Empty list.
    MessageBoxInfo box = ClickAndAnswer(IDC_BTN_SCAN);
    EXPECT_EQ(box.strText, "Please select a file.");
    EXPECT_EQ(box.uType, MB_OK);
    PutDocument("a.tif");
    m_ui.Click(m_pWnd, IDC_BTN_UPDATE);
    ASSERT_EQ(m_ui.ItemCount(m_pWnd, IDC_FILE_LIST), 1);
    // Items but no selection: Import, Enter on the list, the context menu's Import.
    m_ui.SelectItems(m_pWnd, IDC_FILE_LIST, {});
    // ClickAndAnswer closes the box before it returns, so each of the routes below starts without
    // a box left from the one before.
    EXPECT_EQ(ClickAndAnswer(IDC_BTN_SCAN).strText, "Please select a file.");
    m_ui.Focus(m_pWnd, IDC_FILE_LIST);
    m_ui.PressKey(m_pWnd, Qt::Key_Return);
    EXPECT_EQ(m_ui.WaitForMessageBox().strText, "Please select a file.");
    m_ui.AnswerMessageBox(IDOK);
    m_ui.MenuCommand(m_pWnd, ID_FILE_IMPORT);
    EXPECT_EQ(m_ui.WaitForMessageBox().strText, "Please select a file.");
    m_ui.AnswerMessageBox(IDOK);
    // Four attempts were made, one on the empty list and three without a selection, and none may
    // reach the session's Scan.
    EXPECT_EQ(m_session.m_nScans, 0);
}

TEST_F(MainDlgTest, ImportHandsTheSelectedNamesInListOrderToTheSession)
{
    for (const char* pszName : {"a.tif", "b.tif", "c.tif"})
        PutDocument(pszName);
    Open();
    // The names are taken from the list and not assumed to be a, b, c, because the unsorted list
    // keeps the order in which the server sends them.
    const std::vector<std::string> order = Column(0);
    // The rows are given in reverse; the session must still receive row 0 before row 2.
    m_ui.SelectItems(m_pWnd, IDC_FILE_LIST, {2, 0});
    m_ui.Click(m_pWnd, IDC_BTN_SCAN);
    EXPECT_EQ(m_session.m_astrSelected, (std::vector<std::string>{order[0], order[2]}));
    EXPECT_EQ(m_session.m_nScans, 1);
    // A double click and Enter start an import as well.
    m_ui.DoubleClickItem(m_pWnd, IDC_FILE_LIST, 1);
    // SelectFiles replaces m_astrSelected at each import, so the next check sees the
    // double-clicked row alone, without the two names of the first import.
    EXPECT_EQ(m_session.m_nScans, 2);
    EXPECT_EQ(m_session.m_astrSelected, std::vector<std::string>{order[1]});
    m_ui.Focus(m_pWnd, IDC_FILE_LIST);
    m_ui.PressKey(m_pWnd, Qt::Key_Return);
    EXPECT_EQ(m_session.m_nScans, 3);
    EXPECT_FALSE(m_ui.IsMessageBoxOpen());
}

TEST_F(MainDlgTest, TheSaveFolderAndTheLongestNameMayTake256Characters)
{
    const std::string strFolder = FolderOfLength(m_saveRoot, 230);
    // The sums below hold for exactly 230 characters, so the test stops here if the folder came
    // out at another length.
    ASSERT_EQ(strFolder.size(), 230U);
    m_session.m_settings.m_strTempDir = strFolder;
    // 21 + 4 = 25 characters, and 22 + 4 = 26 for the next name: one on each side of the limit.
    const std::string strName25 = std::string(21, 'n') + ".tif";
    const std::string strName26 = std::string(22, 'n') + ".tif";
    PutDocument(strName25);
    PutDocument(strName26);
    Open();
    const std::vector<std::string> names = Column(0);
    // The server may list the two names in either order; n25 is the row of the shorter one and 1 -
    // n25 that of the longer.
    const int n25 = names[0] == strName25 ? 0 : 1;

    // 230 + 25 + 1 = 256 passes.
    m_ui.SelectItems(m_pWnd, IDC_FILE_LIST, {n25});
    m_ui.Click(m_pWnd, IDC_BTN_SCAN);
    EXPECT_EQ(m_session.m_nScans, 1);
    // 230 + 26 + 1 = 257 does not, also when a shorter name is selected with it.
    for (const std::vector<int>& selection : {std::vector<int>{1 - n25}, std::vector<int>{0, 1}}) {
        m_ui.SelectItems(m_pWnd, IDC_FILE_LIST, selection);
        const MessageBoxInfo box = ClickAndAnswer(IDC_BTN_SCAN);
        EXPECT_EQ(box.strText, "The file name is too long.  Please change the directory.");
        EXPECT_EQ(box.uType, MB_OK);
    }
    // The count is still that of the passing name: in the mixed selection the shorter name is not
    // imported by itself.
    EXPECT_EQ(m_session.m_nScans, 1);
}

TEST_F(MainDlgTest, AVanishedSaveFolderLeadsToTheSaveLocationDialog)
{
    PutDocument("a.tif");
    // This path is put into the settings but never made on disk, which is what the window has to
    // notice when an import starts.
    const std::string strGone = (m_saveRoot / "gone").string();
    m_session.m_settings.m_strTempDir = strGone;
    Open();
    m_ui.SelectItems(m_pWnd, IDC_FILE_LIST, {0});

    // Cancelled: nothing starts and the folder stays.
    MessageBoxInfo box = ClickAndAnswer(IDC_BTN_SCAN);
    EXPECT_EQ(box.strText,
              "The directory in which you want to save your files is not correct.\nThe folder does not exist.");
    EXPECT_EQ(box.uType, MB_OK | MB_ICONSTOP);
    CDialog* pSetting = m_ui.WaitForDialog(IDD_SETTING);
    EXPECT_EQ(m_ui.Text(pSetting, IDC_EDIT_SAVE_FOLDER), strGone);
    m_ui.Click(pSetting, IDCANCEL);
    m_ui.WaitForDialogClosed(IDD_SETTING);
    EXPECT_EQ(m_session.m_nScans, 0);
    EXPECT_EQ(m_session.m_settings.m_strTempDir, strGone);

    // A folder chosen there is kept and the import starts.
    ClickAndAnswer(IDC_BTN_SCAN);
    // The dialog of the first round is closed by now, so the pointer is fetched again before it is
    // used.
    pSetting = m_ui.WaitForDialog(IDD_SETTING);
    const std::string strSave = (m_saveRoot / "save").string();
    m_ui.Type(pSetting, IDC_EDIT_SAVE_FOLDER, strSave);
    m_ui.Click(pSetting, IDOK);
    m_ui.WaitForDialogClosed(IDD_SETTING);
    EXPECT_EQ(m_session.m_settings.m_strTempDir, strSave);
    // m_astrScanned grows with every import and is not cleared, so a single name also proves that
    // the cancelled round imported nothing.
    EXPECT_EQ(m_session.m_astrScanned, std::vector<std::string>{"a.tif"});
}

TEST_F(MainDlgTest, SettingReplacesTheSaveFolderOnOkOnly)
{
    Open();
    // Copied as a string, because the setting itself is what the dialog may change.
    const std::string strOld = m_session.m_settings.m_strTempDir;
    fs::create_directory(m_saveRoot / "other");
    m_ui.Click(m_pWnd, IDC_BTN_SETUP);
    CDialog* pSetting = m_ui.WaitForDialog(IDD_SETTING);
    EXPECT_EQ(m_ui.Text(pSetting, IDC_EDIT_SAVE_FOLDER), strOld);
    // Both rounds type the same folder, so the button that closes the dialog makes the whole
    // difference.
    m_ui.Type(pSetting, IDC_EDIT_SAVE_FOLDER, (m_saveRoot / "other").string());
    m_ui.Click(pSetting, IDCANCEL);
    m_ui.WaitForDialogClosed(IDD_SETTING);
    EXPECT_EQ(m_session.m_settings.m_strTempDir, strOld);
    m_ui.Click(m_pWnd, IDC_BTN_SETUP);
    pSetting = m_ui.WaitForDialog(IDD_SETTING);
    m_ui.Type(pSetting, IDC_EDIT_SAVE_FOLDER, (m_saveRoot / "other").string());
    m_ui.Click(pSetting, IDOK);
    m_ui.WaitForDialogClosed(IDD_SETTING);
    EXPECT_EQ(m_session.m_settings.m_strTempDir, (m_saveRoot / "other").string());
}

TEST_F(MainDlgTest, CancelWhenIdleAsksTheApplicationToCloseAndHides)
{
    Open();
    m_ui.Click(m_pWnd, IDCANCEL);
    EXPECT_EQ(m_session.m_notifications, std::vector<TW_UINT16>{MSG_CLOSEDSREQ});
    // The test session merely records the request and leaves the window alone, so it is the window
    // that hides itself. The object lives on until TearDown calls Close.
    EXPECT_FALSE(m_ui.IsDialogOpen(IDD_MAIN));
}

TEST_F(MainDlgTest, TheApplicationMayCloseTheSourceFromInsideItsNotification)
{
    Open();
    // The application answers MSG_CLOSEDSREQ at once with MSG_DISABLEDS: the window goes.
    m_session.m_onNotify = [this] { m_pDlg.reset(); };
    m_ui.PressKey(m_pWnd, Qt::Key_Escape);
    EXPECT_EQ(m_session.m_notifications, std::vector<TW_UINT16>{MSG_CLOSEDSREQ});
    // Read on the UI thread, where the handler did the reset.
    EXPECT_EQ(kv::ui::RunOnUiThread([this] { return m_pDlg == nullptr; }), true);
}

TEST_F(MainDlgTest, ChangeScannerGoesToTheSessionWhichMayDestroyTheWindow)
{
    Open();
    // The same rule as for closing: the click handler that calls ChangeScanner must not use the
    // window after the call, since the session may have deleted it.
    m_session.m_onChangeScanner = [this] { m_pDlg.reset(); };
    m_ui.Click(m_pWnd, IDC_BTN_SCANNER);
    EXPECT_EQ(m_session.m_nChangeScanner, 1);
    EXPECT_FALSE(m_ui.IsDialogOpen(IDD_MAIN));
}

TEST_F(MainDlgTest, DuringAnImportOnlyCancelAndHelpStayAndCancelOnlyRequests)
{
    PutDocument("a.tif");
    Open();
    m_ui.SelectItems(m_pWnd, IDC_FILE_LIST, {0});
    // The test session's Scan does no work and does not disable anything, so the test puts the
    // window into its busy state itself.
    OnUi([](CMainDlg& dlg) { dlg.EnableDlgItems(FALSE); });
    EXPECT_TRUE(OnUi([](CMainDlg& dlg) { return dlg.IsBusy(); }));
    for (int nId : {IDC_BTN_SCAN, IDC_BTN_DELETE, IDC_BTN_SCANNER, IDC_BTN_SETUP, IDC_BTN_UPDATE, IDC_FILE_LIST})
        EXPECT_FALSE(m_ui.IsEnabled(m_pWnd, nId)) << nId;
    EXPECT_TRUE(m_ui.IsEnabled(m_pWnd, IDCANCEL));
    EXPECT_TRUE(m_ui.IsEnabled(m_pWnd, ID_HELP));

    // The busy window starts no second import, whatever reaches it.
    m_ui.MenuCommand(m_pWnd, ID_FILE_IMPORT);
    // Sent straight to the window, past the disabled list, so the window's own busy check is
    // tested and not just the disabled control.
    OnUi([](CMainDlg& dlg) { dlg.SendNotify(IDC_FILE_LIST, NM_DBLCLK); });
    OnUi([](CMainDlg& dlg) { dlg.SendNotify(IDC_FILE_LIST, NM_RETURN); });
    EXPECT_EQ(m_session.m_nScans, 0);
    EXPECT_FALSE(m_ui.IsMessageBoxOpen());

    m_ui.Click(m_pWnd, IDCANCEL);
    // While busy, Cancel leaves a request for the next progress report to ask about; it neither
    // closes the window nor notifies the application, as it would when idle.
    EXPECT_TRUE(m_session.m_notifications.empty());
    EXPECT_TRUE(m_ui.IsDialogOpen(IDD_MAIN));

    OnUi([](CMainDlg& dlg) { dlg.EnableDlgItems(TRUE); });
    EXPECT_FALSE(OnUi([](CMainDlg& dlg) { return dlg.IsBusy(); }));
    for (int nId : {IDC_BTN_SCAN, IDC_BTN_DELETE, IDC_BTN_SCANNER, IDC_BTN_SETUP, IDC_BTN_UPDATE, IDC_FILE_LIST})
        EXPECT_TRUE(m_ui.IsEnabled(m_pWnd, nId)) << nId;
}

// Starts each test in the middle of an import: SetUp clicks Import on the one document, the
// session keeps the callback that the window passes to Scan, and the tests then call it in place
// of a real import. The callback answers 0 to go on and 1 to cancel.
class MainDlgProgressTest : public MainDlgTest {
protected:
    void SetUp() override
    {
        MainDlgTest::SetUp();
        PutDocument("scan.tif");
        Open();
        m_ui.SelectItems(m_pWnd, IDC_FILE_LIST, {0});
        m_ui.Click(m_pWnd, IDC_BTN_SCAN);
        ASSERT_TRUE(m_session.m_fnProgress);
        // Without the busy state, a click on Cancel would ask the application to close and hide
        // the window instead of requesting the end of the import.
        OnUi([](CMainDlg& dlg) { dlg.EnableDlgItems(FALSE); });
    }
    // The progress callback that the window handed to the session, run on the UI thread.
    std::future<int> Report(int nPercent, int nPhase, int nPage = 0, int nPages = 0)
    {
        // The function is copied into the task, and a future is returned instead of the answer:
        // the callback may sit in a message box that the test thread still has to answer.
        ImportProgressFn fn = m_session.m_fnProgress;
        return m_ui.Start([fn, nPercent, nPhase, nPage, nPages] { return fn(nPercent, nPhase, nPage, nPages); });
    }
    int ReportNow(int nPercent, int nPhase, int nPage = 0, int nPages = 0)
    {
        // Waits for the answer, so it suits reports that open no box; with a box the test would
        // wait here and never get to answer it.
        auto result = Report(nPercent, nPhase, nPage, nPages);
        return m_ui.Finish(result);
    }
    int Percent()
    {
        return kv::ui::RunOnUiThread(
            [this] { return static_cast<QProgressBar*>(CUiAutomation::Control(m_pWnd, IDC_PROGRESS))->value(); });
    }
};

TEST_F(MainDlgProgressTest, ShowsPercentAndTheStatusOfEachPhase)
{
    EXPECT_EQ(ReportNow(40, kImportPhaseDownload), 0);
    EXPECT_EQ(Percent(), 40);
    EXPECT_EQ(m_ui.Text(m_pWnd, IDC_STATUS), "Transferring scan.tif. . .");
    // The page counts from zero while the text counts from one: page 1 of 3 reads "2/3 pages".
    EXPECT_EQ(ReportNow(75, kImportPhasePage, 1, 3), 0);
    EXPECT_EQ(Percent(), 75);
    EXPECT_EQ(m_ui.Text(m_pWnd, IDC_STATUS), "Importing scan.tif. . . (2/3 pages)");
    // The end of the import resets the bar and the text, whichever phase was shown last.
    EXPECT_EQ(ReportNow(0, kImportPhaseEnded), 0);
    EXPECT_EQ(Percent(), 0);
    EXPECT_EQ(m_ui.Text(m_pWnd, IDC_STATUS), "");
}

TEST_F(MainDlgProgressTest, CancelDuringTheImportIsAskedAtTheNextReport)
{
    // No: the import goes on.
    m_ui.Click(m_pWnd, IDCANCEL);
    // Report and not ReportNow, since this call does not finish until the box is answered below.
    auto result = Report(10, kImportPhaseDownload);
    MessageBoxInfo box = m_ui.WaitForMessageBox();
    EXPECT_EQ(box.strText, "Do you want to cancel importing the data?");
    EXPECT_EQ(box.uType, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2);
    m_ui.AnswerMessageBox(IDNO);
    EXPECT_EQ(m_ui.Finish(result), 0);
    // The request was taken: the next report asks nothing.
    EXPECT_EQ(ReportNow(20, kImportPhaseDownload), 0);
    EXPECT_FALSE(m_ui.IsMessageBoxOpen());
    // Yes: cancel.
    m_ui.Click(m_pWnd, IDCANCEL);
    // The page phase asks as the download phase did, so a request is not tied to the phase in
    // which it was made.
    result = Report(30, kImportPhasePage, 0, 1);
    m_ui.WaitForMessageBox();
    m_ui.AnswerMessageBox(IDYES);
    EXPECT_EQ(m_ui.Finish(result), 1);
    // Cancelling the import does not ask the application to close the source.
    EXPECT_TRUE(m_session.m_notifications.empty());
}

TEST_F(MainDlgProgressTest, TheEndOfAnImportNeverAsksButClearsTheRequest)
{
    m_ui.Click(m_pWnd, IDCANCEL);
    // The request is pending here, yet the end phase gives 0 without a box, as nothing is left to
    // cancel.
    EXPECT_EQ(ReportNow(0, kImportPhaseEnded), 0);
    EXPECT_FALSE(m_ui.IsMessageBoxOpen());
    // An ordinary report asks if a request is pending, so its silence shows that the end phase
    // dropped the request; the next import would otherwise start with a stale question.
    EXPECT_EQ(ReportNow(5, kImportPhaseDownload), 0);
    EXPECT_FALSE(m_ui.IsMessageBoxOpen());
}

TEST_F(MainDlgProgressTest, ReportsPumpTheWindowsMessages)
{
    // A Cancel click that waits while the import works is handled inside the report, which
    // then asks about it.
    ImportProgressFn fn = m_session.m_fnProgress;
    CDialog* pWnd = m_pWnd;
    auto result = m_ui.Start([fn, pWnd] {
        // The click is queued behind the task that is running now. It can be handled in time only
        // if fn works through the queue itself; otherwise fn would return 0 first and no box would
        // appear.
        kv::ui::PostToUiThread([pWnd] { pWnd->SendControlCommand(IDCANCEL, BN_CLICKED); });
        return fn(10, kImportPhaseDownload, 0, 0);
    });
    EXPECT_EQ(m_ui.WaitForMessageBox().strText, "Do you want to cancel importing the data?");
    m_ui.AnswerMessageBox(IDYES);
    EXPECT_EQ(m_ui.Finish(result), 1);
}

TEST_F(MainDlgProgressTest, ACallbackKeptAfterTheWindowWentAnswersCancel)
{
    Close();
    // The session may keep the callback longer than the window lives, so it has to notice that the
    // window is gone before using it. It then answers 1 even for the end phase, which gives 0
    // while the window exists.
    EXPECT_EQ(ReportNow(0, kImportPhaseEnded), 1);
    EXPECT_EQ(ReportNow(50, kImportPhaseDownload), 1);
}

TEST_F(MainDlgTest, TheWindowCentreIsStoredAtDestructionAndReused)
{
    // No saved centre: the window stays where it was placed.
    m_session.m_settings.m_nWndPos = {-1, -1};
    Open();
    kv::ui::RunOnUiThread([this] {
        // 400 and 300 are the centre of the window, not its corner, and are stored as such
        // whatever the window's size.
        CenterWindowAt(m_pDlg.get(), 400, 300);
        static_cast<CListCtrl*>(m_pDlg->GetDlgItem(IDC_FILE_LIST))->SetColumnWidth(1, 133);
    });
    // Position and widths are written to the settings by the destruction, so they can be checked
    // only after this call.
    Close();
    EXPECT_EQ(m_session.m_settings.m_nWndPos, (std::array<int, 2>{400, 300}));
    EXPECT_EQ(m_session.m_settings.m_nFileCol[1], 133);

    // Different from the centre just stored, so the second window can pass only by reading the
    // settings when it opens.
    m_session.m_settings.m_nWndPos = {350, 280};
    Open();
    // Starts with values that cannot pass, in case GetWindowCenter leaves the point unset.
    POINT pt{-1, -1};
    kv::ui::RunOnUiThread([this, &pt] { GetWindowCenter(m_pDlg.get(), &pt); });
    EXPECT_EQ(pt.x, 350);
    EXPECT_EQ(pt.y, 280);
    // This width was not set again: it went from the first window through the settings into the
    // second.
    EXPECT_EQ(
        OnUi([](CMainDlg& dlg) { return static_cast<CListCtrl*>(dlg.GetDlgItem(IDC_FILE_LIST))->GetColumnWidth(1); }),
        133);
}

TEST_F(MainDlgTest, TheSystemMenuOpensTheAboutBox)
{
    Open();
    m_ui.SysCommand(m_pWnd, IDM_ABOUTBOX);
    CDialog* pAbout = m_ui.WaitForDialog(IDD_ABOUTBOX);
    EXPECT_EQ(m_ui.Text(pAbout, IDC_ABOUT_VERSION), "Version 1.1.1");
    m_ui.Click(pAbout, IDOK);
    m_ui.WaitForDialogClosed(IDD_ABOUTBOX);
    // The OK of the About box ends that box alone; the mailbox window behind it stays open.
    EXPECT_TRUE(m_ui.IsDialogOpen(IDD_MAIN));
}

TEST_F(MainDlgTest, HelpAsksForTheWindowsTopic)
{
    std::vector<std::pair<DWORD, UINT>> requests;
    AfxSetHelpHandler([&requests](DWORD dwData, UINT nCmd) { requests.emplace_back(dwData, nCmd); });
    Open();
    m_ui.Click(m_pWnd, ID_HELP);
    // The handler is global and refers to the local vector, so it is removed before the vector
    // goes out of scope.
    AfxSetHelpHandler({});
    EXPECT_EQ(requests, (std::vector<std::pair<DWORD, UINT>>{{0x20002, HELP_CONTEXT}}));
}

TEST_F(MainDlgTest, EachHandlerWritesItsLine)
{
    PutDocument("a.tif");
    Open();
    // Each line stands with the number of times the steps below must write it. DoScan has 3,
    // because the button, the double click and the Return key each lead to it.
    const struct {
        const char* pszLine;
        std::size_t nCount;
    } kLines[] = {
        {">>\tCMainDlg::OnUpdate() Push Update Button.", 1},
        {">>\tCMainDlg::OnBtnScanner() Push ScannerChange Button.", 1},
        {">>\tCMainDlg::OnScan() Push Scan Button.", 1},
        {">>\tCMainDlg::OnDblclkFileList() DoubleClick on FileList.", 1},
        {">>\tCMainDlg::OnReturnFileList() Push ReturnKey on FileList.", 1},
        {"  \tCMainDlg::DoScan() start.", 3},
        {"  \tCMainDlg::EnableDlgItems() bEnable=FALSE.", 1},
        {"  \tCMainDlg::EnableDlgItems() bEnable=TRUE.", 1},
        {">>\tCMainDlg::OnSysCommand() About menu selected.", 1},
        {">>\tCMainDlg::OnBtnSetup() Push Setup Button.", 1},
        {">>\tCMainDlg::OnBtnDelete() Push Delete Button.", 1},
        {">>\tCMainDlg::OnCancel() Push Cancel Button.", 1},
    };
    // The log is shared by the tests of a process and LogLinesWith reads the whole file, so the
    // lines already there are counted first and subtracted at the end.
    std::vector<std::size_t> before;
    for (const auto& line : kLines)
        before.push_back(LogLinesWith(line.pszLine).size());

    m_ui.Click(m_pWnd, IDC_BTN_UPDATE);
    // No m_onChangeScanner is set here, so the window survives the click and can take the
    // remaining steps.
    m_ui.Click(m_pWnd, IDC_BTN_SCANNER);
    m_ui.SelectItems(m_pWnd, IDC_FILE_LIST, {0});
    m_ui.Click(m_pWnd, IDC_BTN_SCAN);
    m_ui.DoubleClickItem(m_pWnd, IDC_FILE_LIST, 0);
    m_ui.Focus(m_pWnd, IDC_FILE_LIST);
    m_ui.PressKey(m_pWnd, Qt::Key_Return);
    // These two calls account for the single FALSE and the single TRUE line; the three imports add
    // none, as the test session does not switch the controls.
    OnUi([](CMainDlg& dlg) { dlg.EnableDlgItems(FALSE); });
    OnUi([](CMainDlg& dlg) { dlg.EnableDlgItems(TRUE); });
    m_ui.SysCommand(m_pWnd, IDM_ABOUTBOX);
    m_ui.Click(m_ui.WaitForDialog(IDD_ABOUTBOX), IDOK);
    m_ui.Click(m_pWnd, IDC_BTN_SETUP);
    m_ui.Click(m_ui.WaitForDialog(IDD_SETTING), IDCANCEL);
    // With nothing selected, Delete shows one box and removes nothing, but its handler's line must
    // be written all the same.
    m_ui.SelectItems(m_pWnd, IDC_FILE_LIST, {});
    ClickAndAnswer(IDC_BTN_DELETE);
    // Comes last because Cancel hides the window.
    m_ui.Click(m_pWnd, IDCANCEL);
    for (std::size_t i = 0; i < std::size(kLines); ++i)
        EXPECT_EQ(LogLinesWith(kLines[i].pszLine).size() - before[i], kLines[i].nCount) << kLines[i].pszLine;
}

TEST_F(MainDlgTest, TheOwnerIsDisabledWhileTheWindowExists)
{
    // Qt widgets belong to the GUI thread, so the owner is made, read, changed and destroyed
    // there; the test thread just holds the pointer.
    auto pOwner = kv::ui::RunOnUiThread([] {
        auto p = std::make_unique<QWidget>();
        p->show();
        return p;
    });
    QWidget* pOwnerWidget = pOwner.get();
    Open(static_cast<HWND>(pOwnerWidget));
    EXPECT_FALSE(kv::ui::RunOnUiThread([pOwnerWidget] { return pOwnerWidget->isEnabled(); }));
    EXPECT_TRUE(m_ui.IsEnabled(m_pWnd, IDC_BTN_UPDATE));
    Close();
    EXPECT_TRUE(kv::ui::RunOnUiThread([pOwnerWidget] { return pOwnerWidget->isEnabled(); }));

    // An owner that is disabled already stays so.
    kv::ui::RunOnUiThread([pOwnerWidget] { pOwnerWidget->setEnabled(false); });
    Open(static_cast<HWND>(pOwnerWidget));
    Close();
    EXPECT_FALSE(kv::ui::RunOnUiThread([pOwnerWidget] { return pOwnerWidget->isEnabled(); }));
    // Deleted after Close, so that the window never outlives its owner, and on the UI thread like
    // every other use of the widget.
    kv::ui::RunOnUiThread([&pOwner] { pOwner.reset(); });
}

TEST_F(MainDlgTest, AParentThatIsNoWidgetOfOursIsNeverTouched)
{
    // An application's window handle of another toolkit.
    int nForeign = 0;
    // The address of a plain int is passed as the handle. The window has to tell that it is no
    // widget of its own without calling into it, and must still open; the last check shows that
    // the memory was not written to.
    Open(reinterpret_cast<HWND>(&nForeign));
    EXPECT_TRUE(m_ui.IsDialogOpen(IDD_MAIN));
    EXPECT_EQ(nForeign, 0);
}

}  // namespace
}  // namespace kv::uitest
