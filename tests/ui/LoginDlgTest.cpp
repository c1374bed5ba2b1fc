// The mailbox login dialog with a real FTP client of the simulated scanner: what it opens
// with, the checks of the mailbox number, the background trial connection and what follows
// its success or failure, Cancel during an attempt, Change Scanner, Help and the password's
// safety.
#include "log/DebugLog.h"
#include "mailbox/FtpClient.h"
#include "settings/Settings.h"
#include "support/scanner/SimulatedScanner.h"
#include "support/scanner/TlsCertificate.h"
#include "tests/ui/support/UiAutomation.h"
#include "ui/dialogs/LoginDlg.h"
#include "ui/dialogs/SettingsDialogSession.h"
#include "ui/toolkit/Beep.h"
#include "ui/toolkit/Placement.h"

#include <QLineEdit>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

namespace kv::uitest {
namespace {

namespace fs = std::filesystem;

// The five controls that an attempt disables.
constexpr int kLoginControls[] = {IDC_EDIT_BOX_NO, IDC_EDIT_PASSWORD, IDC_CHECK_SAVE_PASSWORD, IDOK,
                                  IDC_BTN_CHANGE_SCANNER};

// Returns a scanner that is already running and belongs to the caller. The faults are passed on as
// its options; with none it serves both mailboxes normally.
std::unique_ptr<kv::test::CSimulatedScanner> StartScanner(std::vector<std::string> astrFaults = {})
{
    kv::test::CScannerOptions options;
    // The names have three digits because the dialog turns a mailbox number into such a user name:
    // 7 becomes "007" and 12 becomes "012".
    options.m_mailboxes = {{"007", "ab12"}, {"012", "9999"}};
    options.m_faults = std::move(astrFaults);
    auto pScanner = std::make_unique<kv::test::CSimulatedScanner>(options);
    pScanner->Start();
    return pScanner;
}

// The dialog, the session, the settings and the client are real; only the scanner is simulated. A
// test adjusts m_settings first, then calls Open, types through Login, and finally waits for
// either a message box or the dialog's result.
class LoginDlgTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        UseOffscreenPlatform();
        // The log folder is set up once per process, even when the suite of a derived fixture runs
        // this function again. The scanner below is started for each suite, because
        // TearDownTestSuite releases it.
        if (s_logDir.empty()) {
            // mkdtemp writes the final name over the X's, so this must be a writable array and not
            // a pointer to a literal.
            char szTemplate[] = "/tmp/kv-login-log-XXXXXX";
            ASSERT_NE(mkdtemp(szTemplate), nullptr);
            s_logDir = szTemplate;
            // The folder goes with the process (each test runs in a process of its own).
            std::atexit([] {
                // The error_code overload keeps a failed removal from throwing during exit. The
                // handler was registered after s_logDir was constructed, so it runs before that
                // path is destroyed.
                std::error_code ec;
                std::filesystem::remove_all(s_logDir, ec);
            });
            // The temporary stream is closed at the end of this statement, so the settings are
            // complete on disk before DebugLogStartUp runs. Path sends the log to the same folder,
            // where LogText reads it.
            std::ofstream(s_logDir / DEBUGLOG_INI)
                << "[DebugLog]\nMode=7\nSize=2097152\nGeneration=1\nPath=" << s_logDir.string() << "\n";
            setenv("KV_SYSTEM_DIR", s_logDir.c_str(), 1);
            DebugLogStartUp();
        }
        s_pScanner = StartScanner();
    }
    static void TearDownTestSuite() { s_pScanner.reset(); }

