// The dialogs' session over the settings: what the user did in a dialog lands in the settings
// field it belongs to, and the login sequence's scanner choice resets the login.
#include "settings/Settings.h"
#include "tests/import/RecordingClient.h"
#include "ui/dialogs/SettingsDialogSession.h"

#include <gtest/gtest.h>

namespace {

using kv::test::CRecordingClient;

// The session is given the same settings and client objects that the tests hold, so each test can
// set a field directly, act through m_session and read the outcome back from m_settings or
// m_client.
class SettingsDialogSessionTest : public ::testing::Test {
protected:
    SettingsDialogSessionTest()
    {
        // With this format mailbox number 7 becomes the user name "007", which the login test
        // expects in both the settings and the client.
        m_settings.m_strUserFormat = "%03d";
        // The two records take the indexes 0 and 1, so 2 is the first index past the end in the
        // scanner cases below.
        m_settings.AddScanner("10.0.0.1", "Hall");
        m_settings.AddScanner("10.0.0.2", "Office");
        m_settings.m_strServer = "10.0.0.1";
        m_settings.m_nCurrentScanner = 0;
        m_settings.m_nBoxNo = 5;
        m_settings.m_strPassword = "pw5";
        m_settings.m_bSavePasswd = TRUE;
    }

    CSettings m_settings{CAppProfile(), CSettingsStore("SOFTWARE\\KvDialogSessionTest\\", "KvDialogSessionTest.ini")};
    CRecordingClient m_client;
    // Declared last because members are initialised in declaration order: the settings and the
    // client have to exist before the session is built over them.
    CSettingsDialogSession m_session{m_settings, m_client};
};

TEST_F(SettingsDialogSessionTest, PlacementFolderAndColumnsAreKeptInTheSettings)
{
    // Before a position has been remembered, both coordinates read -1.
    EXPECT_EQ(m_session.SavedWindowCenter().x, -1);
    EXPECT_EQ(m_session.SavedWindowCenter().y, -1);
    m_session.RememberWindowCenter(POINT{400, 300});
    EXPECT_EQ(m_settings.m_nWndPos, (std::array<int, 2>{400, 300}));
    EXPECT_EQ(m_session.SavedWindowCenter().x, 400);

    m_session.ChooseSaveFolder("/data/scans");
    EXPECT_EQ(m_settings.m_strTempDir, "/data/scans");
    EXPECT_EQ(m_session.SaveFolder(), "/data/scans");

    m_session.RememberFileColumnWidths({140, 110, 60});
    EXPECT_EQ(m_settings.m_nFileCol, (std::array<int, 3>{140, 110, 60}));
    m_session.RememberScannerColumnWidths({90, 210});
    EXPECT_EQ(m_settings.m_nScannerCol, (std::array<int, 2>{90, 210}));
    EXPECT_EQ(m_session.ScannerColumnWidths(), (std::array<int, 2>{90, 210}));
    EXPECT_EQ(m_session.MailboxNumber(), 5);
}

TEST_F(SettingsDialogSessionTest, ARememberedLoginIsKeptAndGivenToTheClientWithTheConnection)
{
    // Port and timeout are set in the settings and not passed to RememberLogin, so finding them in
    // the client shows that the connection data went along with the login.
    m_settings.m_nPort = 2121;
    m_settings.m_nTimeout = 3000;
    m_session.RememberLogin(7, "ab12", FALSE);
    EXPECT_EQ(m_settings.m_nBoxNo, 7);
    EXPECT_EQ(m_settings.m_strUser, "007");
    EXPECT_EQ(m_settings.m_strPassword, "ab12");
    EXPECT_EQ(m_settings.m_bSavePasswd, FALSE);
    EXPECT_EQ(m_client.GetServer(), "10.0.0.1");
    EXPECT_EQ(m_client.GetPort(), 2121);
    EXPECT_EQ(m_client.GetTimeout(), 3000u);
    EXPECT_EQ(m_client.GetUserName(), "007");
    EXPECT_EQ(m_client.GetPassword(), "ab12");
    // Handing over the login only prepares the client; no connection is made.
    EXPECT_EQ(m_client.m_nConnects, 0);
    // Not saved: the login dialog opens without it next time.
    EXPECT_EQ(m_session.SavedPassword(), "");
    // The number and password are the same as before and only the flag differs: the settings keep
    // "ab12" either way, while SavedPassword gives it out only when the flag is set.
    m_session.RememberLogin(7, "ab12", TRUE);
    EXPECT_EQ(m_session.SavedPassword(), "ab12");
}

TEST_F(SettingsDialogSessionTest, ChoosingAScannerMakesItCurrentAndForgetsTheLogin)
{
    struct Case {
        const char* pszName;
        int nChosen;
        int nCurrent;
        const char* pszServer;
    };
    const Case cases[] = {
        {"the second record", 1, 1, "10.0.0.2"},
        {"the first record", 0, 0, "10.0.0.1"},
        // The list answered OK without a usable selection: the index stays, no server is known.
        {"no record", -1, 0, ""},
        {"past the end", 2, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        // The previous case emptied the login and the server, so each case starts again from a
        // full login on the first scanner.
        m_settings.m_nCurrentScanner = 0;
        m_settings.m_nBoxNo = 5;
        m_settings.m_bSavePasswd = TRUE;
        m_settings.m_strPassword = "pw5";
        m_settings.m_strServer = "10.0.0.1";
        m_client.SetServer("10.0.0.1");
        // The server is emptied in the settings and the client as soon as the choice begins,
        // before any record is selected.
        m_session.BeginScannerChoice();
        EXPECT_EQ(m_settings.m_strServer, "");
        EXPECT_EQ(m_client.GetServer(), "");
        m_session.SelectScanner(c.nChosen);
        EXPECT_EQ(m_settings.m_nCurrentScanner, c.nCurrent);
        EXPECT_EQ(m_settings.m_strServer, c.pszServer);
        EXPECT_EQ(m_client.GetServer(), c.pszServer);
        EXPECT_EQ(m_session.SavedBoxNo(), 0);
        EXPECT_EQ(m_session.IsPasswordSaved(), FALSE);
        EXPECT_EQ(m_settings.m_strPassword, "");
    }
}

TEST_F(SettingsDialogSessionTest, TheScannerRegistryChangesThroughTheSession)
{
    // The address belongs to record 1. Asked with index 1 the answer is no, with index 0 it is
    // yes: the record at the given index does not count as a duplicate of itself.
    EXPECT_TRUE(m_session.IsServerRegistered("10.0.0.2", 0));
    EXPECT_FALSE(m_session.IsServerRegistered("10.0.0.2", 1));
    m_session.AddScanner("10.0.0.3", "Lab");
    ASSERT_EQ(m_session.Scanners().size(), 3u);
    m_session.EditScanner(2, "10.0.0.4", "Lab 2");
    EXPECT_EQ(m_settings.Scanners()[2].m_strServer, "10.0.0.4");
    m_session.SetScannerSecurity(2, EScannerSecurity::Required);
    EXPECT_EQ(m_settings.Scanners()[2].m_eSecurity, EScannerSecurity::Required);
    // Deleting record 0 moves the others down by one, so "Office" goes from index 1 to 0 and the
    // count from 3 to 2.
    m_session.DeleteScanner(0);
    ASSERT_EQ(m_settings.GetScannerCount(), 2);
    EXPECT_EQ(m_settings.Scanners()[0].m_strName, "Office");
    EXPECT_TRUE(m_settings.IsListChanged());
}

}  // namespace
