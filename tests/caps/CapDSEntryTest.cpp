// The negotiation cases through DS_Entry of the built data source, with our test DSM, as a
// TWAIN application negotiates; plus the log lines that the capability requests write.
#include "tests/support/twainhost/TwainHost.h"

#include "CapNegotiator.h"

#include <gtest/gtest.h>
#include <malloc.h>

#include <algorithm>
#include <cstdlib>
#include <string>

namespace {

using kv::twainhost::CTwainApp;
using kv::twainhost::CTwainTestEnvironment;

constexpr unsigned int kLogLevelMode = 2;

// Carries each request through CTwainApp. The constructor leaves the DSM and the source open, so a
// new negotiator can take capability requests at once.
class CDSEntryNegotiator : public CNegotiator {
public:
    CDSEntryNegotiator()
    {
        // The configuration is written before the DSM and the source are opened, so it is already
        // in place when the source starts.
        m_env.WriteDebugConfig(kLogLevelMode);
        m_pApp = std::make_unique<CTwainApp>();
        Open();
    }
    ~CDSEntryNegotiator() override { m_pApp.reset(); }

    CapAnswer Send(TW_UINT16 wMsg, TW_CAPABILITY& cap) override
    {
        // The return code is stored first, then the condition is asked for, before a further
        // capability request could replace it.
        const TW_UINT16 wRC = m_pApp->Send(DG_CONTROL, DAT_CAPABILITY, wMsg, &cap);
        return {wRC, m_pApp->SourceCondition()};
    }
    void Reopen() override
    {
        // The DSM stays open; closing and reopening the source alone is what starts a new session.
        ASSERT_EQ(m_pApp->CloseDS(), TWRC_SUCCESS);
        ASSERT_EQ(m_pApp->OpenDS(), TWRC_SUCCESS);
    }
    // The heap may round a request up, so this is an upper bound on the size that was asked for,
    // not that size itself.
    std::size_t BlockSize(void* pBlock) const override { return malloc_usable_size(pBlock); }

    const CTwainTestEnvironment& Environment() const { return m_env; }
    CTwainApp& App() { return *m_pApp; }

private:
    // A separate void function because the ASSERT macros return from the function they stand in,
    // which a constructor does not allow.
    void Open()
    {
        ASSERT_EQ(m_pApp->OpenDSM(), TWRC_SUCCESS);
        ASSERT_EQ(m_pApp->OpenDS(), TWRC_SUCCESS);
    }

    CTwainTestEnvironment m_env;
    std::unique_ptr<CTwainApp> m_pApp;
};

// The lines of the log written since nFrom that contain the text.
std::vector<std::string> LinesWith(const std::vector<std::string>& lines, std::size_t nFrom, const std::string& strText)
{
    std::vector<std::string> found;
    for (std::size_t i = nFrom; i < lines.size(); ++i) {
        if (lines[i].find(strText) != std::string::npos) {
            found.push_back(lines[i]);
        }
    }
    return found;
}

bool EndsWith(const std::string& strText, const std::string& strEnd)
{
    // The length test comes first because the subtraction is unsigned: a text of 2 characters
    // against an ending of 3 would wrap to a huge offset.
    return strText.size() >= strEnd.size() &&
        strText.compare(strText.size() - strEnd.size(), strEnd.size(), strEnd) == 0;
}

class CapLog : public ::testing::Test {
protected:
    // Sends one capability request and answers the log lines it added.
    std::vector<std::string> Request(TW_UINT16 wMsg, TW_CAPABILITY& cap, TW_UINT16& wRC)
    {
        const std::size_t nBefore = m_app.Environment().LogLines().size();
        // Goes to the application directly, not through CDSEntryNegotiator::Send, so
        // SourceCondition is not called between the two readings of the log.
        wRC = m_app.App().Send(DG_CONTROL, DAT_CAPABILITY, wMsg, &cap);
        const std::vector<std::string> lines = m_app.Environment().LogLines();
        // With 7 lines before and 9 after, the last 2 are returned. The min keeps the start
        // iterator inside the vector if the log has become shorter.
        return {lines.begin() + static_cast<std::ptrdiff_t>(std::min(nBefore, lines.size())), lines.end()};
    }

