// What the entry point writes to the debug log.
#include "tests/support/twainhost/TwainHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using kv::twainhost::CTwainApp;
using kv::twainhost::CTwainTestEnvironment;

// Sends requests to the source and reads back the lines it wrote to the debug log. Each test
// writes the debug configuration before it opens the source, then looks at the message parts of
// the lines, picked by level, or at the number of lines. Some requests fail on purpose, to show
// which failures leave an error line and which leave none. Splitting a line also checks its
// prefix, so a malformed line fails any test that reads messages.
constexpr unsigned int kModeAll = 7;

class EntryLog : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(m_app.OpenDSM(), TWRC_SUCCESS); }

    // The message parts of the lines at one level ("ERR", "log", "vbs"), checking the prefix
    // "yy/mm/dd hh:mm:ss.mmm LVL ttt  " of each line.
    std::vector<std::string> Messages(const std::string& strLevel) const
    {
        std::vector<std::string> astrOut;
        for (const std::string& strLine : m_env.LogLines()) {
            std::string strFoundLevel;
            std::string strMessage;
            EXPECT_TRUE(SplitLine(strLine, strFoundLevel, strMessage)) << strLine;
            if (strFoundLevel == strLevel)
                astrOut.push_back(strMessage);
        }
        return astrOut;
    }
    static bool SplitLine(const std::string& strLine, std::string& strLevel, std::string& strMessage)
    {
        const std::string strPattern = "dd/dd/dd dd:dd:dd.ddd ";
        if (strLine.size() < strPattern.size() + 4)
            return false;
        for (std::size_t i = 0; i < strPattern.size(); ++i) {
            const bool bDigit = strLine[i] >= '0' && strLine[i] <= '9';
            if (strPattern[i] == 'd' ? !bDigit : strLine[i] != strPattern[i])
                return false;
        }
        strLevel = strLine.substr(strPattern.size(), 3);
        if (strLevel != "ERR" && strLevel != "log" && strLevel != "vbs")
            return false;
        std::size_t nPos = strPattern.size() + 3;
        if (strLine[nPos++] != ' ')
            return false;
        const std::size_t nDigits = nPos;
        while (nPos < strLine.size() && strLine[nPos] >= '0' && strLine[nPos] <= '9')
            ++nPos;
        if (nPos - nDigits < 3 || strLine.compare(nPos, 2, "  ") != 0)
            return false;
        strMessage = strLine.substr(nPos + 2);
        return true;
    }
    bool HasMessage(const std::string& strLevel, const std::string& strMessage) const
    {
        const auto a = Messages(strLevel);
        return std::find(a.begin(), a.end(), strMessage) != a.end();
    }

    CTwainTestEnvironment m_env;
    CTwainApp m_app;
};

TEST_F(EntryLog, EveryTripletIsTracedByName)
{
    m_env.WriteDebugConfig(kModeAll);
    ASSERT_EQ(m_app.OpenDS(), TWRC_SUCCESS);
    TW_UINT32 dwScratch[8] = {};
    m_app.Send(DG_AUDIO, DAT_AUDIOINFO, MSG_GET, dwScratch);
    m_app.Send(3, DAT_IMAGEINFO, MSG_GET, dwScratch);
    m_app.Send(DG_CONTROL, 0x7777, 0x7777, dwScratch);
    m_app.Send(DG_CONTROL, DAT_CAPABILITY, 0x7777, dwScratch);
    ASSERT_EQ(m_app.CloseDS(), TWRC_SUCCESS);

    const std::vector<std::string> expected = {
        "DS_Entry(DG_CONTROL, DAT_IDENTITY, MSG_OPENDS)",       "DS_Entry(DG_AUDIO, DAT_AUDIOINFO, MSG_GET)",
        "DS_Entry(DG_* unknown., DAT_IMAGEINFO, MSG_GET)",      "DS_Entry(DG_CONTROL, DAT_* unknown., MSG_* unknown.)",
        "DS_Entry(DG_CONTROL, DAT_CAPABILITY, MSG_* unknown.)", "DS_Entry(DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS)",
    };
    for (const std::string& str : expected)
        EXPECT_TRUE(HasMessage("log", str)) << str;
    // Start and end lines of each load.
    EXPECT_TRUE(HasMessage("log", "----------  log start  ----------"));
    EXPECT_TRUE(HasMessage("log", "----------  log end  ----------"));
    EXPECT_TRUE(HasMessage("log", "RELEASE version."));
}

TEST_F(EntryLog, ProcessEventWritesNothing)
{
    m_env.WriteDebugConfig(kModeAll);
    ASSERT_EQ(m_app.OpenDS(), TWRC_SUCCESS);
    // Counted after the open, so the lines written while loading and opening do not enter the
    // comparison.
    const std::size_t nBefore = m_env.LogLines().size();
    int nEvent = 0;
    TW_EVENT twEvent{&nEvent, 0};
    EXPECT_EQ(m_app.Send(DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT, &twEvent), TWRC_NOTDSEVENT);
    EXPECT_EQ(m_env.LogLines().size(), nBefore);
}

