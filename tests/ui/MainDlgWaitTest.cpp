// The mailbox window while the server keeps it waiting: a listing against a server that falls
// silent shows that it waits and ends at Cancel, and the session's first listing shows the
// window while it waits; a download that trickles moves the progress bar and takes Cancel; a
// download that falls silent keeps the window alive and ends at Cancel's Yes.
#include "import/PageSource.h"
#include "support/scanner/HostileFtpServer.h"

#include "MainDlgFixture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCursor>
#include <QProgressBar>

#include <atomic>
#include <chrono>
#include <filesystem>

namespace kv::uitest {
namespace {

using Clock = std::chrono::steady_clock;

bool HasBusyCursor()
{
    return kv::ui::RunOnUiThread([] {
        const QCursor* pCursor = QApplication::overrideCursor();
        return pCursor != nullptr && pCursor->shape() == Qt::WaitCursor;
    });
}

constexpr int kWaitDisables[] = {IDC_BTN_SCAN,  IDC_BTN_DELETE, IDC_BTN_SCANNER,
                                 IDC_BTN_SETUP, IDC_BTN_UPDATE, IDC_FILE_LIST};

bool IsEmptyFolder(const std::string& strFolder)
{
    return std::filesystem::is_empty(strFolder);
}

class MainDlgWaitTest : public MainDlgTest {
protected:
    // The window's client talks to the server on nPort, with the usual time-out.
    void UseServer(unsigned short nPort)
    {
        m_session.m_client.SetServer("127.0.0.1");
        m_session.m_client.SetPort(nPort);
        m_session.m_client.SetTimeout(20000);
    }
    // A click without the helper's wait for the end of the operation it starts.
    void ClickWithoutWaiting(int nId)
    {
        kv::ui::PostToUiThread(
            [this, nId] { static_cast<QAbstractButton*>(CUiAutomation::Control(m_pWnd, nId))->click(); });
    }
    // Imports the first listed document as the session does: the buttons disabled, the
    // download's calls run by the window; the outcome lands in m_bOpened and m_bCancelled,
    // then m_bDone. Import is clicked without waiting, since the reads wait.
    void StartImportOfTheFirstRow()
    {
        m_session.m_onScan = [this](ImportProgressFn fnProgress) {
            m_pDlg->EnableDlgItems(FALSE);
            CPageSource source;
            source.SetProgress(std::move(fnProgress));
            source.SetCallRunner(
                [this](const std::function<void()>& fnCall) { return m_pDlg->RunImportCall(fnCall, nullptr); });
            m_bOpened = source.OpenCurrentFile(m_session.m_client, m_session.m_settings.m_strTempDir);
            m_bCancelled = source.IsCancelled();
            m_pDlg->EnableDlgItems(TRUE);
            m_bDone = true;
        };
        m_ui.SelectItems(m_pWnd, IDC_FILE_LIST, {0});
        ClickWithoutWaiting(IDC_BTN_SCAN);
    }
    int ProgressPercent()
    {
        return kv::ui::RunOnUiThread(
            [this] { return static_cast<QProgressBar*>(CUiAutomation::Control(m_pWnd, IDC_PROGRESS))->value(); });
    }

