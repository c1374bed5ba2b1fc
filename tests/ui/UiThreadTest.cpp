// The UI thread: calls carried to it and waited for, exceptions passed back, direct calls on
// it, and a clean end and restart.
#include "tests/ui/support/UiAutomation.h"
#include "ui/toolkit/UiThread.h"

#include <QApplication>
#include <QPointer>
#include <QWidget>
#include <gtest/gtest.h>

#include <thread>

namespace {

class UiThreadTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { kv::uitest::UseOffscreenPlatform(); }
};

TEST_F(UiThreadTest, CarriesCallsToOneThreadAndBack)
{
    const auto uiThread = kv::ui::RunOnUiThread([] { return std::this_thread::get_id(); });
    EXPECT_NE(uiThread, std::this_thread::get_id());
    EXPECT_EQ(kv::ui::RunOnUiThread([] { return std::this_thread::get_id(); }), uiThread);
    EXPECT_TRUE(kv::ui::RunOnUiThread([] { return kv::ui::IsUiThread(); }));
    EXPECT_FALSE(kv::ui::IsUiThread());
    // A call made on the UI thread runs there directly, inside the outer call.
    const int nNested = kv::ui::RunOnUiThread([] { return kv::ui::RunOnUiThread([] { return 41; }) + 1; });
    EXPECT_EQ(nNested, 42);
}

TEST_F(UiThreadTest, PassesExceptionsBackToTheCaller)
{
    // Condition codes travel as bare integers.
    EXPECT_THROW(kv::ui::RunOnUiThread([]() -> int { throw 7; }), int);
    EXPECT_EQ(kv::ui::RunOnUiThread([] { return 5; }), 5);
}

TEST_F(UiThreadTest, ShutdownDestroysItsWindowsAndALaterCallStartsAgain)
{
    // A window left open is destroyed with the application object.
    QPointer<QWidget> pLeftOpen = kv::ui::RunOnUiThread([] {
        auto* pWidget = new QWidget();
        pWidget->show();
        return QPointer<QWidget>(pWidget);
    });
    const auto uiThread = kv::ui::RunOnUiThread([] { return std::this_thread::get_id(); });
    kv::ui::ShutdownUiThread();
    EXPECT_EQ(QCoreApplication::instance(), nullptr);
    EXPECT_TRUE(pLeftOpen.isNull());
    EXPECT_EQ(kv::ui::RunOnUiThread([] { return QApplication::topLevelWidgets().size(); }), 0);
    EXPECT_NE(QCoreApplication::instance(), nullptr);
    // The new application object lives on the same thread, where Qt's timers work.
    EXPECT_EQ(kv::ui::RunOnUiThread([] { return std::this_thread::get_id(); }), uiThread);
    EXPECT_TRUE(kv::ui::RunOnUiThread([] {
        QObject object;
        const int nTimer = object.startTimer(50);
        object.killTimer(nTimer);
        return nTimer != 0;
    }));
    EXPECT_TRUE(kv::ui::HasWidgets());
    kv::ui::ShutdownUiThread();
    kv::ui::ShutdownUiThread();
}

TEST_F(UiThreadTest, PumpingRunsWhatWasPostedMeanwhile)
{
    // Long work on the UI thread lets queued calls in through the pump.
    const int nSeen = kv::ui::RunOnUiThread([] {
        int n = 0;
        kv::ui::PostToUiThread([&n] { n = 1; });
        kv::ui::PumpWaitingMessages();
        return n;
    });
    EXPECT_EQ(nSeen, 1);
}

TEST_F(UiThreadTest, OffscreenNamedByTheEnvironmentCountsAsShowable)
{
    EXPECT_TRUE(kv::ui::CanShowWindows());
}

}  // namespace
