// The saved password in the desktop's keyring: a real GNOME keyring in a private D-Bus session
// (with-keyring.sh starts both). Without them the keyring cases skip.
#include "settings/SecretService.h"
#include "settings/Settings.h"
#include "settings/UserKey.h"

#include "SettingsFolders.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

using kv::test::CErrLines;
using Lines = std::vector<std::string>;

namespace {

// Each call builds a fresh object over the same two stores, so what LoadSettings() gives comes
// from storage and not from an object that saved earlier.
CSettings MakeSettings()
{
    return CSettings(CAppProfile("Verdane", "Korvel 7020K"),
                     CSettingsStore("SOFTWARE\\Verdane\\Korvel 7020K\\", "KV7020K_Scan.ini"));
}

class KeyringTest : public ::testing::Test {
protected:
    // CSettingsFolders has already set KV_SECRET_SERVICE to "off" when this runs, because fixture
    // members are constructed before SetUp(). The variable must go first, or the check below would
    // look at a service that is switched off.
    void SetUp() override
    {
        ::unsetenv("KV_SECRET_SERVICE");
        if (!kv::settings::SecretServiceAvailable())
            GTEST_SKIP() << "no Secret Service in this session";
    }
    // Runs after a skipped test too, so "off" is back in place before another test of this process
    // starts.
    void TearDown() override { ::setenv("KV_SECRET_SERVICE", "off", 1); }
    // Saves a login as the session does at MSG_DISABLEDS.
    void SaveLogin(const std::string& strServer, int nBox, const std::string& strPassword, BOOL bSave = TRUE)
    {
        // Loading first makes each save start from what the previous login left, as a later
        // session would; the four login fields are then overwritten.
        CSettings settings = MakeSettings();
        settings.LoadSettings();
        settings.m_strServer = strServer;
        settings.m_nBoxNo = static_cast<std::int16_t>(nBox);
        settings.m_strPassword = strPassword;
        settings.m_bSavePasswd = bSave;
        settings.SaveSettings();
    }
    std::string Loaded()
    {
        CSettings settings = MakeSettings();
        settings.LoadSettings();
        return settings.m_strPassword;
    }
    std::string SerialNo() const { return m_user.GetProfileString("Server", "SerialNo", "<none>"); }
    std::optional<std::string> InKeyring(const std::string& strServer, int nBox) const
    {
        std::string strError;
        return kv::settings::LookupMailboxSecret(strServer, nBox, strError);
    }

    // Must stay the first member: its constructor points the folder variables at the fresh tree
    // before the members below are built.
    kv::test::CSettingsFolders m_folders;
    CErrLines m_log;
    CAppProfile m_user{"Verdane", "Korvel 7020K"};
};

}  // namespace

TEST_F(KeyringTest, TheSavedPasswordLivesInTheKeyringAndSerialNoOnlySaysSo)
{
    SaveLogin("10.0.0.7", 7, "pw 7 \"quoted\"");
    EXPECT_EQ(SerialNo(), kv::settings::kKeyringMarker);
    EXPECT_EQ(InKeyring("10.0.0.7", 7), "pw 7 \"quoted\"");
    EXPECT_EQ(Loaded(), "pw 7 \"quoted\"");
    // Nothing in the user's folder unlocks it: no key file is made, the password is in no file.
    EXPECT_FALSE(std::filesystem::exists(m_folders.UserDir() + "/" + kv::settings::kUserKeyFileName));
    for (const auto& entry : std::filesystem::recursive_directory_iterator(m_folders.Root())) {
        if (entry.is_regular_file()) {
            // Looks for the inner word only, so the password would still be found if a file stored
            // its quotation marks escaped.
            EXPECT_EQ(kv::test::ReadFileText(entry.path()).find("quoted"), std::string::npos) << entry.path();
        }
    }
    for (const std::string& strLine : m_log.Take())
        EXPECT_EQ(strLine.find("password"), std::string::npos) << strLine;
}

TEST_F(KeyringTest, EachServerAndMailboxKeepsItsOwnPassword)
{
    SaveLogin("10.0.0.7", 7, "seven");
    SaveLogin("10.0.0.7", 8, "eight");
    // The three logins differ in one part at a time: box 7 against 8 on one server, then server .7
    // against .9 with the same box. A lookup ignoring either part would return the wrong text.
    SaveLogin("10.0.0.9", 7, "other server");
    EXPECT_EQ(InKeyring("10.0.0.7", 7), "seven");
    EXPECT_EQ(InKeyring("10.0.0.7", 8), "eight");
    EXPECT_EQ(InKeyring("10.0.0.9", 7), "other server");
    // Server and box are saved along with the marker, so loading finds the entry of the last
    // login.
    EXPECT_EQ(Loaded(), "other server");
}

TEST_F(KeyringTest, SwitchingSavingOffRemovesThePasswordFromTheKeyring)
{
    SaveLogin("10.0.0.7", 7, "seven");
    // The entry has to exist here, otherwise its absence after the next save would prove nothing.
    ASSERT_EQ(InKeyring("10.0.0.7", 7), "seven");
    SaveLogin("10.0.0.7", 7, "seven", FALSE);
    EXPECT_EQ(SerialNo(), "<none>");
    EXPECT_EQ(InKeyring("10.0.0.7", 7), std::nullopt);
    EXPECT_EQ(Loaded(), "");
}

TEST_F(KeyringTest, WithoutASecretServiceTheKeyFileFormStays)
{
    ::setenv("KV_SECRET_SERVICE", "off", 1);
    SaveLogin("10.0.0.7", 7, "seven");
    const std::string strSerial = SerialNo();
    // Five characters of "seven" plus one start value, two digits each, make 12.
    EXPECT_EQ(strSerial.size(), 2u * (5 + 1));
    EXPECT_EQ(strSerial.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_EQ(Loaded(), "seven");
    // A marker whose keyring is not there now gives no password, and says why.
    ::unsetenv("KV_SECRET_SERVICE");
    SaveLogin("10.0.0.7", 7, "seven");
    // The rest of the test needs the marker in SerialNo, so it stops here if the key file form was
    // kept.
    ASSERT_EQ(SerialNo(), kv::settings::kKeyringMarker);
    ::setenv("KV_SECRET_SERVICE", "off", 1);
    // Drops the lines logged so far, so that the count below covers the one load that follows.
    m_log.Take();
    EXPECT_EQ(Loaded(), "");
    int nKeyringLines = 0;
    for (const std::string& strLine : m_log.Take())
        nKeyringLines += strLine.find("the saved password is not in the keyring") != std::string::npos ? 1 : 0;
    EXPECT_EQ(nKeyringLines, 1);
}
