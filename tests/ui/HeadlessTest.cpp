// Without a display: the source falls back to off-screen windows that cannot be shown, and
// message boxes answer their default button instead of waiting for a user.
#include "platform/MessageBox.h"
#include "ui/toolkit/UiThread.h"

#include <QGuiApplication>
#include <gtest/gtest.h>

#include <cstdlib>

namespace {

TEST(HeadlessTest, NoDisplayMeansHiddenWindowsOnlyAndDefaultAnswers)
{
    unsetenv("QT_QPA_PLATFORM");
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    EXPECT_TRUE(kv::ui::HasWidgets());
    EXPECT_FALSE(kv::ui::CanShowWindows());
    EXPECT_EQ(kv::ui::RunOnUiThread([] { return QGuiApplication::platformName().toStdString(); }), "offscreen");
    EXPECT_EQ(::MessageBox(nullptr, "No one to ask.", "Caption", MB_YESNO | MB_DEFBUTTON2), IDNO);
    kv::ui::ShutdownUiThread();
}

TEST(HeadlessTest, ADisplayThatCannotBeReachedFallsBackInsteadOfEndingTheHost)
{
    unsetenv("QT_QPA_PLATFORM");
    unsetenv("WAYLAND_DISPLAY");
    setenv("DISPLAY", ":193", 1);
    EXPECT_FALSE(kv::ui::CanShowWindows());
    EXPECT_EQ(kv::ui::RunOnUiThread([] { return QGuiApplication::platformName().toStdString(); }), "offscreen");
    kv::ui::ShutdownUiThread();
}

}  // namespace
