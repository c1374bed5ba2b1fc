// The data source seen by an application: DS_Entry through the test DSM.
#include "tests/support/twainhost/TwainHost.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

using kv::twainhost::CChildProcess;
using kv::twainhost::CTwainApp;
using kv::twainhost::CTwainTestEnvironment;

class EntryPoint : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(m_app.OpenDSM(), TWRC_SUCCESS); }
    // The source's DS_Entry as another application (an Id the manager never gave).
    TW_UINT16 CallAsStranger(TW_UINT32 DG, TW_UINT16 DAT, TW_UINT16 MSG, TW_MEMREF pData)
    {
        TW_IDENTITY twStranger = m_app.Identity();
        twStranger.Id = 4242;
        return m_app.CallSourceDirect(&twStranger, DG, DAT, MSG, pData);
    }
    TW_UINT16 ConditionAfterDirect()
    {
        TW_STATUS twStatus{};
        m_app.CallSourceDirect(nullptr, DG_CONTROL, DAT_STATUS, MSG_GET, &twStatus);
        return twStatus.ConditionCode;
    }

    CTwainTestEnvironment m_env;
    CTwainApp m_app;
};

// The Id is a parameter because it is the one checked field that varies: 0 without a session, the
// manager's number while one is open.
void ExpectDefaultIdentity(const TW_IDENTITY& id, TW_UINT32 dwId)
{
    EXPECT_EQ(+id.Id, dwId);
    EXPECT_EQ(id.Version.MajorNum, 1);
    EXPECT_EQ(id.Version.MinorNum, 0);
    EXPECT_EQ(id.Version.Language, TWLG_USA);
    EXPECT_EQ(id.Version.Country, TWCY_USA);
    EXPECT_STREQ(id.Version.Info, "0.1");
    EXPECT_EQ(id.ProtocolMajor, 1);
    EXPECT_EQ(id.ProtocolMinor, 8);
    EXPECT_EQ(+id.SupportedGroups, DG_CONTROL | DG_IMAGE);
    EXPECT_STREQ(id.Manufacturer, "Verdane");
    EXPECT_STREQ(id.ProductFamily, "Korvel");
    EXPECT_STREQ(id.ProductName, "Korvel 7020K");
}

// --- Identity

TEST_F(EntryPoint, IdentityBeforeOpenIsTheDefaultWithIdZeroEvenForANullOrigin)
{
    TW_IDENTITY twId;
    // The record is filled with a pattern first, so the checks prove that the source wrote the
    // fields. In a zeroed record the Id would already be the expected 0.
    std::memset(&twId, 0xAB, sizeof twId);
    ASSERT_EQ(m_app.CallSourceDirect(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_GET, &twId), TWRC_SUCCESS);
    ExpectDefaultIdentity(twId, 0);
}

TEST_F(EntryPoint, ManagerFindsTheSourceByItsIdentity)
{
    TW_IDENTITY twFirst{};
    ASSERT_EQ(m_app.SendToDsm(DG_CONTROL, DAT_IDENTITY, MSG_GETFIRST, &twFirst), TWRC_SUCCESS);
    ExpectDefaultIdentity(twFirst, 0);
    TW_IDENTITY twNext{};
    // The list ends after one entry, so the manager finds exactly one source in the test
    // environment.
    EXPECT_EQ(m_app.SendToDsm(DG_CONTROL, DAT_IDENTITY, MSG_GETNEXT, &twNext), TWRC_ENDOFLIST);
}

