// Loading and saving every setting through the three stores, the scanner list and the saved
// password, against real files in fresh folders.
#include "platform/ProfileFile.h"
#include "settings/Settings.h"
#include "settings/UserKey.h"

#include "SettingsFolders.h"

#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

using kv::test::CErrLines;
using Lines = std::vector<std::string>;

namespace {

// Shared by MakeSettings() and the fixture's m_store, so a value a test writes directly lands
// where the settings object looks for it. Changing one use without the other would make the tests
// read stale defaults.
constexpr const char* kRoot = "SOFTWARE\\Verdane\\Korvel 7020K\\";
// A bare file name, as the profile calls take it; ProfilePath() shows where the file really lies,
// in the system folder of the test.
constexpr const char* kProfileFile = "KV7020K_Scan.ini";

// The names must stay equal to those of the fixture's m_user and m_store. The tests plant and
// inspect values through those two members, and the object built here has to meet the same files.
CSettings MakeSettings()
{
    return CSettings(CAppProfile("Verdane", "Korvel 7020K"), CSettingsStore(kRoot, kProfileFile));
}

// Each call builds a new object and reads the files again, so an expectation on Loaded() proves
// what was stored and not what an earlier object still holds in memory.
CSettings Loaded()
{
    CSettings settings = MakeSettings();
    settings.LoadSettings();
    return settings;
}

// GoogleTest builds a new fixture for each test, so files, log and stores start fresh and no test
// depends on the order in which they run.
class SettingsTest : public ::testing::Test {
protected:
    std::string ProfilePath() const { return m_folders.SystemDir() + "/" + kProfileFile; }
    std::string Profile(const char* pszSection, const char* pszKey) const
    {
        char szValue[256] = "";
        GetPrivateProfileString(pszSection, pszKey, "<none>", szValue, sizeof szValue, kProfileFile);
        return szValue;
    }
    // Every file below the test's folders, as one text.
    std::string AllFiles() const
    {
        // The password tests search this text for the clear password, so a leak into the user's
        // profile, the registry root's file, the scanner list or the key file would show alike.
        std::string strAll;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(m_folders.Root()))
            if (entry.is_regular_file())
                strAll += kv::test::ReadFileText(entry.path());
        return strAll;
    }
    // An installed machine: the administrator has set every machine-wide option, so reading
    // them logs nothing ("Delete" is never written by a save).
    void SeedConfig()
    {
        // The four values equal the built-in defaults, so seeding changes no loaded result and
        // serves just to keep the log quiet. "Port" and "MaxPagePixels" are left out because their
        // absence is not logged.
        m_store.SetRegKeyValueInt("Config", "Timeout", 20000, FALSE);
        m_store.SetRegKeyValueString("Config", "UserFormat", "%03d", FALSE);
        m_store.SetRegKeyValueInt("Config", "MaxBoxNo", 300, FALSE);
        m_store.SetRegKeyValueInt("Config", "Delete", 1, FALSE);
    }
    // The order fixes the indexes that the tests count on: "First" is record 0, "Second" is 1 and
    // "Third" is 2. The list is changed in memory; nothing reaches the files until SaveSettings().
    void AddThree(CSettings& settings)
    {
        settings.AddScanner("10.0.0.1", "First");
        settings.AddScanner("10.0.0.2", "Second");
        settings.AddScanner("10.0.0.3", "Third");
    }

    // Declared first, so the folders are set up before the other members are constructed and are
    // taken down after them.
    kv::test::CSettingsFolders m_folders;
    // Take() hands over the lines logged so far and empties the collection, so a test can compare
    // the whole log after each step.
    CErrLines m_log;
    CAppProfile m_user{"Verdane", "Korvel 7020K"};
    CSettingsStore m_store{kRoot, kProfileFile};
};

}  // namespace

TEST_F(SettingsTest, NoSettingsAnywhereGivesTheDefaults)
{
    const CSettings s = Loaded();
    EXPECT_EQ(s.GetScannerCount(), 0);
    EXPECT_EQ(s.GetCountAtLoad(), 0);
    // -1 means that no record matches the saved server, which surely holds for an empty list.
    EXPECT_EQ(s.m_nCurrentScanner, -1);
    EXPECT_EQ(s.m_strServer, "");
    EXPECT_EQ(s.m_strUser, "");
    EXPECT_EQ(s.m_strPassword, "");
    EXPECT_FALSE(s.m_bSavePasswd);
    EXPECT_EQ(s.m_nBoxNo, 0);
    EXPECT_EQ(s.m_nTimeout, 20000);
    EXPECT_EQ(s.m_nPort, 21);
    EXPECT_EQ(s.m_strUserFormat, "%03d");
    EXPECT_EQ(s.m_nMaxBoxNo, 300);
    EXPECT_EQ(s.m_nDelete, 1);
    EXPECT_EQ(s.m_nMaxPagePixels, 300000000);
    // With no stored folder the path comes from the environment, which here points below the
    // test's own root.
    EXPECT_EQ(s.m_strTempDir, m_folders.Root() + "/tmp");
    EXPECT_EQ(s.m_nWndPos, (std::array<int, 2>{-1, -1}));
    EXPECT_EQ(s.m_nFileCol, (std::array<int, 3>{150, 120, 55}));
    EXPECT_EQ(s.m_nScannerCol, (std::array<int, 2>{100, 200}));
    EXPECT_EQ(s.m_nMainSize, (std::array<int, 2>{-1, -1}));
    // A freshly loaded list counts as unchanged. SaveSettings() relies on this mark to decide
    // whether the records are rewritten.
    EXPECT_FALSE(s.IsListChanged());
    // The log stays empty because "Config" does not exist at all. Once it exists, a missing
    // machine-wide option such as "Delete" is logged, which is why other tests call SeedConfig().
    EXPECT_EQ(m_log.Take(), Lines{});
    // Loading writes nothing.
    EXPECT_FALSE(std::filesystem::exists(m_folders.UserDir()));
    // The system folder exists but must stay empty, while the user's folder above must not even be
    // created by a load.
    EXPECT_TRUE(std::filesystem::is_empty(m_folders.SystemDir()));
}

