// Two processes saving different settings at the same time: every file stays well-formed and
// every value is one that a writer wrote.
#include "settings/Settings.h"

#include "SettingsFolders.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sstream>

namespace {

constexpr int kSavesPerProcess = 25;

struct Values {
    std::string strServer;
    std::string strPassword;
    std::int16_t nBoxNo;
    int nTimeout;
    std::string strTemp;
    std::array<int, 2> wndPos;
    std::vector<std::string> names;
};

const Values kWriters[2] = {
    {"alpha.local", "pwAlpha", 1, 1111, "/a", {10, 11}, {"A0", "A1", "A2"}},
    {"beta.local", "pwBeta", 2, 2222, "/b", {20, 21}, {"B0", "B1"}},
};

CSettings MakeSettings()
{
    return CSettings(CAppProfile("Verdane", "Korvel 7020K"),
                     CSettingsStore("SOFTWARE\\Verdane\\Korvel 7020K\\", "KV7020K_Scan.ini"));
}

void SaveRepeatedly(const Values& v)
{
    for (int i = 0; i < kSavesPerProcess; ++i) {
        CSettings s = MakeSettings();
        s.m_strServer = v.strServer;
        s.m_strUser = v.strServer;
        s.m_bSavePasswd = TRUE;
        s.m_strPassword = v.strPassword;
        s.m_nBoxNo = v.nBoxNo;
        s.m_nTimeout = v.nTimeout;
        s.m_strTempDir = v.strTemp;
        s.m_nWndPos = v.wndPos;
        for (const std::string& strName : v.names)
            s.AddScanner(strName + ".host", strName);
        s.SaveSettings();
    }
}

// A profile file is well-formed when every line is blank, a section header or a key with a
// value, and no section or key appears twice.
void ExpectWellFormedProfile(const std::string& strText)
{
    std::istringstream in(strText);
    std::set<std::string> sections;
    std::set<std::string> keys;
    const std::regex header(R"(\[([^\]]+)\])");
    const std::regex entry(R"(([^=\[]+)=.*)");
    for (std::string strLine; std::getline(in, strLine);) {
        if (!strLine.empty() && strLine.back() == '\r')
            strLine.pop_back();
        std::smatch match;
        if (strLine.empty())
            continue;
        if (std::regex_match(strLine, match, header)) {
            EXPECT_TRUE(sections.insert(match[1]).second) << "section twice: " << strLine;
            keys.clear();
        } else if (std::regex_match(strLine, match, entry)) {
            EXPECT_FALSE(sections.empty()) << "key outside a section: " << strLine;
            EXPECT_TRUE(keys.insert(match[1]).second) << "key twice: " << strLine;
        } else {
            ADD_FAILURE() << "torn line: " << strLine;
        }
    }
}

template <typename T>
bool OneOf(const T& value, const T& a, const T& b)
{
    return value == a || value == b;
}

// True when every loaded value is the default or one that a writer writes.
bool LoadedValuesAreWritten(const CSettings& s)
{
    const Values& a = kWriters[0];
    const Values& b = kWriters[1];
    bool bOk = (s.m_strServer.empty() || OneOf(s.m_strServer, a.strServer, b.strServer)) &&
        (s.m_strPassword.empty() || OneOf(s.m_strPassword, a.strPassword, b.strPassword)) &&
        (s.m_nBoxNo == 0 || OneOf(s.m_nBoxNo, a.nBoxNo, b.nBoxNo)) &&
        (s.m_nTimeout == CSettings::kDefaultTimeout || OneOf(s.m_nTimeout, a.nTimeout, b.nTimeout)) &&
        s.GetScannerCount() <= 3;
    for (int i = 0; bOk && i < s.GetScannerCount(); ++i) {
        const CScannerRecord& record = s.Scanners()[static_cast<std::size_t>(i)];
        // Files are consistent per value, not per section: a count written by one writer may meet
        // sections the other has not written yet, and a section being rewritten may show its
        // name before its server.
        bOk = (record.m_strName.empty() || OneOf(record.m_strName, "A" + std::to_string(i), "B" + std::to_string(i))) &&
            (record.m_strServer.empty() ||
             OneOf(record.m_strServer, "A" + std::to_string(i) + ".host", "B" + std::to_string(i) + ".host"));
    }
    return bOk;
}

}  // namespace