TEST_F(EntryPoint, IdentityAfterOpenIsTheOneTheManagerGave)
{
    ASSERT_EQ(m_app.OpenDS("Korvel 7020K"), TWRC_SUCCESS);
    EXPECT_NE(+m_app.Source().Id, 0u);
    TW_IDENTITY twId{};
    ASSERT_EQ(m_app.Send(DG_CONTROL, DAT_IDENTITY, MSG_GET, &twId), TWRC_SUCCESS);
    // Compares every byte, including those behind the ends of the strings. The source must
    // therefore return the very record it was opened with, not one rebuilt from the same texts.
    EXPECT_EQ(0, std::memcmp(&twId, &m_app.Source(), sizeof(TW_IDENTITY)));
    ExpectDefaultIdentity(twId, +m_app.Source().Id);
    // A null origin reads it too.
    TW_IDENTITY twNull{};
    ASSERT_EQ(m_app.CallSourceDirect(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_GET, &twNull), TWRC_SUCCESS);
    EXPECT_EQ(+twNull.Id, +m_app.Source().Id);
    EXPECT_EQ(m_app.CloseDS(), TWRC_SUCCESS);
    TW_IDENTITY twAfter{};
    ASSERT_EQ(m_app.CallSourceDirect(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_GET, &twAfter), TWRC_SUCCESS);
    // The Id falls back to 0 once the session is gone, so the opened identity does not outlast it.
    EXPECT_EQ(+twAfter.Id, 0u);
}

TEST_F(EntryPoint, UnsupportedIdentityMessageIsABadProtocol)
{
    m_app.HoldSource();
    TW_IDENTITY twId{};
    // The manager answers this message when it lists sources. Sent straight to the source, it is
    // refused.
    EXPECT_EQ(m_app.CallSourceDirect(&m_app.Identity(), DG_CONTROL, DAT_IDENTITY, MSG_GETFIRST, &twId), TWRC_FAILURE);
    EXPECT_EQ(ConditionAfterDirect(), TWCC_BADPROTOCOL);
}

// --- Opening and closing

TEST_F(EntryPoint, SecondOpenFromTheSameApplicationIsASequenceError)
{
    ASSERT_EQ(m_app.OpenDS(), TWRC_SUCCESS);
    TW_IDENTITY twSource{};
    EXPECT_EQ(m_app.SendToDsm(DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &twSource), TWRC_FAILURE);
    EXPECT_EQ(m_app.DsmCondition(), TWCC_SEQERROR);
    // The manager forgets a source whose MSG_OPENDS failed, and the session ended with it:
    // nothing is left open, and the source opens again.
    EXPECT_EQ(m_app.SourceCondition(), TWCC_SEQERROR);
    EXPECT_EQ(m_app.CloseDS(), TWRC_FAILURE);
    EXPECT_EQ(m_app.OpenDS(), TWRC_SUCCESS);
    EXPECT_EQ(m_app.CloseDS(), TWRC_SUCCESS);
}

TEST_F(EntryPoint, OpenFromAnotherApplicationFindsMaxConnections)
{
    ASSERT_EQ(m_app.OpenDS(), TWRC_SUCCESS);
    CTwainApp other("Other Application");
    ASSERT_EQ(other.OpenDSM(), TWRC_SUCCESS);
    // Both applications live in one process, so the Ids given by the manager are what tells them
    // apart.
    EXPECT_NE(+other.Identity().Id, +m_app.Identity().Id);
    EXPECT_EQ(other.OpenDS(), TWRC_FAILURE);
    EXPECT_EQ(other.DsmCondition(), TWCC_MAXCONNECTIONS);
    EXPECT_EQ(m_app.CloseDS(), TWRC_SUCCESS);
    // Once closed, the other application gets it.
    EXPECT_EQ(other.OpenDS(), TWRC_SUCCESS);
    EXPECT_EQ(other.CloseDS(), TWRC_SUCCESS);
}

TEST_F(EntryPoint, CloseWithoutASessionIsASequenceError)
{
    m_app.HoldSource();
    TW_IDENTITY twSource{};
    EXPECT_EQ(m_app.CallSourceDirect(&m_app.Identity(), DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &twSource),
              TWRC_FAILURE);
    EXPECT_EQ(ConditionAfterDirect(), TWCC_SEQERROR);
}

TEST_F(EntryPoint, CloseFromAnotherApplicationLeavesTheSessionOpen)
{
    ASSERT_EQ(m_app.OpenDS(), TWRC_SUCCESS);
    EXPECT_EQ(CallAsStranger(DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &m_app.Source()), TWRC_FAILURE);
    EXPECT_EQ(m_app.SourceCondition(), TWCC_BADPROTOCOL);
    TW_IDENTITY twId{};
    ASSERT_EQ(m_app.Send(DG_CONTROL, DAT_IDENTITY, MSG_GET, &twId), TWRC_SUCCESS);
    // A source without a session would answer with Id 0, so finding the manager's Id here proves
    // that the session survived the stranger's close.
    EXPECT_EQ(+twId.Id, +m_app.Source().Id);
    EXPECT_EQ(m_app.CloseDS(), TWRC_SUCCESS);
}