// Walks down the order of sources and up again: TMP is removed, then TMPDIR is used, then the
// fixed "/tmp". After that a set TMP is used, and finally a stored "Temp" value wins over the
// environment.
TEST_F(SettingsTest, SaveFolderFallsBackToTmp)
{
    ::unsetenv("TMP");
    const char* pszTmpDir = std::getenv("TMPDIR");
    // Copied into a string because the pointer from getenv() may no longer be valid after the
    // variable is changed.
    const std::string strTmpDir = pszTmpDir != nullptr ? pszTmpDir : "";
    ::setenv("TMPDIR", "/var/tmp/", 1);
    // The trailing slash is cut, so "/var/tmp/" loads as "/var/tmp".
    EXPECT_EQ(Loaded().m_strTempDir, "/var/tmp");
    ::unsetenv("TMPDIR");
    EXPECT_EQ(Loaded().m_strTempDir, "/tmp") << "an empty save folder never means the root folder";
    // The environment belongs to the whole process and outlives the fixture, so TMPDIR is put
    // back. If it was not set before, the unsetenv() above already left it as it was.
    if (pszTmpDir != nullptr)
        ::setenv("TMPDIR", strTmpDir.c_str(), 1);
    ::setenv("TMP", "/somewhere", 1);
    EXPECT_EQ(Loaded().m_strTempDir, "/somewhere");
    // A value stored empty counts as not set, so the folder from TMP stays in force.
    m_user.WriteProfileString("Preference", "Temp", "");
    EXPECT_EQ(Loaded().m_strTempDir, "/somewhere");
    m_user.WriteProfileString("Preference", "Temp", "/data/scans");
    EXPECT_EQ(Loaded().m_strTempDir, "/data/scans");
}

// Every field is given a value other than its default, so a field that was not saved or not read
// back would show up as the default.
TEST_F(SettingsTest, EverySettingRoundTrips)
{
    {
        // The block ends the first object's life before the reload, so the checks below rest on
        // the files alone.
        CSettings s = Loaded();
        s.m_strServer = "10.0.0.2";
        s.m_strUser = "012";
        s.m_strPassword = "pw12";
        s.m_bSavePasswd = TRUE;
        s.m_nBoxNo = 12;
        // The leading space is deliberate: it must survive the profile file, where blanks around
        // an unquoted value are usually dropped.
        s.m_strTempDir = " /data/my scans";
        // A negative coordinate checks that the sign survives the comma-separated text, here
        // "640,-480".
        s.m_nWndPos = {640, -480};
        s.m_nFileCol = {200, 130, 60};
        s.m_nScannerCol = {90, 210};
        s.m_nMainSize = {700, 450};
        s.m_nTimeout = 5000;
        s.m_nPort = 2121;
        s.m_strUserFormat = "%04d";
        s.m_nMaxBoxNo = 999;
        // Set to 0 so that the 1 read back below can only be the default, which shows that the
        // save left this field out.
        s.m_nDelete = 0;
        AddThree(s);
        s.SaveSettings();
    }
    const CSettings s = Loaded();
    EXPECT_EQ(s.m_strServer, "10.0.0.2");
    EXPECT_EQ(s.m_strUser, "012");
    EXPECT_EQ(s.m_strPassword, "pw12");
    EXPECT_TRUE(s.m_bSavePasswd);
    EXPECT_EQ(s.m_nBoxNo, 12);
    EXPECT_EQ(s.m_strTempDir, " /data/my scans");
    EXPECT_EQ(s.m_nWndPos, (std::array<int, 2>{640, -480}));
    EXPECT_EQ(s.m_nFileCol, (std::array<int, 3>{200, 130, 60}));
    EXPECT_EQ(s.m_nScannerCol, (std::array<int, 2>{90, 210}));
    EXPECT_EQ(s.m_nMainSize, (std::array<int, 2>{700, 450}));
    EXPECT_EQ(s.m_nTimeout, 5000);
    EXPECT_EQ(s.m_nPort, 2121);
    EXPECT_EQ(s.m_strUserFormat, "%04d");
    EXPECT_EQ(s.m_nMaxBoxNo, 999);
    EXPECT_EQ(s.m_nDelete, 1);  // never written
    ASSERT_EQ(s.GetScannerCount(), 3);
    EXPECT_EQ(s.GetCountAtLoad(), 3);
    EXPECT_EQ(s.Scanners()[0].m_strName, "First");
    EXPECT_EQ(s.Scanners()[2].m_strServer, "10.0.0.3");
    EXPECT_EQ(s.m_nCurrentScanner, 1);
    // The save created "Config" without "Delete": its read is logged as a missing value.
    EXPECT_EQ(m_log.Take(), Lines{"GetRegKeyValueInt() RegQueryValueEx(szEntry=Delete) error, return 2."});

    // Each value sits in its own store.
    EXPECT_EQ(m_user.GetProfileString("Window", "WndPos"), "640,-480");
    EXPECT_EQ(m_user.GetProfileString("Window", "FileCol"), "200,130,60");
    EXPECT_EQ(m_user.GetProfileString("Window", "ScannerCol"), "90,210");
    EXPECT_EQ(m_user.GetProfileString("Window", "MainSize"), "700,450");
    EXPECT_EQ(m_user.GetProfileInt("Server", "BoxNo", 0), 12u);
    EXPECT_EQ(m_store.GetRegKeyValueInt("Config", "Port", 0, FALSE), 2121);
    // The default passed in, 7, comes back, which shows that the value is absent and not stored as
    // 0 or 1.
    EXPECT_EQ(m_store.GetRegKeyValueInt("Config", "Delete", 7, FALSE), 7);
    // Drops whatever the direct read of the absent "Delete" has logged.
    m_log.Take();
    EXPECT_EQ(Profile("ScannerList", "Count"), "3");
    // Sections are numbered from 0, so [Scanner1] is the second record.
    EXPECT_EQ(Profile("Scanner1", "Name"), "Second");
    // Looks at the raw text because a read through the profile call returns the value without its
    // quotes, so Profile() could not show that they were written.
    EXPECT_NE(kv::test::ReadFileText(ProfilePath()).find("Server=\"10.0.0.1\""), std::string::npos);
}

