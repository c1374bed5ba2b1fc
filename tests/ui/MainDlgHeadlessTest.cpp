// Without a display the mailbox window cannot be shown: its creation fails, as for a window that
// cannot be made, and leaves the owner as it was.
#include "MainDlgFixture.h"

#include <QWidget>

#include <cstdlib>

namespace kv::uitest {
namespace {

TEST(MainDlgHeadlessTest, CreationFailsAndTheOwnerStaysEnabled)
{
    unsetenv("QT_QPA_PLATFORM");
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    ASSERT_FALSE(kv::ui::CanShowWindows());
    CTestSession session;
    kv::ui::RunOnUiThread([&session] {
        QWidget owner;
        CMainDlg dlg(session);
        EXPECT_FALSE(dlg.Create(static_cast<HWND>(&owner)));
        EXPECT_TRUE(owner.isEnabled());
        EXPECT_EQ(dlg.GetSafeHwnd(), nullptr);
    });
    kv::ui::ShutdownUiThread();
}

}  // namespace
}  // namespace kv::uitest