TEST_F(EntryPoint, OpenNeedsAnOriginAndASourceIdentity)
{
    m_app.HoldSource();
    TW_IDENTITY twSource{};
    // The two calls each leave out one of the required records, first the origin and then the
    // source identity, and both must end in TWCC_BADVALUE.
    EXPECT_EQ(m_app.CallSourceDirect(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &twSource), TWRC_FAILURE);
    EXPECT_EQ(ConditionAfterDirect(), TWCC_BADVALUE);
    EXPECT_EQ(m_app.CallSourceDirect(&m_app.Identity(), DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, nullptr), TWRC_FAILURE);
    EXPECT_EQ(ConditionAfterDirect(), TWCC_BADVALUE);
    // Neither left a session behind.
    m_app.ReleaseSource();
    EXPECT_EQ(m_app.OpenDS(), TWRC_SUCCESS);
}

// --- DAT_STATUS

TEST_F(EntryPoint, StatusRepeatsTheLastFailureAndDoesNotClearIt)
{
    ASSERT_EQ(m_app.OpenDS(), TWRC_SUCCESS);
    EXPECT_EQ(m_app.SourceCondition(), TWCC_SUCCESS);
    EXPECT_EQ(m_app.Send(DG_CONTROL, DAT_PARENT, MSG_GET, nullptr), TWRC_FAILURE);
    EXPECT_EQ(m_app.SourceCondition(), TWCC_BADPROTOCOL);
    // Asked a second time on purpose: reading the condition must not reset it.
    EXPECT_EQ(m_app.SourceCondition(), TWCC_BADPROTOCOL);
    // Both fields start at 0xFFFF, so the checks below prove that the call wrote them, the
    // reserved one included.
    TW_STATUS twStatus{0xFFFF, 0xFFFF};
    ASSERT_EQ(m_app.Send(DG_CONTROL, DAT_STATUS, MSG_GETCURRENT, &twStatus), TWRC_SUCCESS);  // any message
    EXPECT_EQ(twStatus.ConditionCode, TWCC_BADPROTOCOL);
    EXPECT_EQ(twStatus.Reserved, 0);
}

TEST_F(EntryPoint, StatusNeedsItsRecord)
{
    m_app.HoldSource();
    EXPECT_EQ(m_app.CallSourceDirect(&m_app.Identity(), DG_CONTROL, DAT_STATUS, MSG_GET, nullptr), TWRC_FAILURE);
    // The failed status request records a condition of its own, which a second request with a
    // proper record then reads.
    EXPECT_EQ(ConditionAfterDirect(), TWCC_BADVALUE);
}

TEST_F(EntryPoint, AnyNonControlGroupFirstClearsTheCondition)
{
    ASSERT_EQ(m_app.OpenDS(), TWRC_SUCCESS);
    EXPECT_EQ(m_app.Send(DG_CONTROL, DAT_PARENT, MSG_GET, nullptr), TWRC_FAILURE);
    ASSERT_EQ(m_app.SourceCondition(), TWCC_BADPROTOCOL);
    // A DG_IMAGE triplet with a null record: the check after the clearing sets BADVALUE.
    EXPECT_EQ(m_app.Send(DG_IMAGE, DAT_IMAGEINFO, MSG_GET, nullptr), TWRC_FAILURE);
    EXPECT_EQ(m_app.SourceCondition(), TWCC_BADVALUE);
}

