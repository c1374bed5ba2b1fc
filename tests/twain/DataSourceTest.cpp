// The session object on its own: construction, its names, and its notifications.
#include "caps/CapCondition.h"
#include "tests/import/RecordingClient.h"
#include "tests/support/twainhost/TwainHost.h"
#include "twain/DSApp.h"
#include "twain/DataSource.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

using kv::test::CRecordingClient;
using kv::twainhost::CChildProcess;

class DataSource : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_app.InitInstance());
        m_twApp.Id = 7;
        std::strcpy(m_twApp.ProductName, "Unit Test");
        m_twSource = m_app.GetDefaultIdentity();
        // Set after the assignment above, which replaces the whole record and would overwrite an
        // earlier Id.
        m_twSource.Id = 1234;
    }
    void TearDown() override { m_app.ExitInstance(); }

    // What a second process sees when it tries to open the source now.
    static std::string SecondProcessOpens()
    {
        CChildProcess holder(KV_SESSION_HOLDER_PATH, {});
        std::string strLine;
        if (!holder.ReadTaggedLine("holder: ", strLine))
            return "no answer";
        return strLine;
    }

    kv::twainhost::CTwainTestEnvironment m_env;
    CDSApp m_app;
    TW_IDENTITY m_twApp{};
    TW_IDENTITY m_twSource{};
};

TEST_F(DataSource, StartsInStateFourWithItsIdentitiesAndNames)
{
    CDataSource session(m_twApp, m_twSource);
    EXPECT_EQ(session.GetState(), DS_STATE_4);
    // The unary plus yields a plain value, so the reference parameters of EXPECT_EQ do not bind to
    // the record's field itself.
    EXPECT_EQ(+session.GetAppIdentity().Id, 7u);
    EXPECT_STREQ(session.GetAppIdentity().ProductName, "Unit Test");
    EXPECT_EQ(+session.GetSourceIdentity().Id, 1234u);
    EXPECT_EQ(session.GetRegistryKeyPath(), "SOFTWARE\\Verdane\\Korvel 7020K\\");
    EXPECT_EQ(session.GetProfileName(), "KV7020K_Scan.ini");
    EXPECT_EQ(session.GetFileXferFormat(), TWFF_BMP);
    const std::string& strName = session.GetFileXferName();
    // This must stop the test on failure: for a shorter name, size() - 8 would wrap around and
    // substr would throw. Only the ending is compared, because the folder depends on the
    // environment.
    ASSERT_GE(strName.size(), 8u);
    EXPECT_EQ(strName.substr(strName.size() - 8), "/Qal.bmp");
    EXPECT_FALSE(session.IsFeederLoaded());
}

TEST_F(DataSource, HoldsTheMachineLockForItsWholeLife)
{
    {
        CDataSource session(m_twApp, m_twSource);
        EXPECT_EQ(SecondProcessOpens(), "open 1 4");  // TWRC_FAILURE, TWCC_MAXCONNECTIONS
    }
    EXPECT_EQ(SecondProcessOpens(), "open 0 0");
}

TEST_F(DataSource, ConstructionThrowsMaxConnectionsWhileAnotherProcessHoldsTheLock)
{
    CChildProcess holder(KV_SESSION_HOLDER_PATH, {});
    std::string strLine;
    ASSERT_TRUE(holder.ReadTaggedLine("holder: ", strLine));
    ASSERT_EQ(strLine, "open 0 0");
    try {
        CDataSource session(m_twApp, m_twSource);
        // Reached only when the constructor does not throw; without it a successful open would go
        // unnoticed.
        ADD_FAILURE() << "the session opened beside another process's";
    } catch (const CCapCondition& condition) {
        EXPECT_EQ(condition.Code(), TWCC_MAXCONNECTIONS);
    }
    // The helper keeps its session until it reads this line. Its answer and its exit are both
    // awaited, so the last construction cannot race the release of the lock.
    holder.WriteLine("close");
    ASSERT_TRUE(holder.ReadTaggedLine("holder: ", strLine));
    EXPECT_EQ(strLine, "closed 0");
    holder.Wait();
    EXPECT_NO_THROW(CDataSource(m_twApp, m_twSource));
}

TEST_F(DataSource, NotifiesTheApplicationThroughTheManager)
{
    kv::twainhost::CTwainApp host;  // loads the test DSM that KV_TWAIN_DSM names
    host.ClearNotifications();
    CDataSource session(m_twApp, m_twSource);
    session.NotifyDSM(MSG_XFERREADY);
    session.NotifyDSM(MSG_CLOSEDSREQ);
    const auto aRecorded = host.Notifications();
    ASSERT_EQ(aRecorded.size(), 2u);
    EXPECT_EQ(aRecorded[0].dwSourceId, 1234u);
    EXPECT_EQ(aRecorded[0].dwAppId, 7u);
    EXPECT_EQ(aRecorded[0].wMsg, MSG_XFERREADY);
    EXPECT_EQ(aRecorded[1].wMsg, MSG_CLOSEDSREQ);
}

