// End-to-end acquisition through DS_Entry: the session in this process (so that a test can
// give it a scripted main window), a simulated scanner on loopback, the test DSM receiving
// the source's notifications, and sample documents made by libtiff's and ImageMagick's tools.
#pragma once

#include "platform/MessageBox.h"
#include "support/scanner/SimulatedScanner.h"
#include "tests/support/twainhost/TwainHost.h"
#include "twain/DSApp.h"
#include "twain/DataSource.h"
#include "twain/MainWindow.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kv::acqtest {

// A page as the decoder (kv-decode) gives it: top-down rows, 1-bit with 0 for black, 8-bit
// grey or 24-bit RGB.
struct CPixels {
    int nWidth = 0;
    int nHeight = 0;
    int nBits = 0;
    std::vector<uint8_t> rows;
    size_t RowBytes() const { return (size_t(nWidth) * size_t(nBits) + 7) / 8; }
};

// The sample documents (made once per run): name -> path.
std::filesystem::path SampleDocument(const std::string& strName);
// kv-decode's rows of a page of a TIFF file.
CPixels DecodeWithTool(const std::filesystem::path& file, int nPage);
// A packed DIB (header, colour table, bottom-up rows) as rows in the decoder's form; the
// header is checked against the expectations on the way.
CPixels PixelsFromDib(const uint8_t* pDib, size_t nBytes, int nExpectBits, int nExpectColors, int nExpectPpm);

// A main window that the test scripts: its progress answer and what it was told.
class CScriptedWindow : public CMainWindow {
public:
    explicit CScriptedWindow(CDataSource& session) : m_session(session) { }
    BOOL Create(HWND) override { return TRUE; }
    void Show() override { ++m_nShown; }
    void FillFileList() override;
    void UpdateLabels() override { }
    void EnableDlgItems(BOOL bEnable) override { m_enables.push_back(bEnable); }
    int OnImportProgress(int nPercent, int nPhase, int nPage, int nPages) override;
    std::vector<std::string> ListedNames() const override { return m_names; }

    // Answers cancel to the first report of this phase (-2: never).
    static std::atomic<int> s_nCancelPhase;
    static std::atomic<int> s_nFills;
    std::vector<BOOL> m_enables;
    std::vector<std::string> m_names;
    int m_nShown = 0;

private:
    CDataSource& m_session;
};

class AcquireTest : public ::testing::Test {
protected:
    ~AcquireTest() override;

    // Starts the scanner (with fault options), saves the login and opens the source.
    void Open(std::vector<std::string> astrFaults = {}, bool bDelete = true);
    void PutSample(const std::string& strName);
    TW_UINT16 Call(TW_UINT32 DG, TW_UINT16 DAT, TW_UINT16 MSG, TW_MEMREF pData);
    TW_UINT16 Condition();
    TW_UINT16 Enable(bool bShowUI, TW_UINT16 wMsg = MSG_ENABLEDS);
    // The notifications the source sent so far.
    std::vector<TW_UINT16> Notifications();
    CDataSource& Session();
    int State() { return Session().GetState(); }
    std::vector<std::string> MailboxFiles() const;
    std::vector<std::string> SaveFolderFiles() const;
    // Runs fn on the source's UI thread, as its window would.
    void OnUi(const std::function<void()>& fn);
    // The log lines that contain strText, in order.
    std::vector<std::string> LogLinesWith(const std::string& strText) const;

    // When set before Open(), the scanner 127.0.0.1 is registered with this Security and pin
    // (else it is not registered, and its connection is plain FTP).
    std::optional<std::pair<EScannerSecurity, std::string>> m_scannerSecurity;
    kv::twainhost::CTwainTestEnvironment m_env;
    // No test ever waits on a message box: every one is recorded and answered.
    CMessageBoxRecorder m_messageBoxes;
    std::unique_ptr<kv::test::CSimulatedScanner> m_pScanner;
    std::unique_ptr<kv::twainhost::CTwainApp> m_pDsm;  // the test DSM, for its records
    CDSApp m_app;
    bool m_bStarted = false;
    TW_IDENTITY m_twApp{};
    TW_IDENTITY m_twSource{};
    std::filesystem::path m_save;
};

}  // namespace kv::acqtest