    void SetUp() override { UseScanner(*s_pScanner); }
    void TearDown() override
    {
        // The future is valid only once Open has stored it, so a test that never opened the dialog
        // skips the closing steps.
        if (m_result.valid()) {
            // Boxes go before the dialog because they are modal over it. The loop allows for one
            // answer leading to another box.
            while (m_ui.IsMessageBoxOpen())
                m_ui.AnswerMessageBox(IDOK);
            if (m_ui.IsDialogOpen(IDD_LOGIN))
                kv::ui::RunOnUiThread([this] { m_pDlg->EndDialog(IDCANCEL); });
            m_ui.Finish(m_result);
        }
        // As a window object, the dialog is released on the UI thread, and only after Finish has
        // seen DoModal end.
        kv::ui::RunOnUiThread([this] { m_pDlg.reset(); });
    }
    // Takes effect for logins started afterwards, so tests that need another scanner or time-out
    // call it again before Open.
    void UseScanner(const kv::test::CSimulatedScanner& scanner, DWORD dwTimeout = 5000)
    {
        // The login's trial connection goes where the settings say.
        m_settings.m_strServer = scanner.Host();
        m_settings.m_nPort = scanner.Port();
        m_settings.m_nTimeout = static_cast<int>(dwTimeout);
    }
    void Open(int nBoxNo = 0, const std::string& strPassword = "", int nSave = 0)
    {
        // The fields can be set directly from the test thread here because the dialog is not
        // running yet. Once Start has been called, they are read through RunOnUiThread.
        m_pDlg = std::make_shared<CLoginDlg>(m_session, m_client);
        m_pDlg->m_nBoxNo = nBoxNo;
        m_pDlg->m_strPassword = strPassword;
        m_pDlg->m_nSavePasswd = nSave;
        m_pDlg->m_strLabel = "Office(127.0.0.1)";
        m_result = m_ui.Start([pDlg = m_pDlg] { return pDlg->DoModal(); });
        m_pWnd = m_ui.WaitForDialog(IDD_LOGIN);
    }
    // Returns without waiting for the outcome. Typing replaces what a field held, so this can be
    // called again on the same open dialog after a refusal.
    void Login(const std::string& strBoxNo, const std::string& strPassword)
    {
        m_ui.Type(m_pWnd, IDC_EDIT_BOX_NO, strBoxNo);
        m_ui.Type(m_pWnd, IDC_EDIT_PASSWORD, strPassword);
        m_ui.Click(m_pWnd, IDOK);
    }
    bool AllLoginControlsEnabled()
    {
        for (const int nId : kLoginControls) {
            if (!m_ui.IsEnabled(m_pWnd, nId))
                return false;
        }
        return true;
    }
    // Waits until pred (run on the UI thread) holds, for what a posted message does.
    template <class P>
    bool Eventually(P pred)
    {
        // At 2 ms a try this gives up after ten seconds at the earliest. Each try is a separate
        // call to the UI thread, which leaves it free to handle posted messages in between.
        for (int nTry = 0; nTry < 5000; ++nTry) {
            if (kv::ui::RunOnUiThread(pred))
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }
    bool Connecting()
    {
        return kv::ui::RunOnUiThread([this] { return m_pDlg->IsConnecting(); });
    }
    static std::string LogText()
    {
        // A log that cannot be opened gives an empty string instead of an error, so a check that
        // something is absent needs another one that something is present.
        std::ifstream in(s_logDir / DEBUGLOG_FILE);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    static inline fs::path s_logDir;
    static inline std::unique_ptr<kv::test::CSimulatedScanner> s_pScanner;
    CUiAutomation m_ui;
    // The store has a name of its own, which keeps these tests apart from settings kept under
    // other names.
    CSettings m_settings{CAppProfile(), CSettingsStore("SOFTWARE\\KvLoginDlgTest\\", "KvLoginDlgTest.ini")};
    CFtpClient m_client;
    // Declared after the settings and the client because it is built from them: members are
    // constructed in this order and destroyed in reverse.
    CSettingsDialogSession m_session{m_settings, m_client};
    std::shared_ptr<CLoginDlg> m_pDlg;
    std::future<INT_PTR> m_result;
    CDialog* m_pWnd = nullptr;
};

TEST_F(LoginDlgTest, MailboxZeroOpensEmptyWithThePasswordDisabledUntilADigitIsTyped)
{
    Open(0);
    EXPECT_EQ(m_ui.Text(m_pWnd, IDC_EDIT_BOX_NO), "");
    EXPECT_FALSE(m_ui.IsEnabled(m_pWnd, IDC_EDIT_PASSWORD));
    EXPECT_EQ(m_ui.FocusId(m_pWnd), IDC_EDIT_BOX_NO);
    EXPECT_EQ(m_ui.Text(m_pWnd, IDC_SCANNER_LABEL), "Office(127.0.0.1)");
    m_ui.Type(m_pWnd, IDC_EDIT_BOX_NO, "7");
    EXPECT_TRUE(m_ui.IsEnabled(m_pWnd, IDC_EDIT_PASSWORD));
    // Emptying the field disables the password again, so its state follows the text as it changes
    // and not just the first digit.
    m_ui.Type(m_pWnd, IDC_EDIT_BOX_NO, "");
    EXPECT_FALSE(m_ui.IsEnabled(m_pWnd, IDC_EDIT_PASSWORD));
}

TEST_F(LoginDlgTest, AKnownMailboxOpensWithTheFocusOnThePassword)
{
    Open(7, "ab12", 1);
    EXPECT_EQ(m_ui.Text(m_pWnd, IDC_EDIT_BOX_NO), "7");
    EXPECT_EQ(m_ui.Text(m_pWnd, IDC_EDIT_PASSWORD), "ab12");
    EXPECT_TRUE(m_ui.IsChecked(m_pWnd, IDC_CHECK_SAVE_PASSWORD));
    EXPECT_TRUE(m_ui.IsEnabled(m_pWnd, IDC_EDIT_PASSWORD));
    EXPECT_EQ(m_ui.FocusId(m_pWnd), IDC_EDIT_PASSWORD);
    // The system menu offers About after a separator; the dialog has its icon.
    const std::vector<std::string> sysMenu = kv::ui::RunOnUiThread([this] {
        std::vector<std::string> entries;
        CMenu* pMenu = m_pDlg->GetSystemMenu(FALSE);
        for (int i = 0; i < pMenu->GetMenuItemCount(); ++i)
            entries.push_back(std::to_string(pMenu->GetMenuItemID(i)) + " " + pMenu->GetMenuString(i));
        return entries;
    });
    // Guards the call to back() and leaves room for other entries before About, which only has to
    // be the last.
    ASSERT_GE(sysMenu.size(), 2U);
    EXPECT_EQ(sysMenu.back(), "16 &About...");
    EXPECT_FALSE(kv::ui::RunOnUiThread([this] { return m_pDlg->Widget()->windowIcon().isNull(); }));
}

TEST_F(LoginDlgTest, ThePasswordNeverEchoesAndTakesAtMostFourCharacters)
{
    Open(7);
    EXPECT_EQ(kv::ui::RunOnUiThread([this] {
                  return qobject_cast<QLineEdit*>(CUiAutomation::Control(m_pDlg.get(), IDC_EDIT_PASSWORD))->echoMode();
              }),
              QLineEdit::Password);
    EXPECT_EQ(m_ui.MaxLength(m_pWnd, IDC_EDIT_PASSWORD), kPasswordMaxChars);
    int nBeeps = 0;
    // The counter is a local captured by reference and is changed and read on the UI thread. The
    // previous handler must be put back before the test returns, or a later beep would write to a
    // variable that is gone.
    const kv::ui::BeepHandler previous =
        kv::ui::RunOnUiThread([&nBeeps] { return kv::ui::SetBeepHandler([&nBeeps] { ++nBeeps; }); });
    m_ui.Focus(m_pWnd, IDC_EDIT_PASSWORD);
    m_ui.TypeKeys(m_pWnd, "abcd");
    EXPECT_EQ(kv::ui::RunOnUiThread([&nBeeps] { return nBeeps; }), 0);
    // A fifth character is refused with the desktop's beep.
    m_ui.TypeKeys(m_pWnd, "e");
    EXPECT_EQ(m_ui.Text(m_pWnd, IDC_EDIT_PASSWORD), "abcd");
    EXPECT_EQ(kv::ui::RunOnUiThread([&nBeeps] { return nBeeps; }), 1);
    kv::ui::RunOnUiThread([&previous] { kv::ui::SetBeepHandler(previous); });
    // Setting a longer text in one go is cut to the limit as well, so the four characters hold for
    // more than single key presses.
    m_ui.Type(m_pWnd, IDC_EDIT_PASSWORD, "abcde");
    EXPECT_EQ(m_ui.Text(m_pWnd, IDC_EDIT_PASSWORD), "abcd");
}

// Mailbox numbers refused before any connection is tried, with the message shown.
TEST_F(LoginDlgTest, RefusedMailboxNumbersShowTheirMessageAndKeepTheDialog)
{
    struct Case {
        const char* pszTyped;
        const char* pszMessage;
    };
    // The cases sit at the edges of each check. 301 and 0 lie just outside 1 to 300; "-3" is an
    // integer and so gets the range message, while "12a" and "1 2" are not integers. "+12" has a
    // message of its own, although many parsers would read it as 12.
    const Case aCases[] = {
        {"+12", "Do not use +."},
        {"\xEF\xBC\x91\xEF\xBC\x92", "Please use single-byte characters."},  // full-width "12"
        {"1\xC3\xA9", "Please use single-byte characters."},
        {"301", "Please enter an integer between 1 and 300."},
        {"0", "Please enter an integer between 1 and 300."},
        {"-3", "Please enter an integer between 1 and 300."},
        {"12a", "Please enter an integer."},
        {"1 2", "Please enter an integer."},
    };
    // One dialog serves all the cases, so each also shows that the refusal before it left the
    // dialog usable.
    Open(0);
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszTyped);
        Login(c.pszTyped, "ab12");
        const MessageBoxInfo box = m_ui.WaitForMessageBox();
        EXPECT_EQ(box.strText, c.pszMessage);
        EXPECT_EQ(box.strCaption, "Korvel 7020K");
        m_ui.AnswerMessageBox(IDOK);
        EXPECT_TRUE(m_ui.IsDialogOpen(IDD_LOGIN));
        EXPECT_FALSE(Connecting());
        EXPECT_TRUE(AllLoginControlsEnabled());
        EXPECT_EQ(m_ui.FocusId(m_pWnd), IDC_EDIT_BOX_NO);
    }
    // No login was stored for a refused number.
    EXPECT_EQ(m_settings.m_strUser, "");
}

