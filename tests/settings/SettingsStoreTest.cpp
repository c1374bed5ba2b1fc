// The profile file and the machine-wide registry root under the settings, and the per-user
// profile functions, against real files in fresh folders.
#include "platform/ProfileFile.h"
#include "platform/Registry.h"
#include "settings/AppProfile.h"
#include "settings/SettingsStore.h"

#include "SettingsFolders.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <regex>

using kv::test::CErrLines;
using Lines = std::vector<std::string>;

namespace {

constexpr const char* kRoot = "SOFTWARE\\Verdane\\Korvel 7020K\\";
constexpr const char* kProfileFile = "KV7020K_Scan.ini";

class SettingsStoreTest : public ::testing::Test {
protected:
    std::string ProfilePath() const { return m_folders.SystemDir() + "/" + kProfileFile; }

    // First member, so KV_SYSTEM_DIR already points to the fresh tree when the store and the log
    // reader are built.
    kv::test::CSettingsFolders m_folders;
    CSettingsStore m_store{kRoot, kProfileFile};
    CErrLines m_log;
};

}  // namespace

TEST_F(SettingsStoreTest, NothingStoredGivesTheDefaultsSilently)
{
    // The flag picks the store: TRUE the profile file, FALSE the machine-wide registry. Most tests
    // run the same steps through both.
    for (const BOOL bProfile : {TRUE, FALSE}) {
        EXPECT_EQ(m_store.GetRegKeyValueInt("Config", "Timeout", 20000, bProfile), 20000);
        // A negative default has to come back unchanged too.
        EXPECT_EQ(m_store.GetRegKeyValueInt("Config", "Timeout", -7, bProfile), -7);
        EXPECT_EQ(m_store.GetRegKeyValueString("Config", "UserFormat", "%03d", 256, bProfile), "%03d");
        EXPECT_EQ(m_store.GetRegKeyValueString("Scanner0", "Name", "", 65, bProfile), "");
    }
    EXPECT_EQ(m_log.Take(), Lines{});
    // Reading alone must not create the profile file.
    EXPECT_FALSE(std::filesystem::exists(ProfilePath()));
}

TEST_F(SettingsStoreTest, ValuesRoundTripInBothStores)
{
    for (const BOOL bProfile : {TRUE, FALSE}) {
        SCOPED_TRACE(bProfile ? "profile file" : "machine registry");
        EXPECT_TRUE(m_store.SetRegKeyValueInt("Sec", "Int", -123456, bProfile));
        EXPECT_TRUE(m_store.SetRegKeyValueInt("Sec", "Zero", 0, bProfile));
        // Outer spaces, quotation marks and empty text are the values a profile file loses most
        // easily, since its readers usually trim spaces and strip one pair of quotes.
        EXPECT_TRUE(m_store.SetRegKeyValueString("Sec", "Text", "  leading and trailing  ", bProfile));
        EXPECT_TRUE(m_store.SetRegKeyValueString("Sec", "Quoted", "\"quoted\"", bProfile));
        EXPECT_TRUE(m_store.SetRegKeyValueString("Sec", "Empty", "", bProfile));
        // Each default differs from the stored value, so a read that failed and fell back would
        // show: 0 is read with default 1, the empty text with "x".
        EXPECT_EQ(m_store.GetRegKeyValueInt("Sec", "Int", 1, bProfile), -123456);
        EXPECT_EQ(m_store.GetRegKeyValueInt("Sec", "Zero", 1, bProfile), 0);
        EXPECT_EQ(m_store.GetRegKeyValueString("Sec", "Text", "x", 256, bProfile), "  leading and trailing  ");
        EXPECT_EQ(m_store.GetRegKeyValueString("Sec", "Quoted", "x", 256, bProfile), "\"quoted\"");
        EXPECT_EQ(m_store.GetRegKeyValueString("Sec", "Empty", "x", 256, bProfile), "");
    }
    EXPECT_EQ(m_log.Take(), Lines{});
}

