// The settings become the client's connection in one place: every field lands where the
// client uses it, and the user name falls back to the mailbox number in the user format.
#include "mailbox/ConnectionSettings.h"
#include "settings/Settings.h"
#include "tests/import/RecordingClient.h"

#include <gtest/gtest.h>

namespace {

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
        EXPECT_EQ(client.GetTimeout(), static_cast<DWORD>(c.nTimeout));
        EXPECT_EQ(client.GetUserName(), c.pszExpectedUser);
        EXPECT_EQ(client.GetPassword(), "pw");
        // The file the client works on is not a connection setting.
        EXPECT_EQ(client.GetCurrentFileName(), "doc.tif");
        EXPECT_EQ(client.m_nConnects, 0);
    }
}

TEST(ConnectionSettings, AnEmptyLoginReplacesAnEarlierOne)
{
    CSettings settings = MakeSettings();
    settings.m_strUserFormat = "%03d";
    kv::test::CRecordingClient client;
    client.SetServer("old");
    client.SetUserName("old");
    client.SetPassword("old");
    kv::mailbox::ApplyConnectionSettings(settings, client);
    EXPECT_EQ(client.GetServer(), "");
    EXPECT_EQ(client.GetUserName(), "000");
    EXPECT_EQ(client.GetPassword(), "");
    EXPECT_EQ(client.GetPort(), CSettings::kDefaultPort);
    EXPECT_EQ(client.GetTimeout(), static_cast<DWORD>(CSettings::kDefaultTimeout));
}

}  // namespace