// Each planted value differs from its default, so a pass cannot come from a fallback.
TEST_F(SettingsTest, MachineWideOptionsComeFromTheRegistryRoot)
{
    m_store.SetRegKeyValueInt("Config", "Timeout", 1500, FALSE);
    m_store.SetRegKeyValueString("Config", "UserFormat", "%05d", FALSE);
    m_store.SetRegKeyValueInt("Config", "MaxBoxNo", 50, FALSE);
    m_store.SetRegKeyValueInt("Config", "Delete", 0, FALSE);
    m_store.SetRegKeyValueInt("Config", "MaxPagePixels", 5000000, FALSE);
    const CSettings s = Loaded();
    EXPECT_EQ(s.m_nTimeout, 1500);
    EXPECT_EQ(s.m_strUserFormat, "%05d");
    EXPECT_EQ(s.m_nMaxBoxNo, 50);
    EXPECT_EQ(s.m_nDelete, 0);
    EXPECT_EQ(s.m_nMaxPagePixels, 5000000);
    EXPECT_EQ(s.m_nPort, 21);
    // "Port" is ours: its absence changes nothing, not even the log.
    EXPECT_EQ(m_log.Take(), Lines{});
}

TEST_F(SettingsTest, PortOutOfRangeFallsBackTo21)
{
    // Writing "Port" creates "Config", and the load would then log the other missing options too.
    // Seeding them leaves the port's message as the one line to compare.
    SeedConfig();
    // 0 and 65536 are the nearest values outside the range 1 to 65535, and -5 covers a negative
    // number.
    for (const int nPort : {0, -5, 65536}) {
        m_store.SetRegKeyValueInt("Config", "Port", nPort, FALSE);
        EXPECT_EQ(Loaded().m_nPort, 21) << nPort;
        EXPECT_EQ(
            m_log.Take(),
            Lines{"CSettings::LoadSettings() Port=" + std::to_string(nPort) + " is not a port number, 21 is used."});
    }
    // The highest port number is still accepted, so the upper limit is inclusive.
    m_store.SetRegKeyValueInt("Config", "Port", 65535, FALSE);
    EXPECT_EQ(Loaded().m_nPort, 65535);
}

TEST_F(SettingsTest, MaxPagePixelsBelowOneFallsBackToTheDefault)
{
    // Seeded for the same reason as in the port test: the comparison below covers the whole log.
    SeedConfig();
    m_store.SetRegKeyValueInt("Config", "MaxPagePixels", 0, FALSE);
    EXPECT_EQ(Loaded().m_nMaxPagePixels, 300000000);
    EXPECT_EQ(m_log.Take(), Lines{"CSettings::LoadSettings() MaxPagePixels=0 is not a page size, 300000000 is used."});
}

TEST_F(SettingsTest, UnsafeUserFormatIsReplacedByTheDefault)
{
    SeedConfig();
    // The format is meant for one number, as "%03d" turns 12 into "012". In a printf-style call %s
    // would take that number for a text pointer and %n would write through one, so such a text
    // must not survive loading.
    m_store.SetRegKeyValueString("Config", "UserFormat", "%s%s%s%n", FALSE);
    EXPECT_EQ(Loaded().m_strUserFormat, "%03d");
    EXPECT_EQ(m_log.Take(),
              Lines{"CSettings::LoadSettings() UserFormat is not a format for one mailbox number, \"%03d\" is used."});
}