TEST_F(SettingsStoreTest, ProfileTextsAreWrittenInQuotesAndIntegersAsDecimal)
{
    ASSERT_TRUE(m_store.SetRegKeyValueString("Scanner0", "Name", " Front desk", TRUE));
    ASSERT_TRUE(m_store.SetRegKeyValueInt("ScannerList", "Count", -2, TRUE));
    const std::string strText = kv::test::ReadFileText(ProfilePath());
    // Checks the raw file, because a round trip alone would not reveal how the text is stored.
    EXPECT_NE(strText.find("Name=\" Front desk\""), std::string::npos) << strText;
    EXPECT_NE(strText.find("Count=-2"), std::string::npos) << strText;
    // A hand-written value without quotes reads as it stands.
    ASSERT_TRUE(WritePrivateProfileString("Scanner1", "Server", "10.0.0.1", ProfilePath().c_str()));
    // Written past the store, directly with the platform function, so no quotes are added around
    // the address.
    EXPECT_EQ(m_store.GetRegKeyValueString("Scanner1", "Server", "", 65, TRUE), "10.0.0.1");
}

TEST_F(SettingsStoreTest, RegistryTypeOrSizeMismatchLeavesTheDefaultSilently)
{
    // Each name gets the type its reader does not expect: text under the integer, a number under
    // the text. The text "30000" must not be converted, so the read gives 20000.
    ASSERT_TRUE(m_store.SetRegKeyValueString("Config", "Timeout", "30000", FALSE));
    ASSERT_TRUE(m_store.SetRegKeyValueInt("Config", "UserFormat", 5, FALSE));
    EXPECT_EQ(m_store.GetRegKeyValueInt("Config", "Timeout", 20000, FALSE), 20000);
    EXPECT_EQ(m_store.GetRegKeyValueString("Config", "UserFormat", "%03d", 256, FALSE), "%03d");
    EXPECT_EQ(m_log.Take(), Lines{});
}

TEST_F(SettingsStoreTest, TextLongerThanTheBuffer)
{
    // The size 65 counts the terminator, so 64 characters just fit and 65 are one too many.
    const std::string strFits(64, 'f');
    const std::string strLong(65, 'l');
    for (const BOOL bProfile : {TRUE, FALSE}) {
        ASSERT_TRUE(m_store.SetRegKeyValueString("S", "Fits", strFits, bProfile));
        ASSERT_TRUE(m_store.SetRegKeyValueString("S", "Long", strLong, bProfile));
        EXPECT_EQ(m_store.GetRegKeyValueString("S", "Fits", "dflt", 65, bProfile), strFits);
    }
    // The registry leaves the default; the profile file cuts the text to the buffer.
    EXPECT_EQ(m_store.GetRegKeyValueString("S", "Long", "dflt", 65, FALSE), "dflt");
    // Same stored text and same size as above, different outcome: the first 64 characters come
    // back, not "dflt".
    EXPECT_EQ(m_store.GetRegKeyValueString("S", "Long", "dflt", 65, TRUE), std::string(64, 'l'));
    EXPECT_EQ(m_log.Take(), Lines{});
}

TEST_F(SettingsStoreTest, MissingValueOfAnExistingRegistryKeyIsLogged)
{
    // Makes the key Config exist. Without it the reads below would end at the missing key, which
    // is silent, as the test with nothing stored shows.
    ASSERT_TRUE(m_store.SetRegKeyValueInt("Config", "Timeout", 1000, FALSE));
    EXPECT_EQ(m_store.GetRegKeyValueInt("Config", "MaxBoxNo", 300, FALSE), 300);
    EXPECT_EQ(m_store.GetRegKeyValueString("Config", "UserFormat", "%03d", 256, FALSE), "%03d");
    // Take() also moves the offset on, so the check after the optional reads sees only their
    // lines.
    EXPECT_EQ(m_log.Take(),
              (Lines{"GetRegKeyValueInt() RegQueryValueEx(szEntry=MaxBoxNo) error, return 2.",
                     "GetRegKeyValueString() RegQueryValueEx() error, return 2."}));
    // The optional read stays silent about a missing value.
    EXPECT_EQ(m_store.GetOptionalRegKeyValueInt("Config", "Port", 21), 21);
    ASSERT_TRUE(m_store.SetRegKeyValueInt("Config", "Port", 2121, FALSE));
    // Once stored, the optional read returns the value and not the default.
    EXPECT_EQ(m_store.GetOptionalRegKeyValueInt("Config", "Port", 21), 2121);
    EXPECT_EQ(m_log.Take(), Lines{});
}