TEST_F(LoginDlgTest, TheHighestMailboxNumberIsTheSettingsOne)
{
    // Set before Open. 13 is the first number above the limit and is refused with the limit in the
    // message; 12 itself is accepted.
    m_settings.m_nMaxBoxNo = 12;
    Open(0);
    Login("13", "9999");
    EXPECT_EQ(m_ui.WaitForMessageBox().strText, "Please enter an integer between 1 and 12.");
    m_ui.AnswerMessageBox(IDOK);
    Login("12", "9999");
    EXPECT_EQ(m_ui.Finish(m_result), IDOK);
}

TEST_F(LoginDlgTest, BlanksAroundTheNumberAreAcceptedAndTheUserFollowsTheFormat)
{
    Open(0);
    // The blanks are dropped, 12 is kept as the number, and the user name becomes "012", which is
    // the mailbox that has the password 9999.
    Login(" 12 ", "9999");
    EXPECT_EQ(m_ui.Finish(m_result), IDOK);
    EXPECT_EQ(m_settings.m_nBoxNo, 12);
    EXPECT_EQ(m_settings.m_strUser, "012");
    EXPECT_EQ(m_client.GetUserName(), "012");
    // The trial connection is closed again.
    EXPECT_FALSE(m_client.IsConnected());
    EXPECT_FALSE(m_client.HasConnectThread());
}