TEST_F(SettingsTest, WindowValuesThatDoNotParseKeepTheirDefaults)
{
    m_user.WriteProfileString("Window", "WndPos", "300");
    // Reading stops at the first part that is not a number: 10 is taken, "x" ends it, and the 30
    // behind it is ignored. The result is 10, 120, 55, with the last two from the defaults.
    m_user.WriteProfileString("Window", "FileCol", "10,x,30");
    m_user.WriteProfileString("Window", "ScannerCol", "garbage");
    const CSettings s = Loaded();
    EXPECT_EQ(s.m_nWndPos, (std::array<int, 2>{300, -1}));
    EXPECT_EQ(s.m_nFileCol, (std::array<int, 3>{10, 120, 55}));
    EXPECT_EQ(s.m_nScannerCol, (std::array<int, 2>{100, 200}));
}

TEST_F(SettingsTest, ScannerListOperations)
{
    CSettings s = Loaded();
    AddThree(s);
    // A second record with the same address is accepted, as record 3. The list itself does not
    // refuse duplicates; IsServerRegistered() is there to ask.
    s.AddScanner("10.0.0.2", "Again");
    // The first match wins, so the answer is 1 although record 3 has the same address.
    EXPECT_EQ(s.FindScannerByServer("10.0.0.2"), 1);
    EXPECT_EQ(s.FindScannerByServer("10.0.0.9"), -1);
    // The second argument is an index to leave out of the search. With record 1 left out, record 3
    // still matches; with -1 no record is left out.
    EXPECT_TRUE(s.IsServerRegistered("10.0.0.2", 1));
    EXPECT_TRUE(s.IsServerRegistered("10.0.0.2", -1));
    // Record 0 is the sole owner of this address, so leaving it out finds nothing. This is what
    // lets a record be checked against the others without meeting itself.
    EXPECT_FALSE(s.IsServerRegistered("10.0.0.1", 0));
    s.AddScanner("Scan.Local", "Case");
    // Addresses are compared with regard to case, so "scan.local" does not find "Scan.Local".
    EXPECT_EQ(s.FindScannerByServer("scan.local"), -1);
    EXPECT_FALSE(s.IsServerRegistered("scan.local", -1));

    s.EditScanner(3, "10.0.0.4", "Fourth");
    EXPECT_EQ(s.Scanners()[3].m_strServer, "10.0.0.4");
    EXPECT_EQ(s.Scanners()[3].m_strName, "Fourth");
    s.DeleteScanner(0);
    // Five records were in the list: three from AddThree(), the edited one and "Case". Deleting
    // the first leaves four, and the later ones move down by one index.
    EXPECT_EQ(s.GetScannerCount(), 4);
    EXPECT_EQ(s.Scanners()[0].m_strName, "Second");

    // Out-of-range indexes change nothing but still mark the list.
    CSettings t = Loaded();
    // Nothing was saved in this test, so the list is empty and even index 0 is out of range.
    // Separate objects are used because a mark set by one call would hide whether the next one
    // sets it.
    t.EditScanner(0, "a", "b");
    EXPECT_TRUE(t.IsListChanged());
    CSettings u = Loaded();
    u.DeleteScanner(-1);
    EXPECT_TRUE(u.IsListChanged());
    EXPECT_EQ(u.GetScannerCount(), 0);

    // Texts longer than a record's field are cut to 64 characters.
    s.AddScanner(std::string(80, 's'), std::string(70, 'n'));
    EXPECT_EQ(s.Scanners().back().m_strServer, std::string(64, 's'));
    EXPECT_EQ(s.Scanners().back().m_strName, std::string(64, 'n'));
}

TEST_F(SettingsTest, CurrentScannerMatchesTheServerCaseSensitively)
{
    {
        CSettings s = Loaded();
        s.AddScanner("scan.local", "Lower");
        s.AddScanner("Scan.Local", "Mixed");
        // Differs from both records in case alone, so it must match neither.
        s.m_strServer = "SCAN.LOCAL";
        s.SaveSettings();
    }
    EXPECT_EQ(Loaded().m_nCurrentScanner, -1);
    // Changes just the stored server name, and the reload then finds the exact spelling at index
    // 1.
    m_user.WriteProfileString("Server", "Name", "Scan.Local");
    EXPECT_EQ(Loaded().m_nCurrentScanner, 1);
}

TEST_F(SettingsTest, DeletingTheSecondOfThreeScannersRewritesTheSections)
{
    {
        CSettings s = Loaded();
        AddThree(s);
        s.SaveSettings();
    }
    // The list has to be loaded again: the object that added the scanners started from an empty
    // list, while this one starts unmarked with three records on file.
    CSettings s = Loaded();
    EXPECT_FALSE(s.IsListChanged());
    s.DeleteScanner(1);
    EXPECT_TRUE(s.IsListChanged());
    s.SaveSettings();

    EXPECT_EQ(Profile("ScannerList", "Count"), "2");
    EXPECT_EQ(Profile("Scanner0", "Name"), "First");
    EXPECT_EQ(Profile("Scanner0", "Server"), "10.0.0.1");
    EXPECT_EQ(Profile("Scanner1", "Name"), "Third");
    EXPECT_EQ(Profile("Scanner1", "Server"), "10.0.0.3");
    EXPECT_EQ(kv::test::ReadFileText(ProfilePath()).find("[Scanner2]"), std::string::npos);
    const CSettings t = Loaded();
    ASSERT_EQ(t.GetScannerCount(), 2);
    EXPECT_EQ(t.Scanners()[1].m_strName, "Third");
}

