// The login sequence of the session through DS_Entry with the real dialogs and the simulated
// scanner: a user with no settings reaches the mailbox window through the scanner list and
// login dialogs, and the main window's Change Scanner goes to another scanner and back or
// gives up.
#include "support/scanner/SimulatedScanner.h"
#include "tests/support/twainhost/TwainHost.h"
#include "tests/ui/support/UiAutomation.h"
#include "twain/DSApp.h"
#include "twain/DataSource.h"
#include "twain/EntryPoint.h"
#include "twain/MainWindow.h"
#include "ui/dialogs/LoginDlg.h"
#include "ui/dialogs/ScannerListDlg.h"
#include "ui/dialogs/ScannerSettingsDlg.h"

#include <QGuiApplication>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <vector>

namespace kv::uitest {
namespace {

namespace fs = std::filesystem;

// The dialog and its file list can both be 5000, because dialogs and the controls inside them are
// looked up separately.
constexpr UINT IDD_MAIN_WINDOW = 5000;
constexpr int IDC_MAIN_FILE_LIST = 5000;
constexpr int IDC_MAIN_MAILBOX_LABEL = 5014;
constexpr int IDC_MAIN_CHANGE_SCANNER = 6;

// Each test opens the source against its own simulated scanner, in the order Open, StartEnable,
// answers to the dialogs, EnableResult. MSG_ENABLEDS runs on a second thread, since it can show
// dialogs that the test must answer before it returns. The session is read on the UI thread
// through OnSession, and what the application was told is read through Notifications. The
// destructor undoes whatever stage a test had reached, even when it stopped half way.
class FirstUseTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { UseOffscreenPlatform(); }

    ~FirstUseTest() override
    {
        // The order matters: message boxes lie over the dialogs, and the dialogs must be gone
        // before the wait for MSG_ENABLEDS below can end.
        while (m_ui.IsMessageBoxOpen())
            m_ui.AnswerMessageBox(IDOK);
        // The settings dialog is opened from the scanner list, so it is cancelled before the list
        // that lies under it.
        for (const UINT nId : {IDD_SCANNER_SETTINGS, IDD_LOGIN, IDD_SCANNER_LIST}) {
            if (m_ui.IsDialogOpen(nId))
                m_ui.Click(m_ui.WaitForDialog(nId), IDCANCEL);
        }
        // Valid only if the result was not collected. The source must not be closed while the
        // other thread is still inside DSEntryPoint.
        if (m_enabled.valid())
            m_enabled.wait();
        if (m_bStarted) {
            // The session is missing when MSG_OPENDS was not reached or failed; ExitInstance is
            // still due then.
            if (m_app.GetSession() != nullptr)
                DSEntryPoint(&m_twApp, DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, nullptr);
            m_app.ExitInstance();
        }
        // The factory outlives the fixture, so one set by a test would otherwise make the windows
        // of the next test.
        SetMainWindowFactory({});
    }

