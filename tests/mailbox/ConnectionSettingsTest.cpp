// The settings become the client's connection in one place: every field lands where the
// client uses it, and the user name falls back to the mailbox number in the user format.
#include "mailbox/ConnectionSettings.h"
#include "mailbox/FtpClient.h"
#include "settings/Settings.h"
#include "tests/import/RecordingClient.h"

#include <gtest/gtest.h>

namespace {

// Each test fills in the fields it needs on the object returned here.
CSettings MakeSettings()
{
    return CSettings(CAppProfile("Verdane", "Korvel 7020K"),
                     CSettingsStore("SOFTWARE\\Verdane\\Korvel 7020K\\", "KV7020K_Scan.ini"));
}

TEST(ConnectionSettings, EverySettingReachesTheClient)
{
    struct Case {
        const char* pszName;
        const char* pszUser;
        const char* pszUserFormat;
        int nBoxNo;
        int nTimeout;
        const char* pszExpectedUser;
    };
    // The mailbox number is used only when no user name is saved: 7 in "%03d" gives "007", and 12
    // in "box%d" gives "box12". In "%s%n" the number would be taken for a pointer, and %n would
    // write through one, so such a format is not used and 3 becomes "003".
    const Case cases[] = {
        {"saved user name", "042", "%03d", 7, 20000, "042"},
        {"no user name: the mailbox in the format", "", "%03d", 7, 20000, "007"},
        {"another format", "", "box%d", 12, 5000, "box12"},
        {"an unsafe format falls back to the default", "", "%s%n", 3, 20000, "003"},
        {"no time limit", "001", "%03d", 1, 0, "001"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        CSettings settings = MakeSettings();
        settings.m_strServer = "010.000.000.005";
        settings.m_nPort = 2121;
        settings.m_strUser = c.pszUser;
        settings.m_strUserFormat = c.pszUserFormat;
        settings.m_nBoxNo = static_cast<std::int16_t>(c.nBoxNo);
        settings.m_strPassword = "pw";
        settings.m_nTimeout = c.nTimeout;
        kv::test::CRecordingClient client;
        client.SetCurrentFileName("doc.tif");
        kv::mailbox::ApplyConnectionSettings(settings, client);
        EXPECT_EQ(client.GetServer(), "010.000.000.005");
        EXPECT_EQ(client.GetPort(), 2121);
        // A timeout of 0 means no time limit and must arrive as 0, not be replaced by the default.
        EXPECT_EQ(client.GetTimeout(), static_cast<DWORD>(c.nTimeout));
        EXPECT_EQ(client.GetUserName(), c.pszExpectedUser);
        EXPECT_EQ(client.GetPassword(), "pw");
        // The file the client works on is not a connection setting.
        EXPECT_EQ(client.GetCurrentFileName(), "doc.tif");
        // Applying the settings only stores them in the client; connecting stays with the caller.
        EXPECT_EQ(client.m_nConnects, 0);
    }
}

TEST(ConnectionSettings, AnEmptyLoginReplacesAnEarlierOne)
{
    CSettings settings = MakeSettings();
    settings.m_strUserFormat = "%03d";
    kv::test::CRecordingClient client;
    // Old values make a skipped setter visible: empty settings must be written over them, or the
    // client would go on with the earlier login.
    client.SetServer("old");
    client.SetUserName("old");
    client.SetPassword("old");
    kv::mailbox::ApplyConnectionSettings(settings, client);
    EXPECT_EQ(client.GetServer(), "");
    // With no user name saved, the untouched mailbox number 0 goes through the format, so the name
    // is "000" and not empty.
    EXPECT_EQ(client.GetUserName(), "000");
    EXPECT_EQ(client.GetPassword(), "");
    EXPECT_EQ(client.GetPort(), CSettings::kDefaultPort);
    EXPECT_EQ(client.GetTimeout(), static_cast<DWORD>(CSettings::kDefaultTimeout));
}

// The registered scanner's Security and pin go to the FTP client; a server without a record
// keeps plain FTP.
TEST(ConnectionSettings, TheScannersProtectionReachesTheFtpClient)
{
    using kv::inet::EFtpSecurity;
    constexpr const char* kPin =
        "00:11:22:33:44:55:66:77:88:99:AA:BB:CC:DD:EE:FF:00:11:22:33:44:55:66:77:88:99:AA:BB:CC:DD:EE:FF";
    struct Case {
        const char* pszServer;
        EFtpSecurity eMode;
        const char* pszPin;
    };
    // The last server is never added below and so stands for one without a record. It must end
    // with Off, although the client held Required before.
    const Case cases[] = {
        {"plain", EFtpSecurity::Off, ""},
        {"offered", EFtpSecurity::WhenOffered, ""},
        {"pinned", EFtpSecurity::Required, kPin},
        {"not registered", EFtpSecurity::Off, ""},
    };
    CSettings settings = MakeSettings();
    settings.AddScanner("plain", "A");
    settings.SetScannerSecurity(0, EScannerSecurity::Off);
    // No security is set for this scanner, which shows that a new record starts as WhenOffered.
    settings.AddScanner("offered", "B");
    settings.AddScanner("pinned", "C");
    // Scanners are addressed by their position in the order of adding, so "pinned" is number 2.
    // Adding another one before it would shift the numbers.
    settings.SetScannerSecurity(2, EScannerSecurity::Required);
    settings.SetScannerPin(2, kPin);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszServer);
        settings.m_strServer = c.pszServer;
        CFtpClient client;
        // Each field starts with a value that no case expects together with the others, so a mode,
        // pin or accept flag left over from an earlier server is noticed.
        client.SetFtpSecurity({EFtpSecurity::Required, "stale", false});
        kv::mailbox::ApplyConnectionSettings(settings, client);
        EXPECT_EQ(client.GetFtpSecurity().m_eMode, c.eMode);
        EXPECT_EQ(client.GetFtpSecurity().m_strPin, c.pszPin);
        EXPECT_TRUE(client.GetFtpSecurity().m_bAcceptVerified);
    }
}

}  // namespace