TEST_F(SettingsTest, SavingAnUnchangedListRewritesOnlyTheCount)
{
    {
        CSettings s = Loaded();
        AddThree(s);
        s.SaveSettings();
    }
    // Loaded before the edits below, so this object still holds "First" and three records. A
    // rewrite of the records would bring "First" back.
    CSettings s = Loaded();
    // Changed behind the session's back: a save without list changes must not touch it.
    WritePrivateProfileString("Scanner0", "Name", "Edited by hand", kProfileFile);
    WritePrivateProfileString("ScannerList", "Count", "1", kProfileFile);
    s.SaveSettings();
    EXPECT_EQ(Profile("Scanner0", "Name"), "Edited by hand");
    // The count is taken from the list in memory, so the 1 written by hand is replaced by 3.
    EXPECT_EQ(Profile("ScannerList", "Count"), "3");
}

TEST_F(SettingsTest, RecordsAreReadIntoTheirFields)
{
    WritePrivateProfileString("ScannerList", "Count", "3", kProfileFile);
    // The quotes keep the leading space and are not part of the value. That leaves 71 characters,
    // cut to the field's 64: the space and 63 times "n".
    WritePrivateProfileString("Scanner0", "Name", ("\" " + std::string(70, 'n') + "\"").c_str(), kProfileFile);
    WritePrivateProfileString("Scanner0", "Server", "host", kProfileFile);
    // Scanner1 and Scanner2 are missing: their records are empty.
    const CSettings s = Loaded();
    // "Count" alone decides how many records there are; sections that do not exist still take up
    // their index.
    ASSERT_EQ(s.GetScannerCount(), 3);
    EXPECT_EQ(s.Scanners()[0].m_strName, " " + std::string(63, 'n'));
    EXPECT_EQ(s.Scanners()[0].m_strServer, "host");
    EXPECT_EQ(s.Scanners()[2].m_strName, "");
    EXPECT_EQ(s.GetCountAtLoad(), 3);

    // A negative count is treated as an empty list.
    WritePrivateProfileString("ScannerList", "Count", "-4", kProfileFile);
    EXPECT_EQ(Loaded().GetScannerCount(), 0);
}

TEST_F(SettingsTest, ScannerTextsCannotInjectSections)
{
    {
        CSettings s = Loaded();
        // Written unchecked, these line breaks would start new sections and a second "Count" in
        // the profile file.
        s.AddScanner("evil\r\n[ScannerList]\r\nCount=50", "Name\n[Scanner9]");
        s.AddScanner("10.0.0.9", "Fine");
        s.SaveSettings();
    }
    const std::string strText = kv::test::ReadFileText(ProfilePath());
    EXPECT_EQ(strText.find("[Scanner9]"), std::string::npos);
    EXPECT_EQ(strText.find("Count=50"), std::string::npos);
    // The log is compared before the reload below. The save has created "Config" without "Delete",
    // so another load would add a line of its own.
    EXPECT_EQ(m_log.Take(),
              (Lines{"SetRegKeyValueString() refused (szEntry=Name): the text holds a line break or NUL.",
                     "SetRegKeyValueString() refused (szEntry=Server): the text holds a line break or NUL."}));
    const CSettings t = Loaded();
    // Refusing the texts does not drop the record: it is still counted, so "Fine" stays at index
    // 1.
    ASSERT_EQ(t.GetScannerCount(), 2);
    EXPECT_EQ(t.Scanners()[1].m_strName, "Fine");
}

// The connection's protection and the trusted certificate of each record.
constexpr const char* kPin =
    "AB:CD:EF:01:23:45:67:89:AB:CD:EF:01:23:45:67:89:AB:CD:EF:01:23:45:67:89:AB:CD:EF:01:23:45:67:89";

TEST_F(SettingsTest, RecordsStoredWithoutSecurityKeepPlainFtp)
{
    // Needed for the last check, that none of the loads and saves here logs anything.
    SeedConfig();
    WritePrivateProfileString("ScannerList", "Count", "1", kProfileFile);
    WritePrivateProfileString("Scanner0", "Name", "Old", kProfileFile);
    WritePrivateProfileString("Scanner0", "Server", "10.0.0.1", kProfileFile);
    {
        CSettings s = Loaded();
        ASSERT_EQ(s.GetScannerCount(), 1);
        EXPECT_EQ(s.Scanners()[0].m_eSecurity, EScannerSecurity::Off);
        EXPECT_EQ(s.Scanners()[0].m_strPin, "");
        // A scanner added now asks for TLS when offered; the old one stays as it was.
        s.AddScanner("10.0.0.2", "New");
        EXPECT_EQ(s.Scanners()[1].m_eSecurity, EScannerSecurity::WhenOffered);
        s.SaveSettings();
    }
    // The missing value is now written out as 0, so the record keeps its meaning on later loads.
    // On file 0 is Off, 1 is WhenOffered and 2 is Required.
    EXPECT_EQ(Profile("Scanner0", "Security"), "0");
    EXPECT_EQ(Profile("Scanner1", "Security"), "1");
    // An empty pin is stored as no key at all.
    EXPECT_EQ(Profile("Scanner0", "Pin"), "<none>");
    const CSettings t = Loaded();
    EXPECT_EQ(t.Scanners()[0].m_eSecurity, EScannerSecurity::Off);
    EXPECT_EQ(t.Scanners()[1].m_eSecurity, EScannerSecurity::WhenOffered);
    EXPECT_EQ(m_log.Take(), Lines{});
}

