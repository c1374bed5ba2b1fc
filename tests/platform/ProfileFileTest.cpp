/*
 * Pins down how the profile functions read and write ini files in the system folder that the
 * fixture provides. Reading tests lay down a file with WriteFile() and query it through Read() or
 * the functions themselves; writing tests often compare the whole file afterwards, so layout, line
 * ends and untouched text count too. Others make the folder unusable or let four helper processes
 * write at once.
 */
#include "platform/ProfileFile.h"

#include "ChildProcess.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

namespace {

using kv::test::ReadFile;
using kv::test::WriteFile;

constexpr const char* kIni = "KV7020K_Scan.ini";

class ProfileFileTest : public ::testing::Test {
protected:
    std::filesystem::path IniPath() const { return m_folders.System() / kIni; }
    // The default dflt differs from the stored values, which tells a missing key from an empty
    // one. Values beyond 255 characters would come back cut.
    std::string Read(const char* pszSection, const char* pszKey, const char* pszDefault = "dflt")
    {
        char szValue[256];
        GetPrivateProfileString(pszSection, pszKey, pszDefault, szValue, sizeof szValue, kIni);
        return szValue;
    }
    kv::test::CTestFolders m_folders;
};

TEST_F(ProfileFileTest, BareNamesLiveInTheSystemFolderAndPathsStayAsGiven)
{
    EXPECT_EQ(kv::platform::ProfileFilePath(kIni), IniPath().string());
    EXPECT_EQ(kv::platform::ProfileFilePath("/etc/x.ini"), "/etc/x.ini");
    EXPECT_EQ(kv::platform::ProfileFilePath("sub\\x.ini"), "sub/x.ini");
    EXPECT_EQ(kv::platform::ProfileFilePath(nullptr), "");
}

TEST_F(ProfileFileTest, ValuesReadAsTheProfileApiReadsThem)
{
    WriteFile(IniPath(),
              "; comment\n"
              "[ScannerList]\n"
              "Count=2\n"
              "  Spaced  =  value with blanks  \n"
              "Quoted=\" lead and trail \"\n"
              "Single='x'\n"
              "Half=\"open\n"
              "Mixed=\"a'\n"
              "Empty=\n"
              "Equals=a=b\n"
              "NoEquals\n"
              "Count=3\n"
              "[scanner1]\n"
              "Name=First\n"
              "[ScannerList]\n"
              "Late=ignored\n");
    struct Case {
        const char* pszSection;
        const char* pszKey;
        const char* pszExpected;
    };
    // Blanks around keys and values go first, then one pair of matching quotes; a lone or mixed
    // quote stays. The first = ends the key, so Equals reads a=b. Empty= is a value and gives an
    // empty text, while NoEquals, with no = at all, counts as missing.
    constexpr Case kCases[] = {
        {"ScannerList", "Count", "2"},  // the first occurrence wins
        {"SCANNERLIST", "count", "2"},  // names match whatever their case
        {"ScannerList", "Spaced", "value with blanks"},
        {"ScannerList", "Quoted", " lead and trail "},
        {"ScannerList", "Single", "x"},
        {"ScannerList", "Half", "\"open"},
        {"ScannerList", "Mixed", "\"a'"},
        {"ScannerList", "Empty", ""},
        {"ScannerList", "Equals", "a=b"},
        {"ScannerList", "NoEquals", "dflt"},
        {"ScannerList", "Late", "dflt"},  // a repeated section is not read
        {"Scanner1", "Name", "First"},
        {"Scanner2", "Name", "dflt"},
        {"ScannerList", "Missing", "dflt"},
    };
    for (const Case& c : kCases)
        EXPECT_EQ(Read(c.pszSection, c.pszKey), c.pszExpected) << c.pszSection << "/" << c.pszKey;
}

TEST_F(ProfileFileTest, DefaultsLoseTrailingBlanksAndMissingFilesGiveDefaults)
{
    EXPECT_EQ(Read("S", "K", "def  "), "def");
    EXPECT_EQ(Read("S", "K", nullptr), "");
    EXPECT_EQ(GetPrivateProfileInt("DebugLog", "Size", 0x200000, kIni), 0x200000u);
}

TEST_F(ProfileFileTest, LongValuesAreCutToTheBuffer)
{
    WriteFile(IniPath(), "[S]\nK=0123456789\n");
    char szValue[5] = "";
    // Five bytes hold four characters and the terminator; the result counts the characters stored,
    // not the ten in the file.
    EXPECT_EQ(GetPrivateProfileString("S", "K", "", szValue, sizeof szValue, kIni), 4u);
    EXPECT_STREQ(szValue, "0123");
    EXPECT_EQ(GetPrivateProfileString("S", "K", "", szValue, 0, kIni), 0u);
}

TEST_F(ProfileFileTest, IntegersReadLikeTheProfileApi)
{
    WriteFile(IniPath(),
              "[DebugLog]\nMode=7\nSize=0x1000\nNeg=-5\nJunk=abc\nLead=12abc\nEmpty=\n"
              "Blank=  42  \nQuoted=\"9\"\nBin=0b101\n");
    struct Case {
        const char* pszKey;
        UINT uExpected;
    };
    // The default 99 is for a missing key or an empty value. Text without leading digits gives 0
    // and 12abc stops at 12; 0x and 0b prefixes are understood, so 0b101 is 5, and -5 wraps to
    // 4294967291.
    constexpr Case kCases[] = {
        {"Mode", 7},     {"Size", 0x1000}, {"Neg", static_cast<UINT>(-5)},
        {"Junk", 0},     {"Lead", 12},     {"Empty", 99},
        {"Blank", 42},   {"Quoted", 9},    {"Bin", 5},
        {"Missing", 99},
    };
    for (const Case& c : kCases)
        EXPECT_EQ(GetPrivateProfileInt("DebugLog", c.pszKey, 99, kIni), c.uExpected) << c.pszKey;
}

TEST_F(ProfileFileTest, WritesCreateUpdateAndRemove)
{
    ASSERT_TRUE(WritePrivateProfileString("ScannerList", "Count", "1", kIni));
    ASSERT_TRUE(WritePrivateProfileString("Scanner0", "Name", "\" Front desk \"", kIni));
    ASSERT_TRUE(WritePrivateProfileString("ScannerList", "Current", "0", kIni));
    ASSERT_TRUE(WritePrivateProfileString("scannerlist", "COUNT", "2", kIni));
    // Current joined its section ahead of the blank line, although Scanner0 had been added in
    // between. The last write matched Count whatever its case, changed the value in place and kept
    // the first spelling.
    EXPECT_EQ(ReadFile(IniPath()), "[ScannerList]\nCount=2\nCurrent=0\n\n[Scanner0]\nName=\" Front desk \"\n");
    EXPECT_EQ(Read("Scanner0", "Name"), " Front desk ");  // blanks survive inside quotes

    ASSERT_TRUE(WritePrivateProfileString("ScannerList", "Current", nullptr, kIni));
    EXPECT_EQ(Read("ScannerList", "Current"), "dflt");
    // A null key removes the whole section, header included; the blank line before it belongs to
    // what is left.
    ASSERT_TRUE(WritePrivateProfileString("Scanner0", nullptr, nullptr, kIni));
    EXPECT_EQ(ReadFile(IniPath()), "[ScannerList]\nCount=2\n\n");
    // Removing what is not there succeeds and changes nothing.
    EXPECT_TRUE(WritePrivateProfileString("Scanner9", nullptr, nullptr, kIni));
    EXPECT_TRUE(WritePrivateProfileString("ScannerList", "Nothing", nullptr, kIni));
    EXPECT_EQ(ReadFile(IniPath()), "[ScannerList]\nCount=2\n\n");
}

TEST_F(ProfileFileTest, WritesKeepTheRestOfTheFileAndItsLineEnds)
{
    WriteFile(IniPath(), "; kept\r\n[A]\r\nx=1\r\n\r\n[B]\r\ny=2\r\n");
    ASSERT_TRUE(WritePrivateProfileString("A", "z", "3", kIni));
    EXPECT_EQ(ReadFile(IniPath()), "; kept\r\n[A]\r\nx=1\r\nz=3\r\n\r\n[B]\r\ny=2\r\n");
}

TEST_F(ProfileFileTest, WritesThatWouldChangeTheFilesStructureAreRefused)
{
    // Such texts would read back as something else: a line break starts a new line, ] ends the
    // header early, = splits the key, and a leading [ makes the key look like a header.
    EXPECT_FALSE(WritePrivateProfileString("S", "K", "a\nInjected=1", kIni));
    EXPECT_FALSE(WritePrivateProfileString("S", "K\r", "a", kIni));
    EXPECT_FALSE(WritePrivateProfileString("S]", "K", "a", kIni));
    EXPECT_FALSE(WritePrivateProfileString("S", "K=1", "a", kIni));
    EXPECT_FALSE(WritePrivateProfileString("S", "[T", "a", kIni));
    EXPECT_FALSE(WritePrivateProfileString(nullptr, "K", "a", kIni));
    EXPECT_FALSE(std::filesystem::exists(IniPath()));
}

TEST_F(ProfileFileTest, AnUnwritableFolderFailsTheWriteAndKeepsTheFile)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "root writes everywhere";
    WriteFile(IniPath(), "[S]\nK=old\n");
    // Mode 0500 on the folder leaves the file's own mode alone: reading still works, but nothing
    // can be created or renamed in the folder.
    std::filesystem::permissions(m_folders.System(),
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    EXPECT_FALSE(WritePrivateProfileString("S", "K", "new", kIni));
    EXPECT_EQ(Read("S", "K"), "old");
}

TEST_F(ProfileFileTest, ASystemFolderThatCannotExistFailsTheWrite)
{
    WriteFile(m_folders.Root() / "plain", "");
    ::setenv("KV_SYSTEM_DIR", (m_folders.Root() / "plain" / "system").c_str(), 1);
    EXPECT_FALSE(WritePrivateProfileString("S", "K", "v", kIni));
    EXPECT_EQ(Read("S", "K"), "dflt");
}

TEST_F(ProfileFileTest, ConcurrentWritersFromSeveralProcessesLoseNoValue)
{
    std::vector<std::unique_ptr<kv::test::CChildProcess>> writers;
    // Each process writes its 25 keys into the same section, 100 in all. A writer working from a
    // stale copy of the file would drop a neighbour's keys, so a missing key below points to a
    // lost update.
    for (const char* pszPrefix : {"a", "b", "c", "d"})
        writers.push_back(std::make_unique<kv::test::CChildProcess>(
            std::vector<std::string>{KV_PLATFORM_HELPER, "profile-writes", kIni, "Shared", pszPrefix, "25"}));
    for (auto& writer : writers)
        EXPECT_EQ(writer->Wait(), 0);
    for (const char* pszPrefix : {"a", "b", "c", "d"})
        for (int i = 0; i < 25; ++i) {
            const std::string strKey = pszPrefix + std::to_string(i);
            EXPECT_EQ(Read("Shared", strKey.c_str()), std::to_string(i)) << strKey;
        }
}

TEST_F(ProfileFileTest, SectionAndKeyListsEndWithTwoZeros)
{
    WriteFile(IniPath(), "[A]\nx=1\ny=2\n[B]\n");
    char szList[32];
    const DWORD nSections = GetPrivateProfileString(nullptr, nullptr, "", szList, sizeof szList, kIni);
    // The count takes in the zero after each name but not the closing one: A, zero, B, zero makes
    // 4, and nSections + 1 brings in the fifth byte. B has no keys and is listed all the same.
    EXPECT_EQ(std::string(szList, nSections + 1), std::string("A\0B\0\0", 5));
    const DWORD nKeys = GetPrivateProfileString("A", nullptr, "", szList, sizeof szList, kIni);
    EXPECT_EQ(std::string(szList, nKeys + 1), std::string("x\0y\0\0", 5));
    char szShort[4];
    // The list needs 5 bytes and gets 4. It is cut so that two zeros still end it, and the result
    // is the size less 2.
    EXPECT_EQ(GetPrivateProfileString("A", nullptr, "", szShort, sizeof szShort, kIni), 2u);
    EXPECT_EQ(std::string(szShort, 4), std::string("x\0y\0", 4).substr(0, 2) + std::string("\0\0", 2));
}

}  // namespace
