/*
 * Checks the Windows-style time and id calls against the C library and the kernel, in one process
 * whose TZ setting the zone test changes and restores before its own check.
 */
#include "platform/LocalTime.h"
#include "platform/Thread.h"

#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <ctime>
#include <thread>

namespace {

TEST(TimeTest, LocalTimeMatchesTheCalendar)
{
    const std::time_t before = std::time(nullptr);
    SYSTEMTIME st;
    GetLocalTime(&st);
    const std::time_t after = std::time(nullptr);
    std::tm local{};
    localtime_r(&before, &local);
    // Only when both readings fall in the same second can no field have rolled over in between.
    if (before == after) {
        EXPECT_EQ(st.wYear, local.tm_year + 1900);
        EXPECT_EQ(st.wMonth, local.tm_mon + 1);
        EXPECT_EQ(st.wDay, local.tm_mday);
        EXPECT_EQ(st.wDayOfWeek, local.tm_wday);
        EXPECT_EQ(st.wHour, local.tm_hour);
        EXPECT_EQ(st.wMinute, local.tm_min);
    }
    EXPECT_LE(st.wSecond, 59);
    EXPECT_LE(st.wMilliseconds, 999);
}

TEST(TimeTest, LocalTimeFollowsTheTimeZone)
{
    const char* pszOld = std::getenv("TZ");
    // Copied, as a later setenv may invalidate the pointer getenv gave.
    const std::string strOld = pszOld != nullptr ? pszOld : "";
    SYSTEMTIME utc{};
    SYSTEMTIME tokyo{};
    // Read both twice in a row until no minute boundary falls between them.
    for (int nTry = 0; nTry < 3; ++nTry) {
        ::setenv("TZ", "UTC", 1);
        tzset();
        GetLocalTime(&utc);
        ::setenv("TZ", "JST-9", 1);
        tzset();
        GetLocalTime(&tokyo);
        // The zones differ by whole hours, so unequal minutes mean the clock moved on: 10:59 UTC,
        // then 20:00 in Tokyo, would give 10.
        if (utc.wMinute == tokyo.wMinute)
            break;
    }
    if (pszOld != nullptr)
        ::setenv("TZ", strOld.c_str(), 1);
    else
        ::unsetenv("TZ");
    tzset();
    // Adding 24 keeps the difference positive past midnight: 20 h UTC is 5 h in Tokyo, and (5 + 24
    // - 20) % 24 = 9.
    EXPECT_EQ((tokyo.wHour + 24 - utc.wHour) % 24, 9);
}

TEST(TimeTest, ThreadIdentifiersAreTheKernelsAndDiffer)
{
    const DWORD dwMain = GetCurrentThreadId();
    EXPECT_EQ(dwMain, static_cast<DWORD>(syscall(SYS_gettid)));
    DWORD dwOther = 0;
    std::thread([&] { dwOther = GetCurrentThreadId(); }).join();
    EXPECT_NE(dwOther, dwMain);
    EXPECT_EQ(GetCurrentProcessId(), static_cast<DWORD>(getpid()));
}

}  // namespace
