// The source inside a real application's life, each case in a host process of its own
// (kv_lifecycle_host) over the built .ds and the test DSM: the host may exit at any moment,
// normal ends print nothing, headless use never waits for a user, and notifications arrive
// after the triplet that caused them.
#include "settings/Settings.h"
#include "support/scanner/SimulatedScanner.h"
#include "tests/support/twainhost/TwainHost.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using kv::twainhost::CChildProcess;

// An uncompressed 8-bit grey page of libtiff's making.
std::string GreyTiff(int nWidth, int nHeight)
{
    const fs::path path = fs::temp_directory_path() / ("kv-lifecycle-" + std::to_string(::getpid()) + ".tif");
    TIFF* pTiff = TIFFOpen(path.c_str(), "w");
    EXPECT_NE(pTiff, nullptr);
    TIFFSetField(pTiff, TIFFTAG_IMAGEWIDTH, nWidth);
    TIFFSetField(pTiff, TIFFTAG_IMAGELENGTH, nHeight);
    TIFFSetField(pTiff, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(pTiff, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(pTiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    TIFFSetField(pTiff, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    TIFFSetField(pTiff, TIFFTAG_ROWSPERSTRIP, nHeight);
    TIFFSetField(pTiff, TIFFTAG_XRESOLUTION, 200.0);
    TIFFSetField(pTiff, TIFFTAG_YRESOLUTION, 200.0);
    TIFFSetField(pTiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    std::vector<unsigned char> row(static_cast<size_t>(nWidth));
    for (int y = 0; y < nHeight; ++y) {
        for (int x = 0; x < nWidth; ++x)
            row[static_cast<size_t>(x)] = static_cast<unsigned char>(x + y);
        TIFFWriteScanline(pTiff, row.data(), static_cast<uint32_t>(y), 0);
    }
    TIFFClose(pTiff);
    std::ifstream in(path, std::ios::binary);
    std::string strData((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    fs::remove(path);
    return strData;
}

struct HostRun {
    int nStatus = -1;
    std::vector<std::string> astrLines;  // what followed "host: "
    std::string strStderr;

    bool Has(const std::string& strLine) const
    {
        for (const std::string& s : astrLines)
            if (s == strLine)
                return true;
        return false;
    }
    // The first line starting with strPrefix, without it.
    std::optional<std::string> After(const std::string& strPrefix) const
    {
        for (const std::string& s : astrLines)
            if (s.compare(0, strPrefix.size(), strPrefix) == 0)
                return s.substr(strPrefix.size());
        return std::nullopt;
    }
};

class LifecycleTest : public ::testing::Test {
protected:
    LifecycleTest() { setenv("QT_QPA_PLATFORM", "offscreen", 1); }

    // The scanner with one document in mailbox 001, and the user's saved login for it (or
    // none, or a wrong password, or a port where nobody listens).
    enum class Login { Saved, None, WrongPassword, Unreachable };
    void Prepare(Login eLogin = Login::Saved, std::vector<std::string> astrFaults = {})
    {
        kv::test::CScannerOptions options;
        options.m_faults = std::move(astrFaults);
        m_pScanner = std::make_unique<kv::test::CSimulatedScanner>(options);
        m_pScanner->Start();
        m_pScanner->PutDocument("001", "page.tif", GreyTiff(64, 48));
        m_env.WriteDebugConfig(7);
        fs::remove(m_env.LogPath());
        const fs::path save = fs::path(m_env.Root()) / "save";
        fs::create_directories(save);
        if (eLogin == Login::None)
            return;
        CSettings settings(CAppProfile("Verdane", "Korvel 7020K"),
                           CSettingsStore("SOFTWARE\\Verdane\\Korvel 7020K\\", "KV7020K_Scan.ini"));
        settings.LoadSettings();
        settings.m_strServer = "127.0.0.1";
        settings.m_nPort = eLogin == Login::Unreachable ? UnusedPort() : m_pScanner->Port();
        settings.m_strUser = "001";
        settings.m_strPassword = eLogin == Login::WrongPassword ? "wrong" : "1001";
        settings.m_bSavePasswd = TRUE;
        settings.m_nBoxNo = 1;
        settings.m_strTempDir = save.string();
        settings.m_nTimeout = 3000;
        settings.SaveSettings();
        settings.Store().SetRegKeyValueInt("Config", "Delete", 0, FALSE);
    }

    static int UnusedPort()
    {
        // The scanner's port once it has stopped is free, and nobody answers there.
        kv::test::CSimulatedScanner other;
        other.Start();
        const int nPort = other.Port();
        other.Stop();
        return nPort;
    }

    HostRun Run(const std::string& strScenario)
    {
        HostRun run;
        const std::string strErr = m_env.Root() + "/host-stderr.txt";
        {
            CChildProcess child(KV_LIFECYCLE_HOST_PATH, {strScenario}, strErr);
            std::string strRest;
            while (child.ReadTaggedLine("host: ", strRest))
                run.astrLines.push_back(strRest);
            run.nStatus = child.Wait();
        }
        std::ifstream in(strErr);
        run.strStderr.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        return run;
    }

    std::vector<std::string> ErrLines() const
    {
        std::vector<std::string> astr;
        for (const std::string& s : m_env.LogLines())
            if (s.find("ERR") != std::string::npos)
                astr.push_back(s);
        return astr;
    }

    kv::twainhost::CTwainTestEnvironment m_env;
    std::unique_ptr<kv::test::CSimulatedScanner> m_pScanner;
};

// The host ends the process while the source is enabled: with its window shown, or unattended
// right after MSG_XFERREADY. The process ends with status 0 and prints nothing.
TEST_F(LifecycleTest, TheHostMayExitWhileTheSourceIsEnabled)
{
    for (const char* pszScenario : {"exit-window", "exit-unattended"}) {
        SCOPED_TRACE(pszScenario);
        Prepare();
        const HostRun run = Run(pszScenario);
        EXPECT_TRUE(run.Has("enable 0"));
        if (std::string(pszScenario) == "exit-unattended") {
            EXPECT_TRUE(run.Has("ready"));
        }
        EXPECT_EQ(run.nStatus, 0);
        EXPECT_EQ(run.strStderr, "");
        m_pScanner.reset();
    }
}

// A session that showed or hid its window, ended as the protocol says, prints nothing either
// (no warnings of Qt about timers stopped from another thread at the process' exit).
TEST_F(LifecycleTest, NormalEndsPrintNothing)
{
    for (const char* pszScenario : {"end-window", "end-unattended"}) {
        SCOPED_TRACE(pszScenario);
        Prepare();
        const HostRun run = Run(pszScenario);
        EXPECT_TRUE(run.Has("enable 0"));
        EXPECT_TRUE(run.Has("disable 0"));
        EXPECT_TRUE(run.Has("close 0"));
        EXPECT_EQ(run.nStatus, 0);
        EXPECT_EQ(run.strStderr, "");
        m_pScanner.reset();
    }
}

// Without a display nobody can answer a dialog: first use, a wrong saved password, a scanner
// that does not answer and one whose greeting never comes all return from MSG_ENABLEDS within
// the time-out, the source asks to be closed, and the dialog that was not shown is an ERR line.
TEST_F(LifecycleTest, HeadlessEnablingNeverWaitsForAUser)
{
    struct Case {
        const char* pszName;
        Login eLogin;
        std::vector<std::string> astrFaults;
    };
    const Case aCases[] = {
        {"first use", Login::None, {}},
        {"wrong password", Login::WrongPassword, {}},
        {"unreachable", Login::Unreachable, {}},
        {"mute server", Login::Saved, {"--mute-before-greeting"}},
    };
    unsetenv("QT_QPA_PLATFORM");
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        Prepare(c.eLogin, c.astrFaults);
        const HostRun run = Run("enable");
        const std::optional<std::string> enable = run.After("enable ");
        ASSERT_TRUE(enable.has_value());
        std::istringstream fields(*enable);
        int nResult = -1, nCondition = -1;
        long nMillis = -1;
        fields >> nResult >> nCondition >> nMillis;
        EXPECT_EQ(nResult, TWRC_SUCCESS);
        EXPECT_LT(nMillis, 15000);
        // MSG_CLOSEDSREQ, delivered once MSG_ENABLEDS had returned.
        EXPECT_TRUE(run.Has("notify " + std::to_string(MSG_CLOSEDSREQ) + " 5"));
        EXPECT_EQ(run.nStatus, 0);
        EXPECT_EQ(run.strStderr, "");
        bool bDialogLogged = false;
        for (const std::string& s : ErrLines())
            if (s.find("CDialog::DoModal()") != std::string::npos)
                bDialogLogged = true;
        EXPECT_TRUE(bDialogLogged);
        m_pScanner.reset();
    }
}

// The application closes or disables the source while its window imports from a slow
// server (a user closing the application during a download): the running import is
// cancelled, the triplet waits for it to unwind and succeeds, nothing is used after it was
// destroyed, and no MSG_CLOSEDSREQ follows.
TEST_F(LifecycleTest, ClosingOrDisablingDuringAWindowedImportWaitsForItsEnd)
{
    for (const char* pszTriplet : {"closeds", "disableds"}) {
        SCOPED_TRACE(pszTriplet);
        Prepare(Login::Saved, {"--slow-data=20000"});
        fs::remove(m_pScanner->Mailbox("001") / "page.tif");
        m_pScanner->PutPatternDocument("001", "big.tif", 400000);
        const HostRun run = Run(std::string("import-") + pszTriplet);
        EXPECT_TRUE(run.Has("enable 0"));
        const std::optional<std::string> answer = run.After(std::string(pszTriplet) + " ");
        ASSERT_TRUE(answer.has_value());
        std::istringstream fields(*answer);
        int nResult = -1;
        long nMillis = -1;
        fields >> nResult >> nMillis;
        EXPECT_EQ(nResult, TWRC_SUCCESS);
        // Far less than the 20 s the download would take.
        EXPECT_LT(nMillis, 10000);
        if (std::string(pszTriplet) == "disableds") {
            EXPECT_TRUE(run.Has("close 0"));
        }
        for (const std::string& strLine : run.astrLines)
            EXPECT_EQ(strLine.find("notify"), std::string::npos) << strLine;
        EXPECT_EQ(run.nStatus, 0);
        EXPECT_EQ(run.strStderr, "");
        m_pScanner.reset();
    }
}

// A second MSG_OPENDS of the source that the application has open fails, and, as the manager
// forgets its handle then, the session ends with it: the source can be opened again at once.
TEST_F(LifecycleTest, ASecondOpenFailsWithoutLeavingASessionBehind)
{
    Prepare();
    const HostRun run = Run("reopen");
    EXPECT_TRUE(run.Has("open 0"));
    EXPECT_TRUE(run.Has("second 1 " + std::to_string(TWCC_SEQERROR)));
    EXPECT_TRUE(run.Has("again 0"));
    EXPECT_EQ(run.astrLines.back(), "close 0");
    EXPECT_EQ(run.nStatus, 0);
}

// Unattended: MSG_XFERREADY reaches the application after MSG_ENABLEDS returned, when the
// application already counts the source as enabled.
TEST_F(LifecycleTest, NotificationsArriveAfterTheTripletThatCausedThem)
{
    Prepare();
    const HostRun run = Run("enable-unattended");
    EXPECT_TRUE(run.Has("enable 0 0") || run.After("enable 0 0 ").has_value());
    EXPECT_TRUE(run.Has("notify " + std::to_string(MSG_XFERREADY) + " 5"));
    EXPECT_FALSE(run.Has("notify " + std::to_string(MSG_XFERREADY) + " 4"));
    EXPECT_EQ(run.nStatus, 0);
}

}  // namespace