TEST(ConcurrentSave, TwoProcessesSavingAtOnceLeaveWellFormedFiles)
{
    kv::test::CSettingsFolders folders;
    int fdsStart[2];
    ASSERT_EQ(::pipe(fdsStart), 0);
    std::vector<pid_t> children;
    for (const Values& v : kWriters) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::close(fdsStart[1]);
            char ch = 0;
            (void)!::read(fdsStart[0], &ch, 1);
            SaveRepeatedly(v);
            ::_exit(0);
        }
        children.push_back(pid);
    }
    // A reader loading all the while never meets a torn file or a value nobody wrote.
    const pid_t pidReader = ::fork();
    ASSERT_GE(pidReader, 0);
    if (pidReader == 0) {
        ::close(fdsStart[1]);
        char ch = 0;
        (void)!::read(fdsStart[0], &ch, 1);
        for (int i = 0; i < 2 * kSavesPerProcess; ++i) {
            CSettings s = MakeSettings();
            s.LoadSettings();
            if (!LoadedValuesAreWritten(s))
                ::_exit(1);
        }
        ::_exit(0);
    }
    children.push_back(pidReader);
    ::close(fdsStart[0]);
    ::close(fdsStart[1]);  // both start together
    for (const pid_t pid : children) {
        int nStatus = 0;
        ASSERT_EQ(::waitpid(pid, &nStatus, 0), pid);
        ASSERT_TRUE(WIFEXITED(nStatus) && WEXITSTATUS(nStatus) == 0);
    }

    // No temporary file is left behind (only the files, their lock files and the key), and
    // every file is well-formed.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folders.Root())) {
        if (!entry.is_regular_file())
            continue;
        const std::string strName = entry.path().filename();
        const std::string strText = kv::test::ReadFileText(entry.path());
        if (entry.path().extension() == ".ini") {
            ExpectWellFormedProfile(strText);
        } else if (entry.path().extension() == ".reg") {
            EXPECT_EQ(strText.rfind("REGEDIT4", 0), 0u) << strName;
        } else if (entry.path().extension() != ".lock") {
            EXPECT_EQ(strName, "SerialNo.key");
        }
    }

    CSettings s = MakeSettings();
    s.LoadSettings();
    const Values& a = kWriters[0];
    const Values& b = kWriters[1];
    EXPECT_TRUE(OneOf(s.m_strServer, a.strServer, b.strServer)) << s.m_strServer;
    EXPECT_TRUE(OneOf(s.m_strUser, a.strServer, b.strServer)) << s.m_strUser;
    EXPECT_TRUE(OneOf(s.m_strPassword, a.strPassword, b.strPassword)) << s.m_strPassword;
    EXPECT_TRUE(OneOf(s.m_nBoxNo, a.nBoxNo, b.nBoxNo));
    EXPECT_TRUE(OneOf(s.m_nTimeout, a.nTimeout, b.nTimeout));
    EXPECT_TRUE(OneOf(s.m_strTempDir, a.strTemp, b.strTemp));
    EXPECT_TRUE(OneOf(s.m_nWndPos, a.wndPos, b.wndPos));
    EXPECT_TRUE(s.GetScannerCount() == 2 || s.GetScannerCount() == 3) << s.GetScannerCount();
    for (int i = 0; i < s.GetScannerCount(); ++i) {
        const CScannerRecord& record = s.Scanners()[static_cast<std::size_t>(i)];
        const std::string strA = "A" + std::to_string(i);
        const std::string strB = "B" + std::to_string(i);
        EXPECT_TRUE(OneOf(record.m_strName, strA, strB)) << record.m_strName;
        EXPECT_EQ(record.m_strServer, record.m_strName + ".host");
    }
}