    CDSEntryNegotiator m_app;
};

TEST_F(CapLog, GetWritesOneLineWithTheCapabilityName)
{
    TW_CAPABILITY cap{ICAP_PIXELTYPE, TWON_DONTCARE16, nullptr};
    TW_UINT16 wRC = 0;
    const auto lines = Request(MSG_GET, cap, wRC);
    ASSERT_EQ(wRC, TWRC_SUCCESS);
    std::free(cap.hContainer);
    const auto caps = LinesWith(lines, 0, "CDSCaps::");
    ASSERT_EQ(caps.size(), 1u);
    EXPECT_NE(caps[0].find(" log "), std::string::npos) << caps[0];
    // Comparing from the tab onwards leaves the front of the line open. The identifier is logged
    // in decimal: 0x0101 is 257.
    EXPECT_TRUE(EndsWith(caps[0], "\tCDSCaps::Get() CapId=257(ICAP_PIXELTYPE) : .")) << caps[0];
}

TEST_F(CapLog, SetWritesItsLineEvenWhenTheValueIsRefused)
{
    // An accepted value, a value outside the list and a capability that refuses MSG_SET must log
    // alike. wRC is filled but not compared here.
    struct {
        TW_UINT16 wCap;
        TW_UINT16 wItem;
        const char* pszLine;
    } const cases[] = {
        {ICAP_XFERMECH, TWSX_MEMORY, "\tCDSCaps::Set() CapId=259(ICAP_XFERMECH) : ."},
        {ICAP_XFERMECH, 5, "\tCDSCaps::Set() CapId=259(ICAP_XFERMECH) : ."},
        {CAP_SUPPORTEDCAPS, 1, "\tCDSCaps::Set() CapId=4101(CAP_SUPPORTEDCAPS) : ."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.wItem);
        auto* pValue = static_cast<TW_ONEVALUE*>(std::malloc(sizeof(TW_ONEVALUE)));
        pValue->ItemType = TWTY_UINT16;
        pValue->Item = c.wItem;
        TW_CAPABILITY cap{c.wCap, TWON_ONEVALUE, pValue};
        TW_UINT16 wRC = 0;
        const auto caps = LinesWith(Request(MSG_SET, cap, wRC), 0, "CDSCaps::");
        std::free(pValue);
        ASSERT_EQ(caps.size(), 1u);
        EXPECT_TRUE(EndsWith(caps[0], c.pszLine)) << caps[0];
    }
}

TEST_F(CapLog, OtherRequestsWriteOnlyTheEntryPointLine)
{
    struct {
        TW_UINT16 wCap;
        TW_UINT16 wMsg;
    } const cases[] = {
        {CAP_INDICATORS, MSG_GET},        {CAP_INDICATORS, MSG_SET},   {ICAP_PIXELTYPE, MSG_GETCURRENT},
        {ICAP_PIXELTYPE, MSG_GETDEFAULT}, {ICAP_PIXELTYPE, MSG_RESET}, {ICAP_PIXELTYPE, MSG_QUERYSUPPORT},
        {ICAP_PHYSICALWIDTH, MSG_GET},    {CAP_AUTOFEED, MSG_GET},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.wCap) + "/" + std::to_string(c.wMsg));
        TW_CAPABILITY cap{c.wCap, TWON_DONTCARE16, nullptr};
        TW_UINT16 wRC = 0;
        const auto lines = Request(c.wMsg, cap, wRC);
        // Requests that fail leave the handle null, and free() does nothing with a null pointer.
        std::free(cap.hContainer);
        EXPECT_TRUE(LinesWith(lines, 0, "CDSCaps::").empty());
        EXPECT_EQ(LinesWith(lines, 0, "DS_Entry(DG_CONTROL, DAT_CAPABILITY, ").size(), 1u);
    }
}

}  // namespace

// Outside the unnamed namespace so that the shared negotiation cases can link to it; their fixture
// calls it once per test.
std::unique_ptr<CNegotiator> MakeNegotiator()
{
    return std::make_unique<CDSEntryNegotiator>();
}
