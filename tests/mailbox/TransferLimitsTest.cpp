// The limits of an operation on a server (overall allowance, low-speed rule) and the masking of
// the password in reply texts.
#include "platform/inet/InternetException.h"
#include "platform/inet/SecretMask.h"
#include "platform/inet/TransferLimits.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace std::chrono_literals;
using kv::inet::CLowSpeedGuard;
using kv::inet::COperationBudget;

// Turns a thrown CInternetException into its error code, and a call that returns normally into 0,
// so that success and failure compare alike. Another exception type passes through and fails the
// test.
DWORD ErrorOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const CInternetException& e) {
        return e.m_dwError;
    }
    return 0;
}

TEST(TransferLimits, TheOverallAllowanceIsThirtyTimeOutsOfWaiting)
{
    // 30 times 100 ms gives 3000. After 2999 ms one millisecond is left; when that is spent too,
    // MillisecondsLeft throws instead of returning 0.
    COperationBudget budget(100);
    EXPECT_EQ(budget.MillisecondsLeft(), 3000);
    budget.Spend(2999ms);
    EXPECT_EQ(budget.MillisecondsLeft(), 1);
    budget.Spend(1ms);
    EXPECT_EQ(ErrorOf([&] { budget.MillisecondsLeft(); }), ERROR_INTERNET_TIMEOUT);
    budget.Begin();  // the next operation has its own
    EXPECT_EQ(budget.MillisecondsLeft(), 3000);
    // No limit for an unlimited time-out, however long it waited.
    for (const DWORD dwUnlimited : {0u, 0x80000000u, 0xFFFFFFFFu}) {
        // Zero and values with the top bit set count as unlimited, and -1 stands for "no limit" in
        // the answer.
        COperationBudget unlimited(dwUnlimited);
        unlimited.Spend(1000h);
        EXPECT_EQ(unlimited.MillisecondsLeft(), -1);
    }
    // The longest time-out a user can set cannot overflow it.
    EXPECT_EQ(COperationBudget(0x7FFFFFFF).MillisecondsLeft(), 0x7FFFFFFF);
}

TEST(TransferLimits, AStreamBelowTheLowSpeedForAWholeWindowFails)
{
    struct Case {
        const char* pszName;
        DWORD dwTimeout;
        std::vector<std::pair<std::size_t, std::chrono::milliseconds>> receives;  // bytes, waited
        DWORD dwError;                                                            // of the last receive
    };
    // A window is as long as the time-out and is judged once it is full: 10 bytes in 999 ms still
    // pass, in 1000 ms they fail. Bytes add up within a window, so 256 + 256 in 2000 ms pass where
    // 1 + 1 fail, and 600 early bytes cover the idle 1990 ms after them. The 1000 bytes of a
    // finished window do not help the next one.
    const std::vector<Case> cases = {
        {"one byte a second", 2000, {{1, 1000ms}, {1, 1000ms}}, ERROR_INTERNET_TIMEOUT},
        {"just fast enough", 2000, {{256, 1000ms}, {256, 1000ms}}, 0},
        {"a burst carries the window", 2000, {{600, 10ms}, {0, 1990ms}}, 0},
        {"the next window starts afresh", 1000, {{1000, 1000ms}, {10, 999ms}}, 0},
        {"and must bring its own share", 1000, {{1000, 1000ms}, {10, 1000ms}}, ERROR_INTERNET_TIMEOUT},
        {"no time-out: 20-second windows", 0, {{100, 19000ms}}, 0},
        {"no time-out: still the rule", 0, {{100, 20000ms}}, ERROR_INTERNET_TIMEOUT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        // A guard adds up bytes and time over its receives, so each case needs its own.
        CLowSpeedGuard guard(c.dwTimeout);
        DWORD dwError = 0;
        for (const auto& receive : c.receives)
            dwError = ErrorOf([&] { guard.Account(receive.first, receive.second); });
        EXPECT_EQ(dwError, c.dwError);
    }
    // The idle limit of one wait: the time-out, or the window when there is none.
    EXPECT_EQ(CLowSpeedGuard(300).IdleLimit(), 300u);
    // Compared with the guard's own constant; the 19000 and 20000 ms cases above pin its length to
    // 20 seconds.
    EXPECT_EQ(CLowSpeedGuard(0).IdleLimit(), CLowSpeedGuard::kWindowWithoutTimeout);
}

TEST(SecretMask, HidesThePasswordInAnyCaseAndAcrossTheLinesOfAReply)
{
    struct Case {
        const char* pszText;
        const char* pszSecret;
        const char* pszMasked;
    };
    // The mask is eight stars whatever the length of the secret, so "1234" and "hunter2" look the
    // same. A secret broken over two lines is matched across the line feed and the reply code or
    // blanks that follow it; those stay, and each half gets its own stars. A secret that itself
    // looks like a reply code, "530-1", is still masked, and an empty one leaves the text as it
    // is.
    const std::vector<Case> cases = {
        {"500 Bad password 'hunter2' for user", "hunter2", "500 Bad password '********' for user"},
        {"500 Bad password HUNTER2", "hunter2", "500 Bad password ********"},
        {"530-Password hun\n530 ter2 refused", "hunter2", "530-Password ********\n530 ******** refused"},
        {"530-Password hun\n   TER2\n530 End", "hunter2", "530-Password ********\n   ********\n530 End"},
        {"421-1234\n421 1234", "1234", "421-********\n421 ********"},
        {"530-1 bad", "530-1", "******** bad"},
        {"230 welcome", "hunter2", "230 welcome"},
        {"230 hunter2 hunter2", "", "230 hunter2 hunter2"},
        {"", "x", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(kv::inet::MaskSecret(c.pszText, c.pszSecret), c.pszMasked) << c.pszText;
}

}  // namespace
