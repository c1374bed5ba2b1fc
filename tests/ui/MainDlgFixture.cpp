/*
 * Provides the common ground of the window tests: one simulated scanner for each suite, and a
 * cleared mailbox, a new save folder, a reset sort state and a configured client for each test.
 * SetUpTestSuite has to come first, because SetUp takes the mailbox path, host and port from the
 * running scanner. Open and Close make and destroy the window on the UI thread, while the test
 * drives it from outside through m_ui and m_pWnd. The other helpers read the mailbox from disk,
 * the list from the window, the order through a second FTP client and the handlers' lines from the
 * log file, so that a test can compare independent views.
 */
#include "MainDlgFixture.h"

#include "log/DebugLog.h"

#include <cstdlib>
#include <fstream>

namespace kv::uitest {

namespace fs = std::filesystem;

std::unique_ptr<kv::test::CSimulatedScanner> MainDlgTest::s_pScanner;
fs::path MainDlgTest::s_logDir;

namespace {
// The log folder serves every suite of the program and goes at its end.
class CLogFolderRemoval : public ::testing::Environment {
public:
    explicit CLogFolderRemoval(const fs::path& dir) : m_dir(dir) { }
    void TearDown() override
    {
        if (!m_dir.empty())
            fs::remove_all(m_dir);
    }

private:
    // A reference, not a copy: the object is built during static initialisation, while s_logDir is
    // still empty, and TearDown must see the path that SetUpTestSuite assigns later.
    const fs::path& m_dir;
};
// GoogleTest takes ownership of the environment.
[[maybe_unused]] ::testing::Environment* const g_pLogFolderRemoval =
    ::testing::AddGlobalTestEnvironment(new CLogFolderRemoval(MainDlgTest::LogFolder()));
}  // namespace

void MainDlgTest::SetUpTestSuite()
{
    UseOffscreenPlatform();
    // The debug log of the window's handlers, at every level, in a folder of the suite's own.
    if (s_logDir.empty()) {
        // mkdtemp writes the chosen name over the X characters, so this must be a writable array
        // and not a pointer to a literal.
        char szTemplate[] = "/tmp/kv-maindlg-log-XXXXXX";
        ASSERT_NE(mkdtemp(szTemplate), nullptr);
        s_logDir = szTemplate;
        // The folder goes with the process (each test runs in a process of its own).
        std::atexit([] {
            // The overload with an error code reports a failure instead of throwing; a
            // filesystem_error that left an exit handler would terminate the process.
            std::error_code ec;
            fs::remove_all(s_logDir, ec);
        });
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before DebugLogStartUp runs.
        std::ofstream(s_logDir / DEBUGLOG_INI)
            << "[DebugLog]\nMode=7\nSize=2097152\nGeneration=1\nPath=" << s_logDir.string() << "\n";
        setenv("KV_SYSTEM_DIR", s_logDir.c_str(), 1);
        DebugLogStartUp();
    }
    kv::test::CScannerOptions options;
    options.m_mailboxes = {{kMailbox, "1001"}};
    s_pScanner = std::make_unique<kv::test::CSimulatedScanner>(options);
    s_pScanner->Start();
}

void MainDlgTest::TearDownTestSuite()
{
    s_pScanner.reset();
}

void MainDlgTest::SetUp()
{
    // The mailbox belongs to the suite's scanner and outlives a test, so what an earlier test left
    // is removed here.
    for (const auto& entry : fs::directory_iterator(Scanner().Mailbox(kMailbox)))
        fs::remove_all(entry.path());
    char szTemplate[] = "/tmp/kv-maindlg-XXXXXX";
    ASSERT_NE(mkdtemp(szTemplate), nullptr);
    m_saveRoot = szTemplate;
    fs::create_directory(m_saveRoot / "save");
    // The sort state belongs to the loaded module; each test starts as after loading.
    FileListSortState() = CFileListSortState{};

    CSettings& settings = m_session.m_settings;
    settings.m_strTempDir = (m_saveRoot / "save").string();
    settings.m_nBoxNo = 7;
    CFtpClient& client = m_session.m_client;
    client.SetServer(Scanner().Host());
    client.SetPort(Scanner().Port());
    client.SetUserName(kMailbox);
    client.SetPassword("1001");
    client.SetTimeout(10000);
}

void MainDlgTest::TearDown()
{
    // A test that stopped early may leave a box waiting inside one of the window's handlers; it is
    // answered before Close destroys that window.
    while (m_ui.IsMessageBoxOpen())
        m_ui.AnswerMessageBox(IDNO);
    Close();
    fs::remove_all(m_saveRoot);
}

void MainDlgTest::Open(HWND hParent)
{
    kv::ui::RunOnUiThread([this, hParent] {
        m_pDlg = std::make_unique<CMainDlg>(m_session);
        ASSERT_TRUE(m_pDlg->Create(hParent));
        m_pDlg->FillFileList();
        m_pDlg->UpdateLabels();
        m_pDlg->Show();
    });
    m_pWnd = m_ui.WaitForDialog(IDD_MAIN);
}

void MainDlgTest::Close()
{
    kv::ui::RunOnUiThread([this] { m_pDlg.reset(); });
    m_pWnd = nullptr;
    m_ui.Sync();
}

fs::path MainDlgTest::PutDocument(const std::string& strName, std::size_t nSize, std::time_t when)
{
    const fs::path path = Scanner().PutPatternDocument(kMailbox, strName, nSize);
    if (when != 0)
        kv::test::CSimulatedScanner::SetModified(path, when);
    return path;
}

std::vector<std::string> MainDlgTest::MailboxFiles() const
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(s_pScanner->Mailbox(kMailbox)))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> MainDlgTest::Column(int nColumn)
{
    std::vector<std::string> texts;
    const int nCount = m_ui.ItemCount(m_pWnd, IDC_FILE_LIST);
    for (int i = 0; i < nCount; ++i)
        texts.push_back(m_ui.ItemText(m_pWnd, IDC_FILE_LIST, i, nColumn));
    return texts;
}

std::vector<std::string> MainDlgTest::ServerOrder()
{
    CFtpClient client;
    client.SetServer(Scanner().Host());
    client.SetPort(Scanner().Port());
    client.SetUserName(kMailbox);
    client.SetPassword("1001");
    std::vector<std::string> names;
    if (client.FindFirst()) {
        BOOL bMore = TRUE;
        while (bMore) {
            // The result tells whether another entry follows, and the current one is read after
            // the call. With two entries the calls give TRUE and FALSE, and both names are still
            // taken.
            bMore = client.FindStep();
            if (!client.IsDirectory())
                names.push_back(client.GetFileName());
        }
    }
    client.FindEnd();
    return names;
}

std::vector<std::string> MainDlgTest::LogLinesWith(const std::string& strText)
{
    std::vector<std::string> lines;
    std::ifstream in(s_logDir / DEBUGLOG_FILE, std::ios::binary);
    std::string strLine;
    while (std::getline(in, strLine)) {
        if (strLine.find(strText) != std::string::npos)
            lines.push_back(strLine);
    }
    return lines;
}

MessageBoxInfo MainDlgTest::ClickAndAnswer(int nId, int nAnswer)
{
    m_ui.Click(m_pWnd, nId);
    const MessageBoxInfo box = m_ui.WaitForMessageBox();
    m_ui.AnswerMessageBox(nAnswer);
    return box;
}

}  // namespace kv::uitest