    BOOL m_bOpened = TRUE;
    BOOL m_bCancelled = FALSE;
    std::atomic<bool> m_bDone{false};
};

}  // namespace

TEST_F(MainDlgWaitTest, UpdateAgainstASilentServerShowsTheWaitAndEndsAtCancel)
{
    Open();  // an empty mailbox: a failed listing leaves the list as it is
    kv::test::CScannerOptions options;
    options.m_mailboxes = {{kMailbox, "secret001"}};
    options.m_faults = {"--mute-after-greeting"};
    kv::test::CSimulatedScanner silent(options);
    silent.Start();
    m_session.m_client.SetPort(silent.Port());
    m_session.m_client.SetTimeout(20000);

    ClickWithoutWaiting(IDC_BTN_UPDATE);
    // The window stays alive: it answers, shows the wait, and takes nothing but Cancel.
    ASSERT_TRUE(Eventually([this] { return m_pDlg->IsWaiting(); }));
    EXPECT_TRUE(HasBusyCursor());
    EXPECT_EQ(m_ui.Text(m_pWnd, IDC_STATUS), "Connecting to " + Scanner().Host() + "...");
    for (const int nId : kWaitDisables)
        EXPECT_FALSE(m_ui.IsEnabled(m_pWnd, nId)) << nId;
    EXPECT_TRUE(m_ui.IsEnabled(m_pWnd, IDCANCEL));

    // Escape is Cancel: the wait ends as if the time-out had run out.
    const Clock::time_point cancelled = Clock::now();
    m_ui.PressKey(m_pWnd, Qt::Key_Escape);
    const MessageBoxInfo box = m_ui.WaitForMessageBox();
    EXPECT_LT(std::chrono::duration<double>(Clock::now() - cancelled).count(), 1.0);
    EXPECT_EQ(box.strText, "Failed to connect to " + Scanner().Host() + ".");
    m_ui.AnswerMessageBox(IDOK);
    ASSERT_TRUE(Eventually([this] { return !m_pDlg->IsWaiting(); }));
    // Cancel ended the wait only: the window is open, the session was not asked to close.
    EXPECT_TRUE(m_session.m_notifications.empty());
    EXPECT_TRUE(m_ui.IsDialogOpen(IDD_MAIN));
    EXPECT_FALSE(HasBusyCursor());
    // As after any failed listing: the reason in the status line, the list greyed.
    EXPECT_EQ(m_ui.Text(m_pWnd, IDC_STATUS), box.strText);
    EXPECT_FALSE(m_ui.IsEnabled(m_pWnd, IDC_FILE_LIST));
    for (const int nId : {IDC_BTN_SCAN, IDC_BTN_DELETE, IDC_BTN_SCANNER, IDC_BTN_SETUP, IDC_BTN_UPDATE})
        EXPECT_TRUE(m_ui.IsEnabled(m_pWnd, nId)) << nId;
    EXPECT_EQ(m_ui.ItemCount(m_pWnd, IDC_FILE_LIST), 0);
    EXPECT_FALSE(m_session.m_client.IsConnected());
}

TEST_F(MainDlgWaitTest, ATricklingDownloadMovesTheProgressAndTakesCancel)
{
    // One byte a second: each well inside the time-out.
    constexpr int kSize = 100;
    kv::test::CHostileFtpServer server({{"--mlsd", "--trickle-ms", "1000"},
                                        "type=file;size=100;modify=20240601073000; slow.tif\r\n",
                                        std::string(kSize, 't')});
    UseServer(server.Port());
    Open();
    ASSERT_EQ(Column(0), std::vector<std::string>{"slow.tif"});
    StartImportOfTheFirstRow();

    // The bar follows the bytes as they come, while the download is far from done.
    ASSERT_TRUE(Eventually([&] { return m_session.m_nScans == 1; }));
    const Clock::time_point start = Clock::now();
    int nFirst = 0;
    while ((nFirst = ProgressPercent()) <= 0 && Clock::now() - start < std::chrono::seconds(5))
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_GT(nFirst, 0);
    int nLater = nFirst;
    while ((nLater = ProgressPercent()) <= nFirst && Clock::now() - start < std::chrono::seconds(8))
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_GT(nLater, nFirst);
    EXPECT_LT(nLater, 50);
    // Data that keeps coming is no wait: the status names the transfer.
    EXPECT_EQ(m_ui.Text(m_pWnd, IDC_STATUS), "Transferring slow.tif. . .");

    // Cancel is asked at the next byte, and Yes ends the download there.
    const Clock::time_point cancelled = Clock::now();
    m_ui.Click(m_pWnd, IDCANCEL);
    const MessageBoxInfo box = m_ui.WaitForMessageBox();
    EXPECT_LT(std::chrono::duration<double>(Clock::now() - cancelled).count(), 1.5);
    EXPECT_EQ(box.strText, "Do you want to cancel importing the data?");
    m_ui.AnswerMessageBox(IDYES);
    ASSERT_TRUE(Eventually([&] { return m_bDone.load(); }));
    EXPECT_FALSE(m_bOpened);
    EXPECT_TRUE(m_bCancelled);
    EXPECT_FALSE(m_session.m_client.IsConnected());
}

TEST_F(MainDlgTest, TheFirstListingThatWaitsShowsTheWindowAndTakesCancel)
{
    kv::test::CScannerOptions options;
    options.m_mailboxes = {{kMailbox, "1001"}};
    options.m_faults = {"--mute-after-greeting"};
    kv::test::CSimulatedScanner silent(options);
    silent.Start();
    m_session.m_client.SetPort(silent.Port());
    m_session.m_client.SetTimeout(20000);

    // As the session opens it: created hidden, listed, labelled, then shown.
    std::atomic<bool> bOpened{false};
    kv::ui::PostToUiThread([this, &bOpened] {
        m_pDlg = std::make_unique<CMainDlg>(m_session);
        ASSERT_TRUE(m_pDlg->Create(nullptr));
        m_pDlg->FillFileList();
        m_pDlg->UpdateLabels();
        m_pDlg->Show();
        bOpened = true;
    });
    // The window appears during the wait, with its labels, the wait and Cancel.
    m_pWnd = m_ui.WaitForDialog(IDD_MAIN);
    ASSERT_TRUE(Eventually([this] { return m_pDlg != nullptr && m_pDlg->IsWaiting(); }));
    EXPECT_FALSE(bOpened);
    EXPECT_EQ(m_ui.Text(m_pWnd, IDC_SCANNER_LABEL), m_session.m_strScanner);
    EXPECT_EQ(m_ui.Text(m_pWnd, IDC_STATUS), "Connecting to " + Scanner().Host() + "...");
    EXPECT_TRUE(HasBusyCursor());
    EXPECT_TRUE(m_ui.IsEnabled(m_pWnd, IDCANCEL));

    m_ui.PressKey(m_pWnd, Qt::Key_Escape);
    const MessageBoxInfo box = m_ui.WaitForMessageBox();
    EXPECT_EQ(box.strText, "Failed to connect to " + Scanner().Host() + ".");
    m_ui.AnswerMessageBox(IDOK);
    ASSERT_TRUE(Eventually([&] { return bOpened.load(); }));
    // The session's own showing finds the window open where it is.
    EXPECT_TRUE(m_ui.IsDialogOpen(IDD_MAIN));
    EXPECT_EQ(m_ui.Text(m_pWnd, IDC_STATUS), box.strText);
    EXPECT_TRUE(m_session.m_notifications.empty());
}

TEST_F(MainDlgWaitTest, ADownloadThatFallsSilentKeepsTheWindowAliveAndEndsAtCancel)
{
    constexpr int kSize = 100;
    kv::test::CHostileFtpServer server({{"--mlsd", "--stall-retr-after", "40"},
                                        "type=file;size=100;modify=20240601073000; quiet.tif\r\n",
                                        std::string(kSize, 'q')});
    UseServer(server.Port());
    Open();
    ASSERT_EQ(Column(0), std::vector<std::string>{"quiet.tif"});
    StartImportOfTheFirstRow();

    // Forty bytes came, then nothing: the window answers, shows the wait and keeps the bar.
    const std::string strWaiting = "Waiting for 127.0.0.1 to answer...";
    ASSERT_TRUE(Eventually([this, &strWaiting] { return m_ui.Text(m_pWnd, IDC_STATUS) == strWaiting; }));
    EXPECT_TRUE(HasBusyCursor());
    EXPECT_EQ(ProgressPercent(), 40);
    EXPECT_FALSE(m_ui.IsEnabled(m_pWnd, IDC_BTN_SCAN));
    EXPECT_FALSE(m_bDone);

    // Cancel asks; No goes on waiting.
    m_ui.Click(m_pWnd, IDCANCEL);
    EXPECT_EQ(m_ui.WaitForMessageBox().strText, "Do you want to cancel importing the data?");
    m_ui.AnswerMessageBox(IDNO, false);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(m_bDone);
    EXPECT_EQ(m_ui.Text(m_pWnd, IDC_STATUS), strWaiting);

    // Yes ends the download within a second, as its time-out would, and nothing stays staged.
    m_ui.Click(m_pWnd, IDCANCEL);
    EXPECT_EQ(m_ui.WaitForMessageBox().strText, "Do you want to cancel importing the data?");
    const Clock::time_point cancelled = Clock::now();
    m_ui.AnswerMessageBox(IDYES, false);
    ASSERT_TRUE(Eventually([&] { return m_bDone.load(); }));
    EXPECT_LT(std::chrono::duration<double>(Clock::now() - cancelled).count(), 1.0);
    EXPECT_FALSE(m_bOpened);
    EXPECT_TRUE(m_bCancelled);
    EXPECT_FALSE(m_ui.IsMessageBoxOpen()) << "a cancel shows no error";
    EXPECT_FALSE(HasBusyCursor());
    EXPECT_TRUE(IsEmptyFolder(m_session.m_settings.m_strTempDir));
    EXPECT_FALSE(m_session.m_client.IsConnected());
}

}  // namespace kv::uitest