    // Starts the scanner (mailbox 007 holds scan1.tif, 012 holds other.tif), writes the
    // settings that fnSettings makes of empty ones and opens the source.
    void Open(const std::function<void(CSettings&)>& fnSettings = {})
    {
        kv::test::CScannerOptions options;
        // Pairs of mailbox number and password, which the tests give to Login.
        options.m_mailboxes = {{"007", "ab12"}, {"012", "9999"}};
        m_pScanner = std::make_unique<kv::test::CSimulatedScanner>(options);
        m_pScanner->Start();
        m_pScanner->PutDocument("007", "scan1.tif", "II*\0");
        m_pScanner->PutDocument("012", "other.tif", "II*\0");
        m_pDsm = std::make_unique<kv::twainhost::CTwainApp>();
        m_pDsm->ClearNotifications();
        m_env.WriteDebugConfig(7);
        const fs::path save = fs::path(m_env.Root()) / "save";
        fs::create_directories(save);
        {
            // The settings are saved, and this object is gone, before the application starts, so
            // that the source reads them from the store as it would a user's.
            CSettings settings(CAppProfile("Verdane", "Korvel 7020K"),
                               CSettingsStore("SOFTWARE\\Verdane\\Korvel 7020K\\", "KV7020K_Scan.ini"));
            settings.LoadSettings();
            // The simulated scanner tells its port only after it has started, so no test can know
            // it beforehand. It is set before fnSettings runs, which can still replace it.
            settings.m_nPort = m_pScanner->Port();
            settings.m_nTimeout = 5000;
            settings.m_strTempDir = save.string();
            if (fnSettings)
                fnSettings(settings);
            settings.SaveSettings();
        }
        ASSERT_TRUE(m_app.InitInstance());
        // Set only after InitInstance succeeded, so the destructor does not call ExitInstance for
        // an application that never started.
        m_bStarted = true;
        m_twApp.Id = 42;
        m_twApp.ProtocolMajor = 1;
        m_twApp.ProtocolMinor = 8;
        m_twApp.SupportedGroups = DG_CONTROL | DG_IMAGE;
        std::strcpy(m_twApp.ProductName, "First use test");
        m_twSource.Id = 43;
        std::strcpy(m_twSource.ProductName, "Korvel 7020K");
        ASSERT_EQ(DSEntryPoint(&m_twApp, DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &m_twSource), TWRC_SUCCESS);
    }
    // MSG_ENABLEDS with the window shown, as an application that only calls it; its dialogs
    // are answered by the test meanwhile.
    void StartEnable()
    {
        // The async policy is needed: a deferred call would not start until its result is asked
        // for, and the test would wait for a dialog that never comes.
        m_enabled = std::async(std::launch::async, [this] {
            TW_USERINTERFACE twUI{};
            twUI.ShowUI = TRUE;
            return DSEntryPoint(&m_twApp, DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, &twUI);
        });
    }
    TW_UINT16 EnableResult()
    {
        // A dialog nobody answers would block the call for good, so the wait ends after 20 seconds
        // with an exception. The future stays valid in that case, and the destructor cancels the
        // dialogs before it waits again.
        if (m_enabled.wait_for(std::chrono::seconds(20)) != std::future_status::ready)
            throw std::runtime_error("MSG_ENABLEDS did not return");
        return m_enabled.get();
    }
    TW_UINT16 Disable()
    {
        TW_USERINTERFACE twUI{};
        return DSEntryPoint(&m_twApp, DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &twUI);
    }
    std::vector<TW_UINT16> Notifications()
    {
        // Notifications are sent from the UI thread's queue: what was queued before goes first.
        kv::ui::RunOnUiThreadIfStarted([] {});
        std::vector<TW_UINT16> messages;
        for (const KvTestDsmNotification& n : m_pDsm->Notifications())
            messages.push_back(n.wMsg);
        return messages;
    }
    template <class F>
    auto OnSession(F fn)
    {
        // The lambda returns by value, so the result is a copy that the test can keep. The source
        // must be open, as the session pointer is dereferenced.
        return kv::ui::RunOnUiThread([this, fn] { return fn(*m_app.GetSession()); });
    }
    // For a login that is accepted: it waits until the dialog has closed, which a refused one
    // would not do.
    void Login(const std::string& strBoxNo, const std::string& strPassword)
    {
        CDialog* pLogin = m_ui.WaitForDialog(IDD_LOGIN);
        m_ui.Type(pLogin, IDC_EDIT_BOX_NO, strBoxNo);
        m_ui.Type(pLogin, IDC_EDIT_PASSWORD, strPassword);
        m_ui.Click(pLogin, IDOK);
        m_ui.WaitForDialogClosed(IDD_LOGIN);
    }
    void ChooseScanner(int nItem)
    {
        CDialog* pList = m_ui.WaitForDialog(IDD_SCANNER_LIST);
        m_ui.SelectItems(pList, IDC_SCANNER_LIST, {nItem});
        m_ui.Click(pList, IDOK);
        // The list can be opened more than once in a test; waiting for it to close keeps a later
        // WaitForDialog from finding the old one.
        m_ui.WaitForDialogClosed(IDD_SCANNER_LIST);
    }
    // Saved settings with two registered entries that reach the same simulated scanner, the
    // first one current with a saved login of mailbox 7.
    static void TwoScannersWithSavedLogin(CSettings& settings)
    {
        settings.AddScanner("127.0.0.1", "First");
        // The zeros make this address differ from the first one as text, so the labels show which
        // entry is in use.
        settings.AddScanner("127.000.000.001", "Second");
        // The server matches the first entry, which makes it the current scanner.
        settings.m_strServer = "127.0.0.1";
        settings.m_strUser = "007";
        settings.m_strPassword = "ab12";
        settings.m_bSavePasswd = TRUE;
        settings.m_nBoxNo = 7;
    }
    std::vector<std::string> LogLinesWith(const std::string& strText) const
    {
        std::vector<std::string> lines;
        for (const std::string& strLine : m_env.LogLines()) {
            if (strLine.find(strText) != std::string::npos)
                lines.push_back(strLine);
        }
        return lines;
    }