TEST_F(EntryLog, FailuresReportTheirContextAndConditionTexts)
{
    m_env.WriteDebugConfig(kModeAll);
    ASSERT_EQ(m_app.OpenDS(), TWRC_SUCCESS);
    CTwainApp other("Other");
    ASSERT_EQ(other.OpenDSM(), TWRC_SUCCESS);
    EXPECT_EQ(other.OpenDS(), TWRC_FAILURE);
    TW_IDENTITY twId{};
    EXPECT_EQ(m_app.Send(DG_CONTROL, DAT_IDENTITY, MSG_USERSELECT, &twId), TWRC_FAILURE);
    // A second open by the same application fails and ends the session (the manager forgets
    // the source then), so nothing is left to close.
    TW_IDENTITY twSecond{};
    EXPECT_EQ(m_app.SendToDsm(DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &twSecond), TWRC_FAILURE);
    // This close fails as well, yet the list below has no fourth line for it.
    EXPECT_EQ(m_app.CloseDS(), TWRC_FAILURE);

    const std::vector<std::string> expected = {
        "General failure in response to MSG_OPENDS.  Source is connected to max possible apps. Scanner Driver Error",
        "General failure in response to DAT_IDENTITY.  Bad protocol error. Scanner Driver Error",
        "General failure in response to MSG_OPENDS.  DG DAT MSG is out of expected sequence. Scanner Driver Error",
    };
    // The whole list is compared, so the order matters and one additional error line fails the
    // test.
    EXPECT_EQ(Messages("ERR"), expected);
}

TEST_F(EntryLog, SessionCheckAndUnservedTripletsReportNothing)
{
    m_env.WriteDebugConfig(kModeAll);
    ASSERT_EQ(m_app.OpenDS(), TWRC_SUCCESS);
    TW_UINT32 dwScratch[8] = {};
    m_app.Send(DG_CONTROL, DAT_PARENT, MSG_GET, dwScratch);
    m_app.Send(DG_IMAGE, DAT_CIECOLOR, MSG_GET, dwScratch);
    TW_IDENTITY twStranger = m_app.Identity();
    // Only the Id differs from the real application, so the Id alone makes this a stranger.
    twStranger.Id = 4242;
    m_app.CallSourceDirect(&twStranger, DG_CONTROL, DAT_PENDINGXFERS, MSG_GET, dwScratch);
    // Handlers that report every request they get are not reached by another application.
    EXPECT_EQ(m_app.CallSourceDirect(&twStranger, DG_CONTROL, DAT_XFERGROUP, MSG_GET, dwScratch), TWRC_FAILURE);
    EXPECT_EQ(m_app.CallSourceDirect(&twStranger, DG_IMAGE, DAT_PALETTE8, MSG_GET, dwScratch), TWRC_FAILURE);
    EXPECT_EQ(m_app.CallSourceDirect(&twStranger, DG_IMAGE, DAT_IMAGEFILEXFER, MSG_GET, nullptr), TWRC_FAILURE);
    EXPECT_EQ(m_app.SourceCondition(), TWCC_BADPROTOCOL);
    // The stranger's close must not end the session; the owner's successful close on the next line
    // proves that it was still open.
    m_app.CallSourceDirect(&twStranger, DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &m_app.Source());
    ASSERT_EQ(m_app.CloseDS(), TWRC_SUCCESS);
    EXPECT_TRUE(Messages("ERR").empty());
}

TEST_F(EntryLog, MachineLockRefusalReportsNothing)
{
    m_env.WriteDebugConfig(kModeAll);
    kv::twainhost::CChildProcess holder(KV_SESSION_HOLDER_PATH, {});
    std::string strLine;
    ASSERT_TRUE(holder.ReadTaggedLine("holder: ", strLine));
    // The helper must have its session before the open below is tried, otherwise there would be no
    // lock to meet.
    ASSERT_EQ(strLine, "open 0 0");
    EXPECT_EQ(m_app.OpenDS(), TWRC_FAILURE);
    EXPECT_EQ(m_app.DsmCondition(), TWCC_MAXCONNECTIONS);
    EXPECT_TRUE(Messages("ERR").empty());
}

TEST_F(EntryLog, ModeZeroWritesNoFile)
{
    m_env.WriteDebugConfig(0);
    ASSERT_EQ(m_app.OpenDS(), TWRC_SUCCESS);
    TW_IDENTITY twSecond{};
    // With mode 7 this same failure writes an error line. It is provoked here so that an empty log
    // means silence and not merely a lack of events.
    m_app.SendToDsm(DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &twSecond);
    // The second open ended the session.
    EXPECT_EQ(m_app.CloseDS(), TWRC_FAILURE);
    EXPECT_TRUE(m_env.LogLines().empty());
}

}  // namespace