TEST_F(LoginDlgTest, MailboxSevenLogsInAsUser007AndTheSessionKeepsTheLogin)
{
    Open(0);
    m_ui.Type(m_pWnd, IDC_EDIT_BOX_NO, "7");
    m_ui.Type(m_pWnd, IDC_EDIT_PASSWORD, "ab12");
    // The box has to be ticked before OK is pressed, so the steps are written out here instead of
    // using Login.
    m_ui.SetChecked(m_pWnd, IDC_CHECK_SAVE_PASSWORD, true);
    m_ui.Click(m_pWnd, IDOK);
    EXPECT_EQ(m_ui.Finish(m_result), IDOK);
    EXPECT_EQ(m_settings.m_nBoxNo, 7);
    EXPECT_EQ(m_settings.m_strUser, "007");
    EXPECT_EQ(m_settings.m_strPassword, "ab12");
    EXPECT_EQ(m_settings.m_bSavePasswd, TRUE);
    EXPECT_EQ(m_client.GetUserName(), "007");
    EXPECT_EQ(m_client.GetPassword(), "ab12");
    EXPECT_EQ(kv::ui::RunOnUiThread([this] { return m_pDlg->m_nBoxNo; }), 7);
    // Closing stored the dialog's centre as the shared window position.
    EXPECT_GE(m_settings.m_nWndPos[0], 0);
    EXPECT_GE(m_settings.m_nWndPos[1], 0);
}