// Another user who can read the machine-wide folder holds the lock of its hive (or of the
// profile file) for good: writes give up after a bounded wait with their ERR line, reads go on.
TEST_F(SettingsStoreTest, AHeldLockFailsTheWriteAfterABoundedWait)
{
    // These writes also create the two lock files, which the open() below needs since it does not
    // pass O_CREAT, and they leave known values to read back.
    ASSERT_TRUE(m_store.SetRegKeyValueInt("Config", "Timeout", 1000, FALSE));
    ASSERT_TRUE(m_store.SetRegKeyValueInt("ScannerList", "Count", 1, TRUE));
    std::vector<int> held;
    for (const std::string& strLock : {m_folders.SystemDir() + "/machine.reg.lock", ProfilePath() + ".lock"}) {
        // Read access is enough to take an exclusive flock(), which is why a user who can only
        // read the folder could hold it.
        const int fd = ::open(strLock.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0) << strLock;
        // Such a lock belongs to the open file and not to the process, so it blocks the store
        // although both are in the same process.
        ASSERT_EQ(::flock(fd, LOCK_EX), 0);
        held.push_back(fd);
    }
    EXPECT_FALSE(m_store.SetRegKeyValueInt("Config", "Timeout", 2000, FALSE));
    EXPECT_FALSE(m_store.SetRegKeyValueInt("ScannerList", "Count", 2, TRUE));
    const Lines lines = m_log.Take();
    // Two writes failed but one line is expected: the registry write logs, the failed profile
    // write shows only in its return value.
    ASSERT_EQ(lines.size(), 1u);
    // The pattern leaves open which registry call met the lock, but fixes the returned code.
    EXPECT_TRUE(std::regex_match(lines[0], std::regex(R"(SetRegKeyValueInt\(\) Reg\w+\(\) error, return 33\.)")))
        << lines[0];
    // Reads succeed while both locks are held and still see the values from before the failed
    // writes.
    EXPECT_EQ(m_store.GetRegKeyValueInt("Config", "Timeout", 0, FALSE), 1000);
    EXPECT_EQ(m_store.GetRegKeyValueInt("ScannerList", "Count", 0, TRUE), 1);
    for (const int fd : held)
        ::close(fd);
    // Closing the descriptors released the locks, so the same write that failed above now goes
    // through.
    EXPECT_TRUE(m_store.SetRegKeyValueInt("Config", "Timeout", 2000, FALSE));
}

TEST_F(SettingsStoreTest, DeletingSections)
{
    // Missing: the registry logs and fails, the profile file succeeds silently.
    EXPECT_FALSE(m_store.DeleteRegSectionValueString("Scanner7", FALSE));
    EXPECT_EQ(m_log.Take(), Lines{"DeleteRegSectionValueString() RegDeleteKey() error, return 2."});
    EXPECT_TRUE(m_store.DeleteRegSectionValueString("Scanner7", TRUE));
    EXPECT_EQ(m_log.Take(), Lines{});

    for (const BOOL bProfile : {TRUE, FALSE}) {
        ASSERT_TRUE(m_store.SetRegKeyValueString("Scanner0", "Name", "a", bProfile));
        ASSERT_TRUE(m_store.SetRegKeyValueString("Scanner1", "Name", "b", bProfile));
        // Scanner1 has to survive, which shows that the delete is confined to the one named
        // section.
        EXPECT_TRUE(m_store.DeleteRegSectionValueString("Scanner0", bProfile));
        EXPECT_EQ(m_store.GetRegKeyValueString("Scanner0", "Name", "gone", 65, bProfile), "gone");
        EXPECT_EQ(m_store.GetRegKeyValueString("Scanner1", "Name", "gone", 65, bProfile), "b");
    }
    EXPECT_EQ(m_log.Take(), Lines{});
    // Beyond the missing value, the section header itself must be gone from the file.
    EXPECT_EQ(kv::test::ReadFileText(ProfilePath()).find("Scanner0"), std::string::npos);
}