TEST_F(EntryPoint, OnlyNonControlSuccessesClearTheCondition)
{
    ASSERT_EQ(m_app.OpenDS(), TWRC_SUCCESS);
    // A successful DG_CONTROL triplet without a condition of its own keeps the last failure.
    EXPECT_EQ(m_app.Send(DG_CONTROL, DAT_PARENT, MSG_GET, nullptr), TWRC_FAILURE);
    // The earlier failure must still be readable after this success, so a condition code alone
    // does not tell whether the latest call failed. Callers have to look at the result first.
    TW_IDENTITY twId{};
    ASSERT_EQ(m_app.Send(DG_CONTROL, DAT_IDENTITY, MSG_GET, &twId), TWRC_SUCCESS);
    EXPECT_EQ(m_app.SourceCondition(), TWCC_BADPROTOCOL);
    // A successful DG_IMAGE triplet clears it.
    TW_IMAGELAYOUT twLayout{};
    ASSERT_EQ(m_app.Send(DG_IMAGE, DAT_IMAGELAYOUT, MSG_GET, &twLayout), TWRC_SUCCESS);
    EXPECT_EQ(m_app.SourceCondition(), TWCC_SUCCESS);
}

// --- Routing and the session check

TEST_F(EntryPoint, UnservedTripletsAreBadProtocol)
{
    ASSERT_EQ(m_app.OpenDS(), TWRC_SUCCESS);
    struct Case {
        TW_UINT32 DG;
        TW_UINT16 DAT;
        TW_UINT16 MSG;
    };
    // A real buffer is passed so that a missing record cannot be the reason for a refusal; that
    // would give TWCC_BADVALUE instead of TWCC_BADPROTOCOL.
    TW_UINT32 dwScratch[64] = {};
    const Case cases[] = {
        {DG_AUDIO, DAT_AUDIOINFO, MSG_GET},
        {3, DAT_IMAGEINFO, MSG_GET},  // a combination of groups
        {0x8000, DAT_CAPABILITY, MSG_GET},
        {DG_CONTROL, DAT_PARENT, MSG_OPENDSM},
        {DG_CONTROL, DAT_EVENT, MSG_GET},
        {DG_CONTROL, DAT_PASSTHRU, MSG_PASSTHRU},
        {DG_CONTROL, 0x7777, MSG_GET},
        {DG_CONTROL, DAT_CAPABILITY, MSG_QUERYSUPPORT},  // only the five negotiation messages
        {DG_CONTROL, DAT_CAPABILITY, MSG_GETFIRST},
        {DG_CONTROL, DAT_CAPABILITY, MSG_GETNEXT},
        {DG_IMAGE, DAT_CIECOLOR, MSG_GET},
        {DG_IMAGE, DAT_GRAYRESPONSE, MSG_SET},
        {DG_IMAGE, DAT_RGBRESPONSE, MSG_RESET},
        {DG_IMAGE, DAT_JPEGCOMPRESSION, MSG_GET},
        {DG_IMAGE, DAT_EXTIMAGEINFO, MSG_GET},
        {DG_IMAGE, 0x0199, MSG_GET},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(m_app.Send(c.DG, c.DAT, c.MSG, dwScratch), TWRC_FAILURE) << c.DG << "/" << c.DAT;
        EXPECT_EQ(m_app.SourceCondition(), TWCC_BADPROTOCOL) << c.DG << "/" << c.DAT;
    }
}

// The session triplets of both tables, each with a record large enough for any of them.
struct SessionTriplet {
    TW_UINT32 DG;
    TW_UINT16 DAT;
    TW_UINT16 MSG;
};
constexpr SessionTriplet kSessionTriplets[] = {
    {DG_CONTROL, DAT_CAPABILITY, MSG_GET},
    {DG_CONTROL, DAT_PENDINGXFERS, MSG_GET},
    {DG_CONTROL, DAT_SETUPMEMXFER, MSG_GET},
    {DG_CONTROL, DAT_SETUPFILEXFER, MSG_GET},
    {DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS},
    {DG_CONTROL, DAT_XFERGROUP, MSG_GET},
    {DG_IMAGE, DAT_IMAGEINFO, MSG_GET},
    {DG_IMAGE, DAT_IMAGELAYOUT, MSG_GET},
    {DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET},
    {DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET},
};