TEST_F(LoginDlgTest, AnUnsafeUserFormatFallsBackToTheDefault)
{
    // With printf-style formatting of a number, %s would read it as an address and %n would write
    // through one. The login must still come out as "007", the same as with the default format.
    m_settings.m_strUserFormat = "%s%n";
    Open(0);
    Login("7", "ab12");
    EXPECT_EQ(m_ui.Finish(m_result), IDOK);
    EXPECT_EQ(m_settings.m_strUser, "007");
}

TEST_F(LoginDlgTest, AWrongPasswordIsReportedOnceThenTheFocusIsOnThePassword)
{
    Open(0);
    Login("7", "zzzz");
    const MessageBoxInfo box = m_ui.WaitForMessageBox();
    // uType carries buttons, icon and default button together; the mask leaves only the icon for
    // the comparison.
    EXPECT_EQ(box.uType & MB_ICONMASK, MB_ICONSTOP);
    EXPECT_EQ(box.strText.find("zzzz"), std::string::npos) << box.strText;
    m_ui.AnswerMessageBox(IDOK);
    // Answering the box and the end of the attempt are separate events, so the controls and the
    // focus are checked only after IsConnecting has turned false.
    ASSERT_TRUE(Eventually([this] { return !m_pDlg->IsConnecting(); }));
    m_ui.Sync();
    EXPECT_TRUE(m_ui.IsDialogOpen(IDD_LOGIN));
    EXPECT_TRUE(AllLoginControlsEnabled());
    EXPECT_EQ(m_ui.FocusId(m_pWnd), IDC_EDIT_PASSWORD);
    // A second box here would mean that the same failure had been reported twice.
    EXPECT_FALSE(m_ui.IsMessageBoxOpen());
    // The session keeps the mailbox last entered.
    EXPECT_EQ(m_settings.m_nBoxNo, 7);
    // Correcting the password opens the mailbox.
    m_ui.Type(m_pWnd, IDC_EDIT_PASSWORD, "ab12");
    m_ui.Click(m_pWnd, IDOK);
    EXPECT_EQ(m_ui.Finish(m_result), IDOK);
    // The log names the user but never the password.
    const std::string strLog = LogText();
    // Finding the user name shows that the log was really written and read. Without this, the two
    // checks below would also pass on an empty text.
    EXPECT_NE(strLog.find("007"), std::string::npos);
    EXPECT_EQ(strLog.find("zzzz"), std::string::npos);
    EXPECT_EQ(strLog.find("ab12"), std::string::npos);
}

