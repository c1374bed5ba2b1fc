/*
 * Gives each settings test a private folder tree, points the code under test at it through
 * environment variables, and reads back the files and the debug log. A global environment first
 * sets up one log for the whole program in a folder of its own, so the log outlives the per-test
 * trees. The log keeps growing across tests, which is why CErrLines remembers an offset and
 * returns only what came after it. The variables are process-wide and stay set when a tree is
 * removed.
 */
#include "SettingsFolders.h"

#include "log/DebugLog.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace kv::test {
namespace {

std::string TempBase()
{
    const char* pszTmp = std::getenv("TMPDIR");
    return pszTmp != nullptr && *pszTmp != '\0' ? pszTmp : "/tmp";
}

// The debug log of the whole test program: ERR lines only, into a folder of its own,
// configured once before the first test.
class CLogEnvironment : public ::testing::Environment {
public:
    // The ini file and KV_SYSTEM_DIR must be in place before DebugLogStartUp(). Later fixtures
    // repoint the variable to their own folders.
    void SetUp() override
    {
        std::string strTemplate = TempBase() + "/kvsetlog.XXXXXX";
        ASSERT_NE(::mkdtemp(strTemplate.data()), nullptr);
        s_strLogDir = strTemplate;
        const std::string strSystem = s_strLogDir + "/system";
        std::filesystem::create_directories(strSystem);
        WriteFileText(strSystem + "/" + DEBUGLOG_INI, "[DebugLog]\nMode=1\nPath=" + s_strLogDir + "\n");
        ::setenv("KV_SYSTEM_DIR", strSystem.c_str(), 1);
        DebugLogStartUp();
    }
    void TearDown() override
    {
        std::error_code ec;
        std::filesystem::remove_all(s_strLogDir, ec);
    }

    static std::string s_strLogDir;
};
std::string CLogEnvironment::s_strLogDir;

// Registered during static initialisation, so before main() runs the tests; googletest owns and
// deletes the object.
[[maybe_unused]] auto* const g_pLogEnvironment = ::testing::AddGlobalTestEnvironment(new CLogEnvironment);

std::string LogText()
{
    return ReadFileText(CLogEnvironment::s_strLogDir + "/" + DEBUGLOG_FILE);
}

}  // namespace

CSettingsFolders::CSettingsFolders()
{
    std::string strTemplate = TempBase() + "/kvset.XXXXXX";
    if (::mkdtemp(strTemplate.data()) == nullptr)
        throw std::runtime_error("mkdtemp failed");
    m_strRoot = strTemplate;
    std::filesystem::create_directories(SystemDir());
    ::setenv("KV_SYSTEM_DIR", SystemDir().c_str(), 1);
    ::setenv("KV_USER_DIR", UserDir().c_str(), 1);
    ::setenv("TMP", (m_strRoot + "/tmp").c_str(), 1);
    // The user's real keyring is never touched by a test; the keyring test turns it back on
    // inside a D-Bus session of its own.
    ::setenv("KV_SECRET_SERVICE", "off", 1);
}

CSettingsFolders::~CSettingsFolders()
{
    std::error_code ec;
    std::filesystem::remove_all(m_strRoot, ec);
}

CErrLines::CErrLines() : m_nOffset(LogText().size()) { }

std::vector<std::string> CErrLines::Take()
{
    const std::string strText = LogText();
    std::vector<std::string> lines;
    // The bound keeps substr() from throwing if the log is now shorter than the offset.
    std::istringstream in(strText.substr(std::min(m_nOffset, strText.size())));
    m_nOffset = strText.size();
    for (std::string strLine; std::getline(in, strLine);) {
        if (!strLine.empty() && strLine.back() == '\r')
            strLine.pop_back();
        // "yy/mm/dd hh:mm:ss.mmm ERR tid  message"
        const std::size_t nLevel = strLine.find(" ERR ");
        if (nLevel == std::string::npos)
            continue;
        // Skips the five characters of " ERR " and then looks for the double space behind the
        // thread number: "ERR 1234  failed" yields "failed".
        const std::size_t nMessage = strLine.find("  ", nLevel + 5);
        if (nMessage != std::string::npos)
            lines.push_back(strLine.substr(nMessage + 2));
    }
    return lines;
}

std::string ReadFileText(const std::string& strPath)
{
    std::ifstream in(strPath, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void WriteFileText(const std::string& strPath, const std::string& strText)
{
    std::ofstream out(strPath, std::ios::binary | std::ios::trunc);
    out << strText;
}

int FileMode(const std::string& strPath)
{
    struct stat st { };
    if (::stat(strPath.c_str(), &st) != 0)
        return -1;
    // Masks off the file type, so a regular file of mode 0100600 gives 0600.
    return static_cast<int>(st.st_mode & 07777);
}

}  // namespace kv::test
