// The session object on its own: construction, its names, and its notifications.
#include "caps/CapCondition.h"
#include "tests/support/twainhost/TwainHost.h"
#include "twain/DSApp.h"
#include "twain/DataSource.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

using kv::twainhost::CChildProcess;

// Exercises session objects built directly in this process, without going through the source's
// entry function. The fixture starts the application object, then prepares an application identity
// with Id 7 and a source identity with Id 1234, which the tests look for again in the session and
// in the recorded notifications. The lock tests set this process against a helper program that
// tries to open the source and answers with a line of text. The environment is declared before the
// application object, so it is constructed first and destroyed last.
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
        // A missing answer becomes a text that equals neither expected outcome, so the caller's
        // comparison fails.
        if (!holder.ReadTaggedLine("holder: ", strLine)) return "no answer";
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