TEST_F(SettingsTest, SecurityAndPinRoundTripWithTheirRecord)
{
    {
        CSettings s = Loaded();
        AddThree(s);
        s.SetScannerSecurity(0, EScannerSecurity::Off);
        s.SetScannerSecurity(2, EScannerSecurity::Required);
        // The pin is 32 pairs of hex digits with 31 colons, 95 characters, which just fills the
        // record's field.
        s.SetScannerPin(2, kPin);
        s.SaveSettings();
    }
    EXPECT_EQ(Profile("Scanner2", "Security"), "2");
    EXPECT_EQ(Profile("Scanner2", "Pin"), kPin);
    CSettings s = Loaded();
    ASSERT_EQ(s.GetScannerCount(), 3);
    EXPECT_EQ(s.Scanners()[0].m_eSecurity, EScannerSecurity::Off);
    EXPECT_EQ(s.Scanners()[1].m_eSecurity, EScannerSecurity::WhenOffered);
    EXPECT_EQ(s.Scanners()[2].m_eSecurity, EScannerSecurity::Required);
    EXPECT_EQ(s.Scanners()[2].m_strPin, kPin);
    // A fatal check, because the next line dereferences the pointer; an address that is not in the
    // list gives null.
    ASSERT_NE(s.FindScannerRecord("10.0.0.3"), nullptr);
    EXPECT_EQ(s.FindScannerRecord("10.0.0.3")->m_strPin, kPin);
    EXPECT_EQ(s.FindScannerRecord("10.0.0.9"), nullptr);

    // Deleting the first record moves the pin with its record.
    s.DeleteScanner(0);
    s.SaveSettings();
    const CSettings t = Loaded();
    EXPECT_EQ(t.Scanners()[1].m_strPin, kPin);
    EXPECT_EQ(t.Scanners()[1].m_eSecurity, EScannerSecurity::Required);
    EXPECT_EQ(t.Scanners()[0].m_strPin, "");
    // After the delete two records remain, [Scanner0] and [Scanner1], so no pin may linger under
    // the old number.
    EXPECT_EQ(Profile("Scanner2", "Pin"), "<none>");
}

TEST_F(SettingsTest, SecurityAndPinChangesMarkTheList)
{
    CSettings s = Loaded();
    AddThree(s);
    // The save gives the loop three records on file to load, each time with an unmarked list.
    s.SaveSettings();
    struct Case {
        const char* pszName;
        void (*fnChange)(CSettings&);
    };
    // Three records allow the indexes 0 to 2, so 3 and -1 lie just outside on either side. Such
    // calls change no record but still mark the list, as EditScanner() and DeleteScanner() do.
    const Case cases[] = {
        {"security", [](CSettings& t) { t.SetScannerSecurity(1, EScannerSecurity::Required); }},
        {"pin", [](CSettings& t) { t.SetScannerPin(1, kPin); }},
        {"security out of range", [](CSettings& t) { t.SetScannerSecurity(3, EScannerSecurity::Off); }},
        {"pin out of range", [](CSettings& t) { t.SetScannerPin(-1, kPin); }},
    };
    for (const Case& c : cases) {
        // Nothing is saved inside the loop, so each case starts from the same files.
        CSettings t = Loaded();
        c.fnChange(t);
        EXPECT_TRUE(t.IsListChanged()) << c.pszName;
        EXPECT_EQ(t.GetScannerCount(), 3) << c.pszName;
    }
}

TEST_F(SettingsTest, ANewServerForgetsTheTrustedCertificate)
{
    CSettings s = Loaded();
    AddThree(s);
    s.SetScannerPin(0, kPin);
    s.SetScannerSecurity(0, EScannerSecurity::Required);
    // A new name for the same device keeps the pin; another address is another device.
    s.EditScanner(0, "10.0.0.1", "Renamed");
    EXPECT_EQ(s.Scanners()[0].m_strPin, kPin);
    s.EditScanner(0, "10.0.0.7", "Moved");
    EXPECT_EQ(s.Scanners()[0].m_strPin, "");
    // Just the pin goes with the old address; the level of protection stays, so the moved scanner
    // still requires TLS.
    EXPECT_EQ(s.Scanners()[0].m_eSecurity, EScannerSecurity::Required);
}

TEST_F(SettingsTest, DamagedSecurityOrPinNeverWeakensTheConnection)
{
    SeedConfig();
    // One row is the two stored texts, the security and pin expected after loading, and the exact
    // log lines expected.
    struct Case {
        const char* pszSecurity;
        const char* pszPin;
        EScannerSecurity eSecurity;
        std::string strPin;
        Lines errors;
    };
    // 120 characters against a field of 95. The string must outlive the table, which keeps a
    // pointer into it.
    const std::string strLong(120, 'A');
    const Case cases[] = {
        {"1", kPin, EScannerSecurity::WhenOffered, kPin, {}},
        {"7",
         "",
         EScannerSecurity::Required,
         "",
         {"CSettings::LoadSettings() [Scanner0] Security=7 is not a known value, TLS is required."}},
        {"Off",
         "",
         EScannerSecurity::Required,
         "",
         {"CSettings::LoadSettings() [Scanner0] Security=Off is not a known value, TLS is required."}},
        // A pin too long for its field is cut, and matches no certificate.
        {"0", strLong.c_str(), EScannerSecurity::Off, std::string(95, 'A'), {}},
    };
    for (const Case& c : cases) {
        // Every value used by the checks is written anew for each row, so nothing of the previous
        // row remains.
        WritePrivateProfileString("ScannerList", "Count", "1", kProfileFile);
        WritePrivateProfileString("Scanner0", "Server", "host", kProfileFile);
        WritePrivateProfileString("Scanner0", "Security", c.pszSecurity, kProfileFile);
        WritePrivateProfileString("Scanner0", "Pin", c.pszPin, kProfileFile);
        const CSettings s = Loaded();
        ASSERT_EQ(s.GetScannerCount(), 1);
        EXPECT_EQ(s.Scanners()[0].m_eSecurity, c.eSecurity) << c.pszSecurity;
        EXPECT_EQ(s.Scanners()[0].m_strPin, c.strPin) << c.pszSecurity;
        EXPECT_EQ(m_log.Take(), c.errors) << c.pszSecurity;
    }
}

