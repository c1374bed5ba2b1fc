// Fixture of the mailbox window tests: the window over a stand-in session whose mailbox client
// is a real FTP client of the simulated scanner, a save folder of its own, and the automation
// helper. The stand-in records what the window asks of the session.
#pragma once

#include "mailbox/FtpClient.h"
#include "protocol/TwainTypes.h"
#include "settings/Settings.h"
#include "support/scanner/SimulatedScanner.h"
#include "tests/ui/support/UiAutomation.h"
#include "ui/dialogs/MainDlg.h"
#include "ui/dialogs/SettingsDialogSession.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace kv::uitest {

inline constexpr const char* kMailbox = "001";

class CTestSession : public CMainDlgSession {
public:
    CTestSession() : m_settings(CAppProfile(), CSettingsStore("SOFTWARE\\KvMainDlgTest\\", "KvMainDlgTest.ini")) { }

    CMainDlgPreferences& Preferences() override { return m_preferences; }
    CMailboxClient& GetMailboxClient() override { return m_client; }
    std::string ScannerDisplayText() const override { return m_strScanner; }
    void SelectFiles(const std::vector<std::string>& astrNames) override
    {
        m_astrSelected = astrNames;
        m_client.SetCurrentFileName(astrNames.empty() ? std::string() : astrNames.front());
    }
    void Scan(ImportProgressFn fnProgress) override
    {
        m_astrScanned.insert(m_astrScanned.end(), m_astrSelected.begin(), m_astrSelected.end());
        ++m_nScans;
        m_fnProgress = fnProgress;
        if (m_onScan)
            m_onScan(fnProgress);
    }
    void ChangeScanner() override
    {
        ++m_nChangeScanner;
        if (m_onChangeScanner)
            m_onChangeScanner();
    }
    // As the session does it: one removal each, the refused names after line feeds.
    BOOL DeleteMailboxFiles(const std::vector<std::string>& astrNames, std::string& strFailedNames) override
    {
        BOOL bAll = TRUE;
        for (const std::string& strName : astrNames) {
            if (!m_client.Remove(strName)) {
                strFailedNames += "\n" + strName;
                bAll = FALSE;
            }
        }
        return bAll;
    }
    // Recorded as the notification the session sends for it.
    void RequestClose() override
    {
        m_notifications.push_back(MSG_CLOSEDSREQ);
        if (m_onNotify)
            m_onNotify();
    }

    CSettings m_settings;
    CFtpClient m_client;
    // The window's preferences are these settings.
    CSettingsDialogSession m_preferences{m_settings, m_client};
    std::string m_strScanner = "Office(10.0.0.5)";
    std::vector<std::string> m_astrSelected;
    std::vector<std::string> m_astrScanned;
    int m_nScans = 0;
    int m_nChangeScanner = 0;
    std::vector<TW_UINT16> m_notifications;
    ImportProgressFn m_fnProgress;
    std::function<void(ImportProgressFn)> m_onScan;
    std::function<void()> m_onChangeScanner;
    std::function<void()> m_onNotify;
};

class MainDlgTest : public ::testing::Test {
public:
    // The folder of the debug log that the suites write.
    static const std::filesystem::path& LogFolder() { return s_logDir; }

protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;
    void TearDown() override;

    // Creates, fills and shows the window as the session does.
    void Open(HWND hParent = nullptr);
    // Destroys it on the UI thread (the settings then hold its centre and column widths).
    void Close();
    // Runs on the UI thread with the window.
    template <class F>
    auto OnUi(F fn)
    {
        return kv::ui::RunOnUiThread([this, fn] { return fn(*m_pDlg); });
    }

    static kv::test::CSimulatedScanner& Scanner() { return *s_pScanner; }
    std::filesystem::path PutDocument(const std::string& strName, std::size_t nSize = 100, std::time_t when = 0);
    std::vector<std::string> MailboxFiles() const;
    // Column nColumn of every item, top to bottom.
    std::vector<std::string> Column(int nColumn);
    // The names listed by a fresh listing of the mailbox, in the server's order.
    std::vector<std::string> ServerOrder();
    // Waits until pred (run on the UI thread) holds; false after the helper's time-out. For
    // what a posted command does, which may come after the helper's own sync.
    template <class P>
    bool Eventually(P pred)
    {
        for (int nTry = 0; nTry < 5000; ++nTry) {
            if (kv::ui::RunOnUiThread(pred))
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }
    // The debug log's lines that contain the text (the suite logs at every level).
    static std::vector<std::string> LogLinesWith(const std::string& strText);
    // Clicks the control and reads the message box it shows, then answers it.
    MessageBoxInfo ClickAndAnswer(int nId, int nAnswer = IDOK);

    CUiAutomation m_ui;
    CTestSession m_session;
    std::filesystem::path m_saveRoot;
    std::unique_ptr<CMainDlg> m_pDlg;
    CDialog* m_pWnd = nullptr;

private:
    static std::unique_ptr<kv::test::CSimulatedScanner> s_pScanner;
    static std::filesystem::path s_logDir;
};

}  // namespace kv::uitest