TEST_F(EntryPoint, SessionTripletsWithoutASessionFailTheCheck)
{
    m_app.HoldSource();
    // These are 320 * 4 = 1280 zeroed bytes. As the record is not null, the expected
    // TWCC_BADPROTOCOL can only come from the missing session.
    TW_UINT32 dwScratch[320] = {};
    for (const SessionTriplet& t : kSessionTriplets) {
        EXPECT_EQ(m_app.CallSourceDirect(&m_app.Identity(), t.DG, t.DAT, t.MSG, dwScratch), TWRC_FAILURE) << t.DAT;
        EXPECT_EQ(ConditionAfterDirect(), TWCC_BADPROTOCOL) << t.DAT;
    }
}

TEST_F(EntryPoint, SessionCheckComparesTheApplicationId)
{
    ASSERT_EQ(m_app.OpenDS(), TWRC_SUCCESS);
    for (const SessionTriplet& t : kSessionTriplets) {
        // Another application, even with a null record, is turned away by the check.
        EXPECT_EQ(CallAsStranger(t.DG, t.DAT, t.MSG, nullptr), TWRC_FAILURE) << t.DAT;
        EXPECT_EQ(m_app.SourceCondition(), TWCC_BADPROTOCOL) << t.DAT;
        // So is a null origin.
        EXPECT_EQ(m_app.CallSourceDirect(nullptr, t.DG, t.DAT, t.MSG, nullptr), TWRC_FAILURE) << t.DAT;
        EXPECT_EQ(m_app.SourceCondition(), TWCC_BADPROTOCOL) << t.DAT;
        // The session's application passes the check and reaches the missing record.
        EXPECT_EQ(m_app.Send(t.DG, t.DAT, t.MSG, nullptr), TWRC_FAILURE) << t.DAT;
        // The code changes from the TWCC_BADPROTOCOL of the two calls before, so it was set by
        // this call and is not a leftover.
        EXPECT_EQ(m_app.SourceCondition(), TWCC_BADVALUE) << t.DAT;
    }
}

TEST_F(EntryPoint, ProcessEventWithoutASessionIsNotASourceEvent)
{
    m_app.HoldSource();
    EXPECT_EQ(m_app.CallSourceDirect(&m_app.Identity(), DG_CONTROL, DAT_STATUS, MSG_GETFIRST, nullptr), TWRC_FAILURE);
    ASSERT_EQ(ConditionAfterDirect(), TWCC_BADVALUE);
    int nEvent = 0;
    TW_EVENT twEvent{&nEvent, 0x1234};
    EXPECT_EQ(m_app.CallSourceDirect(&m_app.Identity(), DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT, &twEvent),
              TWRC_NOTDSEVENT);
    EXPECT_EQ(twEvent.TWMessage, 0x1234);
    EXPECT_EQ(m_app.CallSourceDirect(&m_app.Identity(), DG_IMAGE, DAT_NULL, MSG_PROCESSEVENT, nullptr),
              TWRC_NOTDSEVENT);
    EXPECT_EQ(ConditionAfterDirect(), TWCC_BADVALUE);  // untouched
}

TEST_F(EntryPoint, ProcessEventForAnotherWindowIsNotASourceEvent)
{
    ASSERT_EQ(m_app.OpenDS(), TWRC_SUCCESS);
    int nEvent = 0;
    TW_EVENT twEvent{&nEvent, 0x1234};
    EXPECT_EQ(m_app.Send(DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT, &twEvent), TWRC_NOTDSEVENT);
}

// --- Loading and unloading