TEST_F(SettingsTest, UserValueIsDeletedWhenTheNameIsEmpty)
{
    CSettings s = Loaded();
    s.m_strUser = "001";
    s.SaveSettings();
    EXPECT_EQ(m_user.GetProfileString("Server", "User", "<none>"), "001");
    s.m_strUser.clear();
    s.SaveSettings();
    EXPECT_EQ(m_user.GetProfileString("Server", "User", "<none>"), "<none>");
}

TEST_F(SettingsTest, SavedPasswordIsScrambledWithTheUsersKey)
{
    SeedConfig();
    CSettings s = Loaded();
    s.m_bSavePasswd = TRUE;
    s.m_strPassword = "Secret42";
    s.SaveSettings();

    const std::string strSerial = m_user.GetProfileString("Server", "SerialNo");
    // Two hex digits for the start pair and two for each of the 8 characters: 2 + 8 * 2 = 18.
    EXPECT_EQ(strSerial.size(), 18u);
    EXPECT_EQ(strSerial.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_EQ(AllFiles().find("Secret42"), std::string::npos);
    // The key file may be read and written by its owner and by nobody else.
    EXPECT_EQ(kv::test::FileMode(m_folders.UserDir() + "/" + kv::settings::kUserKeyFileName), 0600);
    EXPECT_EQ(Loaded().m_strPassword, "Secret42");

    // Saving again picks a fresh start pair, so the text changes while the password stays.
    std::set<std::string> serials;
    // A start pair may turn up twice, so the test asks for more than one distinct text in eight
    // saves, not for eight different ones.
    for (int i = 0; i < 8; ++i) {
        s.SaveSettings();
        serials.insert(m_user.GetProfileString("Server", "SerialNo"));
    }
    EXPECT_GT(serials.size(), 1u);
    EXPECT_EQ(m_log.Take(), Lines{});
}

TEST_F(SettingsTest, SavedPasswordIsRemovedWhenNotToBeKept)
{
    CSettings s = Loaded();
    s.m_bSavePasswd = TRUE;
    s.m_strPassword = "pw";
    s.SaveSettings();
    ASSERT_NE(m_user.GetProfileString("Server", "SerialNo", "<none>"), "<none>");

    // The first of two ways to remove the stored password is to clear the flag; the second,
    // further down, is to save an empty password with the flag set.
    s.m_bSavePasswd = FALSE;
    s.SaveSettings();
    EXPECT_EQ(m_user.GetProfileString("Server", "SerialNo", "<none>"), "<none>");
    EXPECT_EQ(Loaded().m_strPassword, "");

    // The object kept "pw" in memory while the flag was off, so setting the flag again is enough
    // to store it once more.
    s.m_bSavePasswd = TRUE;
    s.SaveSettings();
    ASSERT_NE(m_user.GetProfileString("Server", "SerialNo", "<none>"), "<none>");
    s.m_strPassword.clear();
    s.SaveSettings();
    EXPECT_EQ(m_user.GetProfileString("Server", "SerialNo", "<none>"), "<none>");

    // With the flag off a stored value is not even read.
    s.m_strPassword = "pw";
    s.SaveSettings();
    // Changes the flag alone; the SerialNo from the save above is still on file when the load
    // ignores it.
    m_user.WriteProfileInt("Server", "SavePasswd", 0);
    EXPECT_EQ(Loaded().m_strPassword, "");
}

TEST_F(SettingsTest, DamagedSerialNoGivesThePasswordUpToTheDamage)
{
    SeedConfig();
    CSettings s = Loaded();
    s.m_bSavePasswd = TRUE;
    s.m_strPassword = "abcdef";
    s.SaveSettings();
    const std::string strSerial = m_user.GetProfileString("Server", "SerialNo");
    // Nine digits are the start pair, three whole pairs and half of a fourth. The half pair ends
    // the decoding, which leaves "abc".
    m_user.WriteProfileString("Server", "SerialNo", strSerial.substr(0, 9));
    EXPECT_EQ(Loaded().m_strPassword, "abc");
    // Here the damage hits the start pair, and without it none of the characters behind can be
    // decoded.
    m_user.WriteProfileString("Server", "SerialNo", "zz" + strSerial.substr(2));
    EXPECT_EQ(Loaded().m_strPassword, "");
    EXPECT_EQ(m_log.Take(), Lines{});
}

TEST_F(SettingsTest, SettingsCopiedWithoutTheKeyDoNotGiveThePasswordAway)
{
    SeedConfig();
    {
        CSettings s = Loaded();
        s.m_bSavePasswd = TRUE;
        s.m_strPassword = "Secret42";
        // An ordinary setting saved beside the password, used below to prove that the copied files
        // are really the ones read.
        s.m_nBoxNo = 4;
        s.SaveSettings();
    }
    // Another user (another per-user folder) gets a copy of the settings files but not the key.
    const std::string strOther = m_folders.Root() + "/other";
    std::filesystem::create_directories(strOther);
    for (const auto& entry : std::filesystem::directory_iterator(m_folders.UserDir()))
        if (entry.path().filename() != kv::settings::kUserKeyFileName)
            std::filesystem::copy_file(entry.path(), strOther / entry.path().filename());
    ::setenv("KV_USER_DIR", strOther.c_str(), 1);

    const CSettings s = Loaded();
    EXPECT_EQ(s.m_nBoxNo, 4);
    EXPECT_TRUE(s.m_bSavePasswd);
    EXPECT_EQ(s.m_strPassword, "");
    const Lines lines = m_log.Take();
    ASSERT_EQ(lines.size(), 1u);
    // rfind() with position 0 tests for a beginning. The rest of the line gives the reason and is
    // left open here.
    EXPECT_EQ(lines[0].rfind("CSettings::LoadSettings() the saved password cannot be read: ", 0), 0u) << lines[0];
    EXPECT_EQ(lines[0].find("Secret42"), std::string::npos);

    // The other user's own key (created on its first save) does not decode it either.
    std::string strError;
    // The true asks for a key to be created, since this folder has none; the load before it
    // reported the missing key and did not make one.
    ASSERT_TRUE(kv::settings::LoadUserKey(strOther, true, strError).has_value());
    // A different key may yield some other text, so the check is that the password does not come
    // out, not that the result is empty.
    EXPECT_NE(Loaded().m_strPassword, "Secret42");
}

TEST_F(SettingsTest, PasswordIsNotSavedWhenTheKeyIsUnusable)
{
    // The folder has to be made by hand, because nothing has been saved yet and a load does not
    // create it.
    std::filesystem::create_directories(m_folders.UserDir());
    const std::string strKey = m_folders.UserDir() + "/" + kv::settings::kUserKeyFileName;
    kv::test::WriteFileText(strKey, "not a key");
    CSettings s = Loaded();
    s.m_bSavePasswd = TRUE;
    s.m_strPassword = "Secret42";
    s.SaveSettings();
    EXPECT_EQ(m_user.GetProfileString("Server", "SerialNo", "<none>"), "<none>");
    EXPECT_EQ(AllFiles().find("Secret42"), std::string::npos);
    const Lines lines = m_log.Take();
    // One line is enough to expect without SeedConfig(): "Config" does not exist during the single
    // load, and the flag is off then, so the key is not touched until the save.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("CSettings::SaveSettings() the password cannot be saved: ", 0), 0u) << lines[0];
    // The unusable key file is left as it was and not replaced by a new key.
    EXPECT_EQ(kv::test::ReadFileText(strKey), "not a key");
}

// A damaged profile file claims 32767 scanners behind a megabyte of padding. Loading reads the
// file once (an inotify watch counts its opens), however many records it looks up; reading it
// once per record made such a file take minutes.
TEST_F(SettingsTest, ALongDamagedScannerListIsReadInOnePass)
{
    std::string strText = "[ScannerList]\nCount=32767\n";
    const std::string strPadding = "; " + std::string(60, '-') + "\n";
    // Adds comment lines of 63 characters until the text reaches 1 MiB, some 16,600 lines that
    // hold no values.
    while (strText.size() < (1u << 20))
        strText += strPadding;
    // The one filled record lies behind the padding, so it is found only if the whole file is
    // searched. Section 40000 is beyond the claimed count and must not disturb the result.
    strText += "[Scanner2]\nName=\"Third\"\nServer=10.0.0.3\n[scanner40000]\nName=far\n";
    kv::test::WriteFileText(ProfilePath(), strText);

    // Non-blocking, so that the read loop below ends when no event is waiting instead of hanging.
    const int fdNotify = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(fdNotify, 0);
    ASSERT_GE(::inotify_add_watch(fdNotify, ProfilePath().c_str(), IN_OPEN), 0);
    const CSettings settings = Loaded();
    int nOpens = 0;
    // The bytes are read as inotify_event structures, so the buffer needs that type's alignment.
    alignas(inotify_event) char buffer[4096];
    // One read may return several events of different length, so the inner loop steps by the fixed
    // header plus the len bytes of name that follow it.
    for (ssize_t n; (n = ::read(fdNotify, buffer, sizeof buffer)) > 0;)
        for (ssize_t nAt = 0; nAt < n; nAt +=
             static_cast<ssize_t>(sizeof(inotify_event)) + reinterpret_cast<const inotify_event*>(buffer + nAt)->len)
            ++nOpens;
    ::close(fdNotify);

    EXPECT_EQ(nOpens, 1);
    ASSERT_EQ(settings.GetScannerCount(), 32767);
    EXPECT_EQ(settings.Scanners()[2].m_strName, "Third");
    EXPECT_EQ(settings.Scanners()[2].m_strServer, "10.0.0.3");
    // Records without a section load as empty ones, from index 0 up to 32766, the last index for a
    // count of 32767.
    EXPECT_EQ(settings.Scanners()[0].m_strName, "");
    EXPECT_EQ(settings.Scanners()[32766].m_strServer, "");
}
