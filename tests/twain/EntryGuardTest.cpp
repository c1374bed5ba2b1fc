// The entry point's guard and the names for the logs, inside one process without a manager.
#include "tests/support/twainhost/TwainHost.h"
#include "twain/DSApp.h"
#include "twain/EntryGuard.h"
#include "twain/ReportError.h"
#include "twain/TwainNames.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace {

// Sends faults of several types through the guard and checks the result and the condition code
// that come out, then pins the names and text numbers used for logs and error reports. The guard
// tests need the application object initialised first, because they read the condition code back
// from it. The name and text tests are plain lookups and use no fixture.
class EntryGuard : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_app.InitInstance()); }
    void TearDown() override { m_app.ExitInstance(); }

    kv::twainhost::CTwainTestEnvironment m_env;
    CDSApp m_app;
};

TEST_F(EntryGuard, ThrownFaultsBecomeFailuresWithTheirCondition)
{
    struct Case {
        const char* pszWhat;
        // A lambda without captures converts to this plain function pointer, so each row can carry
        // its own throwing code.
        void (*pfnThrow)();
        TW_UINT16 wCondition;
    };
    const Case cases[] = {
        {"condition code", [] { ThrowCondition(TWCC_BADCAP); }, TWCC_BADCAP},
        {"class library out of memory", [] { AfxThrowMemoryException(); }, TWCC_LOWMEMORY},
        {"std::bad_alloc", [] { throw std::bad_alloc(); }, TWCC_LOWMEMORY},
        {"std::runtime_error", [] { throw std::runtime_error("boom"); }, TWCC_BUMMER},
        {"an int", [] { throw 42; }, TWCC_BUMMER},
    };
    for (const Case& c : cases) {
        // Reset for each row, so that a code left by the row before cannot satisfy the check. The
        // two neighbouring TWCC_LOWMEMORY rows would otherwise hide a missing update.
        m_app.SetConditionCode(TWCC_SUCCESS);
        const TW_UINT16 wResult = CallGuarded([&]() -> TW_UINT16 {
            c.pfnThrow();
            // Reached only if the row's function does not throw; the result check below then
            // fails.
            return TWRC_SUCCESS;
        });
        EXPECT_EQ(wResult, TWRC_FAILURE) << c.pszWhat;
        EXPECT_EQ(m_app.GetConditionCode(), c.wCondition) << c.pszWhat;
    }
}

TEST_F(EntryGuard, AnswersPassThroughUntouched)
{
    // A code other than success is planted first, so the last check can tell a code left alone
    // from one that was reset.
    m_app.SetConditionCode(TWCC_SEQERROR);
    EXPECT_EQ(CallGuarded([] { return TWRC_XFERDONE; }), TWRC_XFERDONE);
    EXPECT_EQ(m_app.GetConditionCode(), TWCC_SEQERROR);
}

TEST(TwainNames, NamesAsTheStandardSpellsThem)
{
    EXPECT_STREQ(GetDGName(DG_CONTROL), "DG_CONTROL");
    EXPECT_STREQ(GetDGName(DG_AUDIO), "DG_AUDIO");
    // The lookup goes by exact value: 1 | 2 gives 3, which is no single group and gets the unknown
    // text, although both of its bits have names.
    EXPECT_STREQ(GetDGName(DG_CONTROL | DG_IMAGE), "DG_* unknown.");
    EXPECT_STREQ(GetDATName(DAT_NULL), "DAT_* unknown.");
    EXPECT_STREQ(GetDATName(DAT_CAPABILITY), "DAT_CAPABILITY");
    EXPECT_STREQ(GetDATName(DAT_PASSTHRU), "DAT_PASSTHRU");
    EXPECT_STREQ(GetDATName(DAT_EXTIMAGEINFO), "DAT_EXTIMAGEINFO");
    EXPECT_STREQ(GetDATName(DAT_AUDIONATIVEXFER), "DAT_AUDIONATIVEXFER");
    EXPECT_STREQ(GetDATName(0x0010), "DAT_* unknown.");
    EXPECT_STREQ(GetMSGName(MSG_NULL), "MSG_* unknown.");
    EXPECT_STREQ(GetMSGName(MSG_QUERYSUPPORT), "MSG_QUERYSUPPORT");
    EXPECT_STREQ(GetMSGName(MSG_DEVICEEVENT), "MSG_DEVICEEVENT");
    EXPECT_STREQ(GetMSGName(MSG_ENABLEDSUIONLY), "MSG_ENABLEDSUIONLY");
    EXPECT_STREQ(GetMSGName(MSG_RENAME), "MSG_RENAME");
    EXPECT_STREQ(GetMSGName(MSG_PASSTHRU), "MSG_PASSTHRU");
    EXPECT_STREQ(GetMSGName(0x0702), "MSG_* unknown.");
    EXPECT_STREQ(GetCAPName(CAP_XFERCOUNT), "CAP_XFERCOUNT");
    EXPECT_STREQ(GetCAPName(ICAP_XFERMECH), "ICAP_XFERMECH");
    EXPECT_STREQ(GetCAPName(CAP_POWERDOWNTIME), "CAP_POWERDOWNTIME");
    EXPECT_STREQ(GetCAPName(ICAP_BITDEPTH), "ICAP_BITDEPTH");
    EXPECT_STREQ(GetCAPName(ICAP_AUTOMATICROTATE), "ICAP_AUTOMATICROTATE");
    EXPECT_STREQ(GetCAPName(0x1102), "CAP_* unknown.");  // a gap of the standard
    EXPECT_STREQ(GetCAPName(0x1153), "CAP_* unknown.");
}

TEST(ReportErrorTexts, EveryConditionCodeHasItsText)
{
    struct Case {
        TW_UINT16 wCondition;
        unsigned int nId;
    };
    const Case cases[] = {
        {0, 160}, {1, 154}, {2, 156}, {3, 158},  {4, 157},  {5, 155},  {6, 151},
        {7, 161}, {8, 161}, {9, 152}, {10, 153}, {11, 159}, {12, 161}, {0xFFFF, 161},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ConditionTextId(c.wCondition), c.nId) << c.wCondition;
}

}  // namespace