bool IsSourceLoaded(const std::string& strPath)
{
    void* h = dlopen(strPath.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (h == nullptr)
        return false;
    dlclose(h);
    return true;
}

TEST_F(EntryPoint, SourceLoadsAndUnloadsSeveralTimesInOneProcess)
{
    // Repeated so that anything an unload leaves behind has a chance to disturb the next load.
    for (int nRound = 0; nRound < 4; ++nRound) {
        const int nLoads = m_app.LoadCount();
        ASSERT_EQ(m_app.OpenDS(), TWRC_SUCCESS) << nRound;
        EXPECT_TRUE(IsSourceLoaded(m_app.SourcePath()));
        // Greater, and not exactly one more, so the check does not depend on how often the manager
        // loads the source for one open.
        EXPECT_GT(m_app.LoadCount(), nLoads);
        TW_IDENTITY twId{};
        ASSERT_EQ(m_app.Send(DG_CONTROL, DAT_IDENTITY, MSG_GET, &twId), TWRC_SUCCESS);
        EXPECT_EQ(+twId.Id, +m_app.Source().Id);
        ASSERT_EQ(m_app.CloseDS(), TWRC_SUCCESS) << nRound;
        EXPECT_FALSE(IsSourceLoaded(m_app.SourcePath())) << "the module stayed loaded after MSG_CLOSEDS";
        // Equal counts mean that each load so far was matched by an unload, including any the
        // manager made while searching for the source.
        EXPECT_EQ(m_app.LoadCount(), m_app.UnloadCount());
    }
}

std::string HolderPath()
{
    return KV_SESSION_HOLDER_PATH;
}

TEST_F(EntryPoint, SecondProcessIsRefusedWhileASessionIsOpen)
{
    ASSERT_EQ(m_app.OpenDS(), TWRC_SUCCESS);
    {
        CChildProcess holder(HolderPath(), {});
        std::string strLine;
        ASSERT_TRUE(holder.ReadTaggedLine("holder: ", strLine));
        EXPECT_EQ(strLine, "open 1 4");  // TWRC_FAILURE, TWCC_MAXCONNECTIONS
        // The refused helper has no session to close, so it must exit with 0 without being told
        // to.
        EXPECT_EQ(holder.Wait(), 0);
    }
    ASSERT_EQ(m_app.CloseDS(), TWRC_SUCCESS);
    CChildProcess holder(HolderPath(), {});
    std::string strLine;
    ASSERT_TRUE(holder.ReadTaggedLine("holder: ", strLine));
    EXPECT_EQ(strLine, "open 0 0");
    holder.WriteLine("close");
    ASSERT_TRUE(holder.ReadTaggedLine("holder: ", strLine));
    EXPECT_EQ(strLine, "closed 0");
}

TEST_F(EntryPoint, SessionOfAnotherProcessKeepsThisOneOut)
{
    CChildProcess holder(HolderPath(), {});
    std::string strLine;
    ASSERT_TRUE(holder.ReadTaggedLine("holder: ", strLine));
    ASSERT_EQ(strLine, "open 0 0");
    EXPECT_EQ(m_app.OpenDS(), TWRC_FAILURE);
    EXPECT_EQ(m_app.DsmCondition(), TWCC_MAXCONNECTIONS);
    // A refused open must not leave the module loaded in this process.
    EXPECT_FALSE(IsSourceLoaded(m_app.SourcePath()));
    holder.WriteLine("close");
    ASSERT_TRUE(holder.ReadTaggedLine("holder: ", strLine));
    EXPECT_EQ(strLine, "closed 0");
    // The other process has to be gone before the source is opened again, so the last check cannot
    // meet a lock that is still held.
    EXPECT_EQ(holder.Wait(), 0);
    EXPECT_EQ(m_app.OpenDS(), TWRC_SUCCESS);
}

TEST_F(EntryPoint, UnloadingWithASessionOpenReleasesTheMachineLock)
{
    // Loaded by hand and not through the manager, so the test itself decides when the module goes
    // away.
    void* hSource = dlopen(m_app.SourcePath().c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(hSource, nullptr);
    const auto pfnEntry = reinterpret_cast<DSENTRYPROC>(dlsym(hSource, "DS_Entry"));
    ASSERT_NE(pfnEntry, nullptr);
    TW_IDENTITY twSource{};
    // Takes the place of the Id that the manager would have filled in.
    twSource.Id = 77;
    ASSERT_EQ(pfnEntry(&m_app.Identity(), DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &twSource), TWRC_SUCCESS);
    // After this line pfnEntry must not be called, because the code it points to is no longer
    // loaded.
    dlclose(hSource);  // no MSG_CLOSEDS
    // Stops the test if something else still holds the module, since the helper's answer would
    // then say nothing about unloading.
    ASSERT_FALSE(IsSourceLoaded(m_app.SourcePath()));
    CChildProcess holder(HolderPath(), {});
    std::string strLine;
    ASSERT_TRUE(holder.ReadTaggedLine("holder: ", strLine));
    EXPECT_EQ(strLine, "open 0 0");
}

}  // namespace
