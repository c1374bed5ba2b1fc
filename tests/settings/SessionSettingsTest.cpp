// The session holds the settings: MSG_OPENDS through the entry point loads them from the three
// stores, and the session's SaveSettings writes them back.
#include "settings/Settings.h"
#include "twain/DSApp.h"
#include "twain/DataSource.h"
#include "twain/EntryPoint.h"

#include "SettingsFolders.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TW_IDENTITY MakeIdentity(TW_UINT32 dwId, const char* pszProduct)
{
    TW_IDENTITY identity{};
    identity.Id = dwId;
    identity.ProtocolMajor = 1;
    identity.ProtocolMinor = 8;
    identity.SupportedGroups = DG_CONTROL | DG_IMAGE;
    // Copies at most one byte less than the field; the last byte stays zero from the
    // initialisation, so even a cut name is terminated.
    std::strncpy(identity.ProductName, pszProduct, sizeof identity.ProductName - 1);
    return identity;
}

class SessionSettingsTest : public ::testing::Test {
protected:
    // The variable has to be set before InitInstance(), or the lock could land in a folder shared
    // with other test programs.
    void SetUp() override
    {
        // The machine-wide session lock lives with this test's folders, apart from other tests.
        ::setenv("KV_RUNTIME_DIR", m_folders.Root().c_str(), 1);
        ASSERT_TRUE(m_app.InitInstance());
    }
    // Called before the members are destroyed, so the application shuts down while its folders
    // still exist.
    void TearDown() override { m_app.ExitInstance(); }

    // A failed open is recorded but does not stop the test, so callers check the returned pointer
    // before using it.
    CDataSource* Open()
    {
        TW_IDENTITY twSource = MakeIdentity(7, "Korvel 7020K");
        EXPECT_EQ(DSEntryPoint(&m_twApp, DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &twSource), TWRC_SUCCESS);
        return m_app.GetSession();
    }
    void Close() { EXPECT_EQ(DSEntryPoint(&m_twApp, DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, nullptr), TWRC_SUCCESS); }

    // Declared before m_app, so the folder variables are set before the application object is
    // built and the tree is removed only after it is gone.
    kv::test::CSettingsFolders m_folders;
    CDSApp m_app;
    TW_IDENTITY m_twApp = MakeIdentity(3, "Settings test");
};

}  // namespace

TEST_F(SessionSettingsTest, OpeningTheSourceLoadsTheSettingsAndSaveWritesThemBack)
{
    // Settings as a previous session left them, in all three stores.
    {
        // Uses the names that the session is expected to choose by itself; RegRoot() and
        // ProfileFile() are compared with them below. The seeding object is gone before the source
        // opens, so the values can only come from storage.
        CSettings seed(CAppProfile("Verdane", "Korvel 7020K"),
                       CSettingsStore("SOFTWARE\\Verdane\\Korvel 7020K\\", "KV7020K_Scan.ini"));
        seed.m_strServer = "10.0.0.2";
        seed.m_strUser = "005";
        seed.m_bSavePasswd = TRUE;
        seed.m_strPassword = "pw5";
        seed.m_nBoxNo = 5;
        seed.m_strTempDir = "/data/scans";
        seed.m_nWndPos = {400, 300};
        seed.m_nTimeout = 3000;
        seed.m_nPort = 2121;
        seed.m_nMaxBoxNo = 40;
        seed.AddScanner("10.0.0.1", "Hall");
        seed.AddScanner("10.0.0.2", "Office");
        seed.SaveSettings();
    }

    CDataSource* pSession = Open();
    ASSERT_NE(pSession, nullptr);
    CSettings& settings = pSession->GetSettings();
    EXPECT_EQ(settings.m_strServer, "10.0.0.2");
    EXPECT_EQ(settings.m_strUser, "005");
    EXPECT_EQ(settings.m_strPassword, "pw5");
    EXPECT_EQ(settings.m_nBoxNo, 5);
    EXPECT_EQ(settings.m_strTempDir, "/data/scans");
    EXPECT_EQ(settings.m_nWndPos, (std::array<int, 2>{400, 300}));
    EXPECT_EQ(settings.m_nTimeout, 3000);
    EXPECT_EQ(settings.m_nPort, 2121);
    EXPECT_EQ(settings.m_nMaxBoxNo, 40);
    ASSERT_EQ(settings.GetScannerCount(), 2);
    EXPECT_EQ(settings.m_nCurrentScanner, 1);
    EXPECT_EQ(settings.Store().RegRoot(), "SOFTWARE\\Verdane\\Korvel 7020K\\");
    EXPECT_EQ(settings.Store().ProfileFile(), "KV7020K_Scan.ini");

    settings.m_nBoxNo = 6;
    // Removing "Hall" moves "Office" from index 1 to 0, which the reopened session must show both
    // in its list and in its current scanner.
    settings.DeleteScanner(0);
    // The explicit call is needed, because closing the source does not save.
    pSession->SaveSettings();
    Close();

    CDataSource* pAgain = Open();
    ASSERT_NE(pAgain, nullptr);
    EXPECT_EQ(pAgain->GetSettings().m_nBoxNo, 6);
    ASSERT_EQ(pAgain->GetSettings().GetScannerCount(), 1);
    EXPECT_EQ(pAgain->GetSettings().Scanners()[0].m_strName, "Office");
    EXPECT_EQ(pAgain->GetSettings().m_nCurrentScanner, 0);
    Close();
}

TEST_F(SessionSettingsTest, ClosingDoesNotSave)
{
    CDataSource* pSession = Open();
    ASSERT_NE(pSession, nullptr);
    // The folders are fresh, so this is the built-in default and not a stored value.
    EXPECT_EQ(pSession->GetSettings().m_nTimeout, 20000);
    pSession->GetSettings().m_nBoxNo = 9;
    Close();
    CDataSource* pAgain = Open();
    ASSERT_NE(pAgain, nullptr);
    // Back at the default 0: the 9 lived only in the closed session, and the new one read the
    // stores again.
    EXPECT_EQ(pAgain->GetSettings().m_nBoxNo, 0);
    Close();
}
