// What the client writes to the debug log: its steps, never the password.
#include "log/DebugLog.h"
#include "log/DebugLogState.h"

#include "ScannerClientTest.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace kv::test {
namespace {

// Sends the debug log to a file in a temporary folder, runs the client through good and bad
// logins, then reads the log back as one string and searches it. SetUp opens the log and enables
// its error, log and verbose output before the client does anything. TearDown turns the output off
// and leaves the file before it deletes the folder.
class FtpLog : public CScannerClientTest {
protected:
    void SetUp() override
    {
        // mkdtemp writes the chosen name over the X characters, so this must be a writable array
        // and not a pointer to a literal.
        char szTemplate[] = "/tmp/kv-ftplog-XXXXXX";
        ASSERT_NE(::mkdtemp(szTemplate), nullptr);
        m_folder = szTemplate;
        ::setenv("KV_RUNTIME_DIR", m_folder.c_str(), 1);
        m_strLog = (m_folder / "QalTwDS.log").string();
        DebugLogOpen(m_strLog.c_str());
        kv::log::DebugLogState().Configure(DEBUGLOG_ERR | DEBUGLOG_LOG | DEBUGLOG_VBS, 0x200000, 1);
    }
    void TearDown() override
    {
        kv::log::DebugLogState().Configure(0, 0x200000, 1);
        DebugLogOpen("");
        // With an error code passed in, a failed clean-up does not throw out of TearDown.
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }
    std::string LogText() const
    {
        std::ifstream in(m_strLog, std::ios::binary);
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    }

    std::filesystem::path m_folder;
    std::string m_strLog;
};

TEST_F(FtpLog, StepsAreLoggedWithoutThePassword)
{
    StartScanner();
    // An easily recognised value that must reappear in the logged options below.
    m_client.SetTimeout(7000);
    m_client.SetServer("localhost");
    EXPECT_TRUE(m_client.Connect(nullptr, 0));
    m_client.SetServer("127.0.0.1");
    m_client.SetPassword("wrong-secret-xyz");
    EXPECT_FALSE(m_client.Connect(nullptr, 0));
    // The zero-padded address takes the rewriting path, while localhost above is used as it
    // stands; each has its own log line.
    m_client.SetServer("127.000.000.001");
    m_client.SetPassword(kPassword);
    EXPECT_TRUE(m_client.Remove("missing.tif") == FALSE);

    const std::string strLog = LogText();
    // Only the presence of each line is checked, not its order or how often it occurs.
    for (const char* pszLine :
         {"[FTP] ConnectStart().", "[FTP] QueryOption(dwOption=2) dwValue=7000.",
          "[FTP] QueryOption(dwOption=11) dwValue=7000.", "[FTP] QueryOption(dwOption=13) dwValue=0.",
          "Server Name is just m_strServer.", "Server Name is made by sprintf() (m_strServer=127.000.000.001).",
          "[FTP] GetFtpConnection(127.0.0.1, 001, ", "[FTP] GetFtpConnection() success.",
          "[FTP] GetFtpConnection() fail.", "m_pEx = new CInternetException(12014).",
          "[FTP] ReportFtpError() m_dwError=12014.", "[FTP] ConnectStart() success.", "[FTP] ConnectEnd().",
          "[FTP] Remove(missing.tif) return=0."})
        EXPECT_NE(strLog.find(pszLine), std::string::npos) << pszLine;
    // Both the accepted and the refused password were used above, so both are searched for.
    EXPECT_EQ(strLog.find(kPassword), std::string::npos);
    EXPECT_EQ(strLog.find("wrong-secret-xyz"), std::string::npos);
    for (const auto& text : MessageTexts())
        EXPECT_EQ(text.find("wrong-secret-xyz"), std::string::npos);
}

}  // namespace
}  // namespace kv::test