TEST_F(LoginDlgTest, ASilentServerEndsTheAttemptWithinTheTimeOutAndTheFocusGoesToOpenMailbox)
{
    auto pSilent = StartScanner({"--mute-after-greeting"});
    // The short time-out lets the attempt fail by itself soon, since this scanner does not answer
    // after its greeting.
    UseScanner(*pSilent, 1500);
    Open(0);
    Login("7", "ab12");
    const MessageBoxInfo box = m_ui.WaitForMessageBox();
    EXPECT_EQ(box.uType & MB_ICONMASK, MB_ICONSTOP);
    m_ui.AnswerMessageBox(IDOK);
    ASSERT_TRUE(Eventually([this] { return !m_pDlg->IsConnecting(); }));
    m_ui.Sync();
    EXPECT_TRUE(AllLoginControlsEnabled());
    // After a wrong password the focus goes to the password field, but here nothing typed was at
    // fault, so it goes to the button that tries again.
    EXPECT_EQ(m_ui.FocusId(m_pWnd), IDOK);
    EXPECT_FALSE(m_ui.IsMessageBoxOpen());
}

TEST_F(LoginDlgTest, CancelDuringAnAttemptClosesTheDialogAndEndsTheAttempt)
{
    auto pSilent = StartScanner({"--mute-before-greeting"});
    // The time-out is far longer than the test should take, so a prompt end of the attempt has to
    // come from Cancel and not from the time running out.
    UseScanner(*pSilent, 60000);
    Open(0);
    Login("7", "ab12");
    ASSERT_TRUE(Connecting());
    for (const int nId : kLoginControls)
        EXPECT_FALSE(m_ui.IsEnabled(m_pWnd, nId)) << nId;
    // Cancel and Help are not among kLoginControls: the user must be able to leave, or read the
    // help, while an attempt runs.
    EXPECT_TRUE(m_ui.IsEnabled(m_pWnd, IDCANCEL));
    EXPECT_TRUE(m_ui.IsEnabled(m_pWnd, ID_HELP));
    m_ui.Click(m_pWnd, IDCANCEL);
    EXPECT_EQ(m_ui.Finish(m_result), IDCANCEL);
    EXPECT_FALSE(m_client.HasConnectThread());
    EXPECT_FALSE(m_client.IsConnected());
    // Lets work still queued on the UI thread finish first, so a failure message arriving late
    // from the ended attempt would be seen by the next check.
    m_ui.Sync();
    EXPECT_FALSE(m_ui.IsMessageBoxOpen());
    EXPECT_FALSE(m_ui.IsDialogOpen(IDD_LOGIN));
    EXPECT_NE(LogText().find("Connecting progress. Try to Disconnect."), std::string::npos);
}

TEST_F(LoginDlgTest, ChangeScannerEndsWith1000AndHelpAsksForItsTopic)
{
    std::vector<DWORD> topics;
    // The handler keeps a reference to the local vector, so the previous handler is restored
    // before the test ends.
    const HelpHandler previous = AfxSetHelpHandler([&topics](DWORD dwData, UINT) { topics.push_back(dwData); });
    Open(7);
    m_ui.Click(m_pWnd, ID_HELP);
    m_ui.Sync();
    EXPECT_EQ(topics, std::vector<DWORD>{0x20001});
    m_ui.Click(m_pWnd, IDC_BTN_CHANGE_SCANNER);
    // The result differs from IDOK and IDCANCEL, so whoever opened the dialog can tell that
    // another scanner was asked for.
    EXPECT_EQ(m_ui.Finish(m_result), IDC_CHANGE_SCANNER_RESULT);
    AfxSetHelpHandler(previous);
}