    // Members are destroyed in reverse order, so the environment, declared first, outlives the
    // scanner and the application that use it.
    kv::twainhost::CTwainTestEnvironment m_env;
    std::unique_ptr<kv::test::CSimulatedScanner> m_pScanner;
    std::unique_ptr<kv::twainhost::CTwainApp> m_pDsm;
    CDSApp m_app;
    bool m_bStarted = false;
    TW_IDENTITY m_twApp{};
    TW_IDENTITY m_twSource{};
    CUiAutomation m_ui;
    // Declared last and so destroyed first; the other thread uses m_app and m_twApp, which must
    // still exist while it runs.
    std::future<TW_UINT16> m_enabled;
};

TEST_F(FirstUseTest, WithNoSettingsTheUserRegistersAScannerLogsInAndSeesTheMailbox)
{
    // Only the port, the timeout and the folder are set here, so the source has neither a server
    // nor a registered scanner.
    Open();
    StartEnable();
    // No server is known: the scanner list comes first, empty.
    CDialog* pList = m_ui.WaitForDialog(IDD_SCANNER_LIST);
    EXPECT_EQ(m_ui.ItemCount(pList, IDC_SCANNER_LIST), 0);
    EXPECT_EQ(m_ui.Text(pList, IDC_SCANNER_LABEL), "");
    m_ui.Click(pList, IDC_BTN_ADD_SCANNER);
    CDialog* pSettings = m_ui.WaitForDialog(IDD_SCANNER_SETTINGS);
    m_ui.Type(pSettings, IDC_EDIT_SCANNER_NAME, "R&D");
    m_ui.Type(pSettings, IDC_EDIT_SERVER_NAME, "127.0.0.1");
    m_ui.Click(pSettings, IDOK);
    m_ui.WaitForDialogClosed(IDD_SCANNER_SETTINGS);
    ChooseScanner(0);

    // The login names the chosen scanner with its "&" shown as such, and starts empty.
    CDialog* pLogin = m_ui.WaitForDialog(IDD_LOGIN);
    EXPECT_EQ(m_ui.Text(pLogin, IDC_SCANNER_LABEL), "R&&D(127.0.0.1)");
    // The generic "text" property gives what is displayed without the test having to know the
    // widget's class; it is read on the UI thread like other widget state.
    EXPECT_EQ(
        kv::ui::RunOnUiThread([pLogin] { return CUiAutomation::Control(pLogin, IDC_SCANNER_LABEL)->property("text"); })
            .toString()
            .toStdString(),
        "R&D(127.0.0.1)");
    EXPECT_EQ(m_ui.Text(pLogin, IDC_EDIT_BOX_NO), "");
    // Change Scanner goes back to the list and then to the login again.
    m_ui.Click(pLogin, IDC_BTN_CHANGE_SCANNER);
    ChooseScanner(0);
    // The user types "7" for the scanner's mailbox "007". The label then shows "7", and the
    // settings hold both forms, the number 7 and the user "007".
    Login("7", "ab12");

    ASSERT_EQ(EnableResult(), TWRC_SUCCESS);
    EXPECT_EQ(OnSession([](CDataSource& s) { return s.GetState(); }), DS_STATE_5);
    EXPECT_TRUE(Notifications().empty());
    CDialog* pMain = m_ui.WaitForDialog(IDD_MAIN_WINDOW);
    EXPECT_EQ(m_ui.Text(pMain, IDC_SCANNER_LABEL), "R&&D(127.0.0.1)");
    EXPECT_EQ(m_ui.Text(pMain, IDC_MAIN_MAILBOX_LABEL), "7");
    ASSERT_EQ(m_ui.ItemCount(pMain, IDC_MAIN_FILE_LIST), 1);
    EXPECT_EQ(m_ui.ItemText(pMain, IDC_MAIN_FILE_LIST, 0, 0), "scan1.tif");

    // MSG_DISABLEDS saves what the user entered; the password was not asked to be saved.
    ASSERT_EQ(Disable(), TWRC_SUCCESS);
    // A new settings object is loaded, so the values checked come from the store and not from the
    // session's memory.
    CSettings saved(CAppProfile("Verdane", "Korvel 7020K"),
                    CSettingsStore("SOFTWARE\\Verdane\\Korvel 7020K\\", "KV7020K_Scan.ini"));
    saved.LoadSettings();
    ASSERT_EQ(saved.GetScannerCount(), 1);
    EXPECT_EQ(saved.Scanners()[0].m_strName, "R&D");
    EXPECT_EQ(saved.m_strServer, "127.0.0.1");
    EXPECT_EQ(saved.m_nCurrentScanner, 0);
    EXPECT_EQ(saved.m_nBoxNo, 7);
    EXPECT_EQ(saved.m_strUser, "007");
    EXPECT_EQ(saved.m_bSavePasswd, FALSE);
    // The password was typed and used for the login, yet no log line may contain it.
    EXPECT_TRUE(LogLinesWith("ab12").empty());
}

TEST_F(FirstUseTest, AKnownButUnregisteredServerGoesStraightToTheLogin)
{
    Open([](CSettings& settings) { settings.m_strServer = "127.0.0.1"; });
    // The server is known but no entry has its address, so this text takes the place of a scanner
    // name.
    EXPECT_EQ(OnSession([](CDataSource& s) { return s.ScannerDisplayText(); }), "Not registered (127.0.0.1)");
    StartEnable();
    CDialog* pLogin = m_ui.WaitForDialog(IDD_LOGIN);
    EXPECT_FALSE(m_ui.IsDialogOpen(IDD_SCANNER_LIST));
    EXPECT_EQ(m_ui.Text(pLogin, IDC_SCANNER_LABEL), "Not registered (127.0.0.1)");
    Login("12", "9999");
    ASSERT_EQ(EnableResult(), TWRC_SUCCESS);
    CDialog* pMain = m_ui.WaitForDialog(IDD_MAIN_WINDOW);
    ASSERT_EQ(m_ui.ItemCount(pMain, IDC_MAIN_FILE_LIST), 1);
    // Only mailbox 012 holds other.tif, so the file name proves which mailbox was opened.
    EXPECT_EQ(m_ui.ItemText(pMain, IDC_MAIN_FILE_LIST, 0, 0), "other.tif");
}

TEST_F(FirstUseTest, CancellingTheFirstLoginAsksToBeClosed)
{
    Open();
    StartEnable();
    m_ui.Click(m_ui.WaitForDialog(IDD_SCANNER_LIST), IDCANCEL);
    // Cancelling is not reported as a failure of the call. It succeeds, and the source then asks
    // the application to close it through MSG_CLOSEDSREQ.
    ASSERT_EQ(EnableResult(), TWRC_SUCCESS);
    EXPECT_EQ(Notifications(), std::vector<TW_UINT16>{MSG_CLOSEDSREQ});
    EXPECT_EQ(OnSession([](CDataSource& s) { return s.GetState(); }), DS_STATE_6);
    EXPECT_FALSE(m_ui.IsDialogOpen(IDD_MAIN_WINDOW));
}

TEST_F(FirstUseTest, ChangeScannerFromTheMainWindowAndBack)
{
    Open(TwoScannersWithSavedLogin);
    StartEnable();
    // The saved login opens the mailbox without a dialog.
    ASSERT_EQ(EnableResult(), TWRC_SUCCESS);
    CDialog* pMain = m_ui.WaitForDialog(IDD_MAIN_WINDOW);
    EXPECT_EQ(m_ui.ItemText(pMain, IDC_MAIN_FILE_LIST, 0, 0), "scan1.tif");

    m_ui.Click(pMain, IDC_MAIN_CHANGE_SCANNER);
    CDialog* pList = m_ui.WaitForDialog(IDD_SCANNER_LIST);
    // The main window is taken away while the scanner is being chosen, so pMain is no longer
    // usable from here on.
    EXPECT_FALSE(m_ui.IsDialogOpen(IDD_MAIN_WINDOW));
    EXPECT_EQ(m_ui.Text(pList, IDC_SCANNER_LABEL), "First(127.0.0.1)");
    EXPECT_EQ(m_ui.SelectedItems(pList, IDC_SCANNER_LIST), std::vector<int>{0});
    ChooseScanner(1);
    // A newly chosen scanner starts without mailbox and password.
    CDialog* pLogin = m_ui.WaitForDialog(IDD_LOGIN);
    EXPECT_EQ(m_ui.Text(pLogin, IDC_SCANNER_LABEL), "Second(127.000.000.001)");
    EXPECT_EQ(m_ui.Text(pLogin, IDC_EDIT_BOX_NO), "");
    EXPECT_EQ(m_ui.Text(pLogin, IDC_EDIT_PASSWORD), "");
    // The first scanner had its password saved; that choice must not carry over to the newly
    // chosen one.
    EXPECT_FALSE(m_ui.IsChecked(pLogin, IDC_CHECK_SAVE_PASSWORD));
    Login("12", "9999");
    // A new window is made after each change, so the pointer has to be fetched again.
    pMain = m_ui.WaitForDialog(IDD_MAIN_WINDOW);
    EXPECT_EQ(m_ui.Text(pMain, IDC_SCANNER_LABEL), "Second(127.000.000.001)");
    EXPECT_EQ(m_ui.Text(pMain, IDC_MAIN_MAILBOX_LABEL), "12");
    ASSERT_EQ(m_ui.ItemCount(pMain, IDC_MAIN_FILE_LIST), 1);
    EXPECT_EQ(m_ui.ItemText(pMain, IDC_MAIN_FILE_LIST, 0, 0), "other.tif");
    EXPECT_EQ(OnSession([](CDataSource& s) { return static_cast<int>(s.GetSettings().m_nCurrentScanner); }), 1);

    // And back to the first scanner.
    m_ui.Click(pMain, IDC_MAIN_CHANGE_SCANNER);
    ChooseScanner(0);
    // The login is asked for again even on the first scanner: its saved password is not taken up a
    // second time.
    Login("7", "ab12");
    pMain = m_ui.WaitForDialog(IDD_MAIN_WINDOW);
    EXPECT_EQ(m_ui.Text(pMain, IDC_SCANNER_LABEL), "First(127.0.0.1)");
    EXPECT_EQ(m_ui.ItemText(pMain, IDC_MAIN_FILE_LIST, 0, 0), "scan1.tif");
    // The application is told nothing about the changes; for it the source has simply stayed
    // enabled.
    EXPECT_TRUE(Notifications().empty());
    EXPECT_EQ(OnSession([](CDataSource& s) { return s.GetState(); }), DS_STATE_5);
    EXPECT_EQ(Disable(), TWRC_SUCCESS);
}

TEST_F(FirstUseTest, CancellingAfterChangeScannerAsksToBeClosed)
{
    Open(TwoScannersWithSavedLogin);
    StartEnable();
    ASSERT_EQ(EnableResult(), TWRC_SUCCESS);
    m_ui.Click(m_ui.WaitForDialog(IDD_MAIN_WINDOW), IDC_MAIN_CHANGE_SCANNER);
    ChooseScanner(1);
    m_ui.Click(m_ui.WaitForDialog(IDD_LOGIN), IDCANCEL);
    m_ui.WaitForDialogClosed(IDD_LOGIN);
    // MSG_ENABLEDS returned long before, so there is no result to wait for. Sync lets the UI
    // thread finish what follows the cancelled login before the notifications are read.
    m_ui.Sync();
    EXPECT_EQ(Notifications(), std::vector<TW_UINT16>{MSG_CLOSEDSREQ});
    EXPECT_FALSE(m_ui.IsDialogOpen(IDD_MAIN_WINDOW));
    // The application closes the source as asked.
    EXPECT_EQ(Disable(), TWRC_SUCCESS);
}

TEST_F(FirstUseTest, DeletingTheCurrentScannerAndCancellingLeavesTheCurrentIndex)
{
    Open(TwoScannersWithSavedLogin);
    StartEnable();
    ASSERT_EQ(EnableResult(), TWRC_SUCCESS);
    m_ui.Click(m_ui.WaitForDialog(IDD_MAIN_WINDOW), IDC_MAIN_CHANGE_SCANNER);
    CDialog* pList = m_ui.WaitForDialog(IDD_SCANNER_LIST);
    m_ui.SelectItems(pList, IDC_SCANNER_LIST, {0});
    m_ui.Click(pList, IDC_BTN_DELETE_SCANNER);
    EXPECT_EQ(m_ui.WaitForMessageBox().strText, "Do you want to delete the scanner from the list?");
    m_ui.AnswerMessageBox(IDYES);
    // The deletion goes on after the message box is answered, so the count is read only once the
    // UI thread has caught up.
    m_ui.Sync();
    EXPECT_EQ(m_ui.ItemCount(pList, IDC_SCANNER_LIST), 1);
    m_ui.Click(pList, IDCANCEL);
    m_ui.WaitForDialogClosed(IDD_SCANNER_LIST);
    m_ui.Sync();
    // Index 0 was the deleted scanner and now points to the remaining one, "Second". The deletion
    // itself stands although the list was cancelled, so the count below is 1.
    EXPECT_EQ(OnSession([](CDataSource& s) { return static_cast<int>(s.GetSettings().m_nCurrentScanner); }), 0);
    EXPECT_EQ(OnSession([](CDataSource& s) { return s.GetSettings().GetScannerCount(); }), 1);
    EXPECT_EQ(Notifications(), std::vector<TW_UINT16>{MSG_CLOSEDSREQ});
}

TEST_F(FirstUseTest, AMainWindowThatCannotBeMadeAgainReportsLowMemoryAndNotifiesNothing)
{
    Open(TwoScannersWithSavedLogin);
    // The first window is made; the one after the change of scanner cannot be.
    auto pMade = std::make_shared<std::atomic<int>>(0);
    // The counter is shared with the factory, which runs apart from the test's own thread; hence
    // the shared pointer and the atomic.
    SetMainWindowFactory([pMade](CDataSource& session, BOOL bVisible) -> std::unique_ptr<CMainWindow> {
        // The first call sees 0 and makes the window, the second sees 1 and fails. The final count
        // of 2 shows that the window was tried once more and not again after that.
        if ((*pMade)++ > 0)
            return nullptr;
        return bVisible ? CreateMainDialog(session) : CreateHiddenMainWindow(session);
    });
    StartEnable();
    ASSERT_EQ(EnableResult(), TWRC_SUCCESS);
    m_ui.Click(m_ui.WaitForDialog(IDD_MAIN_WINDOW), IDC_MAIN_CHANGE_SCANNER);
    ChooseScanner(1);
    Login("12", "9999");
    m_ui.Sync();
    EXPECT_EQ(pMade->load(), 2);
    EXPECT_FALSE(m_ui.IsDialogOpen(IDD_MAIN_WINDOW));
    // No MSG_CLOSEDSREQ is sent in this case, unlike after a cancelled login.
    EXPECT_TRUE(Notifications().empty());
    TW_STATUS twStatus{};
    // The failure happened outside any call of the application, so it has no return code to look
    // at and learns the reason by asking for the status.
    ASSERT_EQ(DSEntryPoint(&m_twApp, DG_CONTROL, DAT_STATUS, MSG_GET, &twStatus), TWRC_SUCCESS);
    EXPECT_EQ(twStatus.ConditionCode, TWCC_LOWMEMORY);
    EXPECT_FALSE(LogLinesWith("General failure in response to MSG_ENABLEDS.").empty());
}

// The windows run on the platform that the environment names (xcb on a real X server).
TEST(FirstUsePlatform, TheWindowsUseThePlatformTheEnvironmentNames)
{
    // This test does not use the fixture, so it chooses the platform itself before the UI thread
    // is first needed.
    UseOffscreenPlatform();
    const char* pszPlatform = std::getenv("QT_QPA_PLATFORM");
    // A null pointer must stop the test here, because the comparison below reads it as a string.
    ASSERT_NE(pszPlatform, nullptr);
    EXPECT_EQ(kv::ui::RunOnUiThread([] { return QGuiApplication::platformName().toStdString(); }), pszPlatform);
    EXPECT_TRUE(kv::ui::CanShowWindows());
}

}  // namespace
}  // namespace kv::uitest