TEST_F(SettingsStoreTest, LineBreaksAndNulCannotChangeTheProfileFile)
{
    ASSERT_TRUE(m_store.SetRegKeyValueString("Scanner0", "Server", "scanner.local", TRUE));
    // The whole text is kept, so the comparison after the loop notices even a change that no read
    // would show.
    const std::string strBefore = kv::test::ReadFileText(ProfilePath());
    // Written raw, the first value would end its line and add a ScannerList section with Count=99,
    // and the next two would also start a new line. The last needs its explicit length, or the
    // string would end before the zero.
    const std::string values[] = {"x\r\n[ScannerList]\r\nCount=99", "x\n[Evil]", "x\rCount=5", std::string("x\0y", 3)};
    for (const std::string& strValue : values) {
        EXPECT_FALSE(m_store.SetRegKeyValueString("Scanner0", "Server", strValue, TRUE));
        // Taken once per value, so each refusal must log exactly one line.
        EXPECT_EQ(m_log.Take(),
                  Lines{"SetRegKeyValueString() refused (szEntry=Server): the text holds a line break or NUL."});
    }
    EXPECT_EQ(kv::test::ReadFileText(ProfilePath()), strBefore);
    EXPECT_EQ(m_store.GetRegKeyValueString("Scanner0", "Server", "", 65, TRUE), "scanner.local");
    // The registry keeps texts with line breaks as they are, but refuses a NUL.
    EXPECT_TRUE(m_store.SetRegKeyValueString("Config", "Note", "a\nb", FALSE));
    // A line break is refused only for the profile file, where it would end the entry.
    EXPECT_EQ(m_store.GetRegKeyValueString("Config", "Note", "", 256, FALSE), "a\nb");
    // The registry's refusal logs the same wording, although only the NUL is at fault here.
    EXPECT_FALSE(m_store.SetRegKeyValueString("Config", "Note", std::string("a\0b", 3), FALSE));
    EXPECT_EQ(m_log.Take(),
              Lines{"SetRegKeyValueString() refused (szEntry=Note): the text holds a line break or NUL."});
}

TEST_F(SettingsStoreTest, FailedRegistryWritesAreLoggedAndKeepTheOldValue)
{
    // Makes the hive file exist, so that there is something to find and block below.
    ASSERT_TRUE(m_store.SetRegKeyValueInt("Config", "Timeout", 1000, FALSE));
    // A hive that cannot be replaced: every folder entry of the system folder is taken by a
    // folder of the hive's name.
    std::string strHive;
    // Finds the hive by extension. The lock file beside it, machine.reg.lock, does not match,
    // because its extension is .lock.
    for (const auto& entry : std::filesystem::directory_iterator(m_folders.SystemDir()))
        if (entry.path().extension() == ".reg")
            strHive = entry.path();
    ASSERT_FALSE(strHive.empty());
    const std::string strSaved = kv::test::ReadFileText(strHive);
    std::filesystem::remove(strHive);
    // A file cannot be renamed over a folder, so the write fails even when the tests run as root,
    // where read-only permissions would not stop it.
    std::filesystem::create_directory(strHive);

    EXPECT_FALSE(m_store.SetRegKeyValueInt("Config", "Timeout", 5, FALSE));
    EXPECT_FALSE(m_store.SetRegKeyValueString("Config", "UserFormat", "%d", FALSE));
    const Lines lines = m_log.Take();
    ASSERT_EQ(lines.size(), 2u);
    // Either registry call may be the one that fails; the code only has to be a nonzero number.
    EXPECT_TRUE(std::regex_match(
        lines[0], std::regex(R"(SetRegKeyValueInt\(\) Reg(CreateKeyEx|SetValueEx)\(\) error, return [1-9][0-9]*\.)")))
        << lines[0];
    EXPECT_TRUE(std::regex_match(
        lines[1],
        std::regex(R"(SetRegKeyValueString\(\) Reg(CreateKeyEx|SetValueEx)\(\) error, return [1-9][0-9]*\.)")))
        << lines[1];

    // The blocking folder must go first, or the saved text could not be written under the hive's
    // name.
    std::filesystem::remove(strHive);
    kv::test::WriteFileText(strHive, strSaved);
    // Reads from the restored file. A 5 here would mean that the failed write had been kept
    // somewhere outside it.
    EXPECT_EQ(m_store.GetRegKeyValueInt("Config", "Timeout", 20000, FALSE), 1000);
}

namespace {

class AppProfileTest : public ::testing::Test {
protected:
    kv::test::CSettingsFolders m_folders;
    CAppProfile m_profile{"Verdane", "Korvel 7020K"};
};

}  // namespace