TEST_F(LoginDlgTest, OpensOnTheSavedCentreAndTheSystemMenuOpensAbout)
{
    m_settings.m_nWndPos = {400, 300};
    Open(7);
    m_ui.Sync();
    const POINT ptCenter = kv::ui::RunOnUiThread([this] {
        // The start value is far from the expected centre, so the checks below fail if
        // GetWindowCenter leaves the point untouched.
        POINT pt{-1, -1};
        GetWindowCenter(m_pDlg.get(), &pt);
        return pt;
    });
    // One pixel of tolerance, because a window with an odd width or height has no centre on a
    // whole pixel.
    EXPECT_NEAR(ptCenter.x, 400, 1);
    EXPECT_NEAR(ptCenter.y, 300, 1);
    m_ui.SysCommand(m_pWnd, IDM_ABOUTBOX);
    CDialog* pAbout = m_ui.WaitForDialog(IDD_ABOUTBOX);
    m_ui.Click(pAbout, IDOK);
    m_ui.WaitForDialogClosed(IDD_ABOUTBOX);
    EXPECT_TRUE(m_ui.IsDialogOpen(IDD_LOGIN));
    // Closed where it opened: the saved point does not creep from one showing to the next.
    kv::ui::RunOnUiThread([this] { m_pDlg->EndDialog(IDCANCEL); });
    m_ui.Finish(m_result);
    // Closing writes the centre back to the settings. With 400, 300 saved before and the window
    // not moved, the same point must return, within the rounding.
    EXPECT_NEAR(m_settings.m_nWndPos[0], 400, 1);
    EXPECT_NEAR(m_settings.m_nWndPos[1], 300, 1);
}

TEST(SingleByteText, AsciiOnly)
{
    EXPECT_TRUE(IsSingleByteText(" 12 "));
    EXPECT_TRUE(IsSingleByteText(""));
    // The literal is split because a hex escape takes in all the hex digits that follow: written
    // together, the 1 would become part of \x80. The bytes form one full-width space, which is
    // refused although an ordinary space is accepted.
    EXPECT_FALSE(IsSingleByteText("\xE3\x80\x80"
                                  "1"));
}

// The first TLS login to a scanner whose certificate does not verify asks whether to trust it,
// No the default; Yes pins it and the same login goes on; a different certificate later is
// refused, naming both fingerprints, and the pin stays.
class LoginDlgTrustTest : public LoginDlgTest {
protected:
    // Replaces the base SetUp, so the settings point to a scanner that insists on TLS and not to
    // the suite's plain one.
    void SetUp() override
    {
        m_pTls = StartScanner({"--tls=" + m_certificate.PemPath().string(), "--tls-required"});
        UseScanner(*m_pTls);
        m_settings.AddScanner(m_pTls->Host(), "Secure");  // When offered, no pin
    }
    std::string Pin()
    {
        // Entry 0 is the scanner added in SetUp. It is read on the UI thread, where the running
        // dialog may be changing it.
        return kv::ui::RunOnUiThread([this] { return m_settings.Scanners()[0].m_strPin; });
    }

    // Declared before the scanner that uses its PEM file, so it is destroyed after the scanner.
    kv::test::CTlsCertificate m_certificate;
    std::unique_ptr<kv::test::CSimulatedScanner> m_pTls;
};

