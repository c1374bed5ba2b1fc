// A loadable module over the UI toolkit, as the data source is one: it opens a window on
// its UI thread, and closes its session or leaves the window open when it is unloaded.
#include "ui/dialogs/AboutDlg.h"
#include "ui/toolkit/UiThread.h"

#include <QObject>

#include <memory>

namespace {
std::unique_ptr<CAboutDlg> g_pAbout;
}

extern "C" __attribute__((visibility("default"))) int KvOpenWindow()
{
    return kv::ui::RunOnUiThread([] {
        g_pAbout = std::make_unique<CAboutDlg>();
        g_pAbout->Create(IDD_ABOUTBOX);
        g_pAbout->ShowWindow(SW_SHOW);
        // Timers work on the UI thread of every load.
        QObject object;
        const int nTimer = object.startTimer(50);
        object.killTimer(nTimer);
        return g_pAbout->IsWindowVisible() && nTimer != 0 ? 1 : 0;
    });
}

extern "C" __attribute__((visibility("default"))) void KvCloseSession()
{
    kv::ui::RunOnUiThread([] { g_pAbout.reset(); });
    kv::ui::ShutdownUiThread();
}