TEST_F(AppProfileTest, WorksUnderTheApplicationsKeyOfTheCurrentUser)
{
    // The section name is appended to "software", the company and the application name.
    EXPECT_EQ(m_profile.SectionKey("Server"), "software\\Verdane\\Korvel 7020K\\Server");
    ASSERT_TRUE(m_profile.WriteProfileString("Server", "Name", "scanner.local"));
    ASSERT_TRUE(m_profile.WriteProfileInt("Server", "BoxNo", 12));

    HKEY hKey = nullptr;
    // Opens the key through the registry functions instead of CAppProfile, so the place and the
    // stored types are checked independently of the class that wrote them.
    ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "software\\Verdane\\Korvel 7020K\\Server", 0, KEY_READ, &hKey),
              ERROR_SUCCESS);
    DWORD dwType = 0;
    DWORD dwSize = 0;
    // With a null data pointer the call reports only the type and size of the value.
    EXPECT_EQ(RegQueryValueEx(hKey, "Name", nullptr, &dwType, nullptr, &dwSize), ERROR_SUCCESS);
    EXPECT_EQ(dwType, REG_SZ);
    // 13 characters of "scanner.local" plus the terminator, which is stored as well.
    EXPECT_EQ(dwSize, 14u);
    EXPECT_EQ(RegQueryValueEx(hKey, "BoxNo", nullptr, &dwType, nullptr, &dwSize), ERROR_SUCCESS);
    EXPECT_EQ(dwType, REG_DWORD);
    EXPECT_EQ(dwSize, 4u);
    RegCloseKey(hKey);
    // The same path under the machine-wide root must not exist: the profile writes for the current
    // user alone.
    EXPECT_NE(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "software\\Verdane\\Korvel 7020K\\Server", 0, KEY_READ, &hKey),
              ERROR_SUCCESS);

    // Per-user files are the user's alone.
    bool bFound = false;
    for (const auto& entry : std::filesystem::directory_iterator(m_folders.UserDir())) {
        EXPECT_EQ(kv::test::FileMode(entry.path()), 0600) << entry.path();
        bFound = true;
    }
    // Without this an empty folder would pass, since the loop above would check nothing.
    EXPECT_TRUE(bFound);
}

TEST_F(AppProfileTest, ReadsWritesAndDeletes)
{
    EXPECT_EQ(m_profile.GetProfileString("Server", "Name"), "");
    EXPECT_EQ(m_profile.GetProfileString("Server", "Name", "dflt"), "dflt");
    // Integers are returned unsigned, hence 3u here and the cast further down.
    EXPECT_EQ(m_profile.GetProfileInt("Server", "BoxNo", 3), 3u);

    ASSERT_TRUE(m_profile.WriteProfileString("Server", "User", " 007 "));
    ASSERT_TRUE(m_profile.WriteProfileInt("Server", "BoxNo", -1));
    EXPECT_EQ(m_profile.GetProfileString("Server", "User"), " 007 ");
    // The -1 comes back as the unsigned value with all bits set; the cast turns it into -1 again.
    EXPECT_EQ(static_cast<int>(m_profile.GetProfileInt("Server", "BoxNo", 3)), -1);
    // Types are not mixed up.
    EXPECT_EQ(m_profile.GetProfileInt("Server", "User", 9), 9u);
    // Reading the number as text gives the default, just as reading the text as a number does
    // above.
    EXPECT_EQ(m_profile.GetProfileString("Server", "BoxNo", "d"), "d");

    // A null pointer deletes the value, so the next read gives its default, unlike empty text,
    // which is a value of its own.
    EXPECT_TRUE(m_profile.WriteProfileString("Server", "User", nullptr));
    EXPECT_EQ(m_profile.GetProfileString("Server", "User", "gone"), "gone");
    // The explicit length carries the NUL into the call, which must refuse it rather than store
    // "a".
    EXPECT_FALSE(m_profile.WriteProfileString("Server", "User", std::string_view("a\0b", 3)));
}

TEST_F(AppProfileTest, TextsWithLineBreaksStayOneValue)
{
    // The text imitates the hive's own format: a header for this very section and a BoxNo line
    // with hexadecimal 63, which is 99, ending in a backslash.
    const std::string strTricky =
        "a\r\n[HKEY_CURRENT_USER\\software\\Verdane\\Korvel 7020K\\Server]\r\n\"BoxNo\"=dword:00000063\\";
    ASSERT_TRUE(m_profile.WriteProfileInt("Server", "BoxNo", 5));
    ASSERT_TRUE(m_profile.WriteProfileString("Server", "Name", strTricky));
    EXPECT_EQ(m_profile.GetProfileString("Server", "Name"), strTricky);
    // Still the 5 written before. A 99 would mean that the text had been read back as lines of the
    // hive.
    EXPECT_EQ(m_profile.GetProfileInt("Server", "BoxNo", 0), 5u);
}