TEST_F(LoginDlgTrustTest, YesPinsTheCertificateAndTheLoginGoesOn)
{
    Open(0);
    Login("7", "ab12");
    const MessageBoxInfo box = m_ui.WaitForMessageBox();
    EXPECT_EQ(box.strText,
              "The scanner's certificate is\nSHA-256 " + m_certificate.Fingerprint() + "\n\nTrust this scanner?");
    // All three groups of bits are compared at once. MB_DEFBUTTON2 makes No the default, so
    // pressing Enter without reading does not grant trust.
    EXPECT_EQ(box.uType & (MB_TYPEMASK | MB_ICONMASK | MB_DEFMASK), MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2);
    m_ui.AnswerMessageBox(IDYES);
    // No second click on OK is needed: the answer alone carries the login through to the end.
    EXPECT_EQ(m_ui.Finish(m_result), IDOK);
    EXPECT_EQ(Pin(), m_certificate.Fingerprint());
    // The pin reaches the client as well as the scanner list, and the list counts as changed.
    EXPECT_EQ(m_client.GetFtpSecurity().m_strPin, m_certificate.Fingerprint());
    EXPECT_TRUE(m_settings.IsListChanged());
}

TEST_F(LoginDlgTrustTest, NoLeavesTheScannerUntrustedAndTheDialogOpen)
{
    Open(0);
    Login("7", "ab12");
    m_ui.WaitForMessageBox();
    m_ui.AnswerMessageBox(IDNO);
    ASSERT_TRUE(Eventually([this] { return !m_pDlg->IsConnecting(); }));
    m_ui.Sync();
    // The user has just said No, so no further box reports the refusal.
    EXPECT_FALSE(m_ui.IsMessageBoxOpen());
    EXPECT_TRUE(m_ui.IsDialogOpen(IDD_LOGIN));
    EXPECT_TRUE(AllLoginControlsEnabled());
    EXPECT_EQ(Pin(), "");
}

TEST_F(LoginDlgTrustTest, AChangedCertificateIsRefusedNamingBothAndThePinStays)
{
    const kv::test::CTlsCertificate other;
    // Pinning the fingerprint of a second certificate makes the scanner's real one look changed.
    // It has to be in place before the login starts.
    m_settings.SetScannerPin(0, other.Fingerprint());
    Open(0);
    Login("7", "ab12");
    const MessageBoxInfo box = m_ui.WaitForMessageBox();
    // A stop box and not a question: with a pin already stored, the user is not offered to replace
    // it here.
    EXPECT_EQ(box.uType & MB_ICONMASK, MB_ICONSTOP);
    EXPECT_NE(box.strText.find("The scanner's certificate has changed"), std::string::npos) << box.strText;
    EXPECT_NE(box.strText.find("Trusted: SHA-256 " + other.Fingerprint()), std::string::npos) << box.strText;
    EXPECT_NE(box.strText.find("Shown now: SHA-256 " + m_certificate.Fingerprint()), std::string::npos) << box.strText;
    m_ui.AnswerMessageBox(IDOK);
    ASSERT_TRUE(Eventually([this] { return !m_pDlg->IsConnecting(); }));
    m_ui.Sync();
    EXPECT_FALSE(m_ui.IsMessageBoxOpen());
    EXPECT_TRUE(m_ui.IsDialogOpen(IDD_LOGIN));
    EXPECT_EQ(Pin(), other.Fingerprint());
}

// Without a user to ask, the refusal is all there is.
TEST_F(LoginDlgTrustTest, ASessionThatMayNotAskShowsTheRefusal)
{
    // The scanner and the missing pin are the same as in the test that answers Yes; only this flag
    // turns the question into a refusal, which still names the fingerprint.
    m_session.SetMayAskTrust(false);
    Open(0);
    Login("7", "ab12");
    const MessageBoxInfo box = m_ui.WaitForMessageBox();
    EXPECT_EQ(box.uType & MB_ICONMASK, MB_ICONSTOP);
    EXPECT_NE(box.strText.find("is not trusted"), std::string::npos) << box.strText;
    EXPECT_NE(box.strText.find(m_certificate.Fingerprint()), std::string::npos) << box.strText;
    m_ui.AnswerMessageBox(IDOK);
    ASSERT_TRUE(Eventually([this] { return !m_pDlg->IsConnecting(); }));
    EXPECT_EQ(Pin(), "");
}

}  // namespace
}  // namespace kv::uitest
