// A host that exits while one of the source's windows is still open ends cleanly: the UI
// thread is ended before Qt's globals are destroyed.
#include "ui/dialogs/AboutDlg.h"
#include "ui/toolkit/UiThread.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace {

void ExitWithAWindowOpen()
{
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static std::unique_ptr<CAboutDlg> s_pDlg;
    kv::ui::RunOnUiThread([] {
        s_pDlg = std::make_unique<CAboutDlg>();
        s_pDlg->Create(IDD_ABOUTBOX);
        s_pDlg->ShowWindow(SW_SHOW);
    });
    std::exit(0);
}

TEST(ExitTest, ExitingWithAWindowOpenEndsCleanly)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(ExitWithAWindowOpen(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