TEST_F(DataSource, WorksThroughTheMailboxClientItsFactoryMakes)
{
    CRecordingClient* pClient = nullptr;
    CDataSource session(m_twApp, m_twSource, [&pClient] {
        auto pMade = std::make_unique<CRecordingClient>();
        pClient = pMade.get();
        return pMade;
    });
    ASSERT_NE(pClient, nullptr);
    EXPECT_EQ(&session.GetMailboxClient(), pClient);

    // The chosen files of an import become the client's current file in turn.
    session.SelectFiles({"a.tif", "b.tif"});
    EXPECT_EQ(pClient->GetCurrentFileName(), "a.tif");
    EXPECT_EQ(session.GetChosenFiles(), (std::vector<std::string>{"a.tif", "b.tif"}));
    EXPECT_TRUE(session.AdvanceFile());
    EXPECT_EQ(pClient->GetCurrentFileName(), "b.tif");
    EXPECT_FALSE(session.AdvanceFile());

    pClient->m_kept = {"b.tif"};
    std::string strFailed;
    EXPECT_FALSE(session.DeleteMailboxFiles({"a.tif", "b.tif"}, strFailed));
    EXPECT_EQ(strFailed, "\nb.tif");
    EXPECT_EQ(pClient->m_astrRemoveAsked, (std::vector<std::string>{"a.tif", "b.tif"}));
}

TEST_F(DataSource, AFactoryThatMakesNoClientFailsTheOpenAndFreesTheLock)
{
    try {
        CDataSource session(m_twApp, m_twSource, [] { return std::unique_ptr<CMailboxClient>(); });
        ADD_FAILURE() << "a session without a mailbox client opened";
    } catch (const CCapCondition& condition) {
        EXPECT_EQ(condition.Code(), TWCC_LOWMEMORY);
    }
    EXPECT_EQ(SecondProcessOpens(), "open 0 0");
}

TEST_F(DataSource, UnattendedEnableConnectsTheFactorysClientWithTheSavedLogin)
{
    CRecordingClient* pClient = nullptr;
    CDataSource session(m_twApp, m_twSource, [&pClient] {
        // Two documents that cannot be fetched: each is passed over and nothing is transferred.
        auto pMade = std::make_unique<CRecordingClient>(std::vector<std::string>{"a.tif", "b.tif"});
        pClient = pMade.get();
        return pMade;
    });
    CSettings& settings = session.GetSettings();
    settings.m_bSavePasswd = TRUE;
    settings.m_strServer = "10.0.0.9";
    settings.m_nPort = 2121;
    settings.m_strUser.clear();
    settings.m_strUserFormat = "%03d";
    settings.m_nBoxNo = 12;
    settings.m_strPassword = "pw";
    settings.m_nTimeout = 4321;

    TW_USERINTERFACE twUI{};
    twUI.ShowUI = FALSE;
    EXPECT_EQ(session.OnUserInterface(MSG_ENABLEDS, twUI), TWRC_SUCCESS);
    EXPECT_EQ(pClient->m_nConnects, 1);
    EXPECT_EQ(pClient->GetServer(), "10.0.0.9");
    EXPECT_EQ(pClient->GetPort(), 2121);
    EXPECT_EQ(pClient->GetUserName(), "012");
    EXPECT_EQ(pClient->GetPassword(), "pw");
    EXPECT_EQ(pClient->GetTimeout(), 4321u);
    // Every listed document was chosen, tried and passed over; the source waits to be closed.
    EXPECT_EQ(session.GetChosenFiles(), (std::vector<std::string>{"a.tif", "b.tif"}));
    EXPECT_EQ(pClient->GetCurrentFileName(), "b.tif");
    EXPECT_TRUE(pClient->m_astrRemoveAsked.empty());
    EXPECT_EQ(session.GetState(), DS_STATE_5);
    EXPECT_EQ(session.OnUserInterface(MSG_DISABLEDS, twUI), TWRC_SUCCESS);
    EXPECT_EQ(session.GetState(), DS_STATE_4);
}

TEST_F(DataSource, MissingManagerIsPassedOverInSilence)
{
    setenv("KV_TWAIN_DSM", (m_env.Root() + "/no-such-manager.so").c_str(), 1);
    CDataSource session(m_twApp, m_twSource);
    session.NotifyDSM(MSG_XFERREADY);  // nothing to see, nothing to crash
    // A library without DSM_Entry is passed over too.
    setenv("KV_TWAIN_DSM", kv::twainhost::BuiltSourcePath().c_str(), 1);
    session.NotifyDSM(MSG_CLOSEDSREQ);
    SUCCEED();
}

}  // namespace
