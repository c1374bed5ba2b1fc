// A TWAIN application in a process of its own, for the source's life inside a host: it opens
// the built source through the test DSM and plays one scenario, named by its first argument,
// reporting on its output with lines that start with "host: ". The environment (KV_* folders,
// the saved login) comes from the parent test. The callback records the TWAIN state that this
// application believes it is in when each notification arrives.
//
//   exit-window        enable with the window shown, then exit(0) at once
//   exit-unattended    enable unattended, wait for MSG_XFERREADY, then exit(0)
//   end-window         enable with the window shown, disable, close, return from main
//   end-unattended     enable unattended, transfer nothing, disable, close, return from main
//   enable             enable with the window shown and report the answer and the
//                      notifications of the next seconds ("host: enable <rc> <cc> <ms>",
//                      "host: notify <msg> <state>"), then disable and close
//   enable-unattended  the same with ShowUI FALSE
//   reopen             MSG_OPENDS twice, MSG_CLOSEDS, MSG_OPENDS again
//   import-closeds     enable with the window shown, press its Import button for every listed
//   import-disableds   document (the source's window is driven through Qt, as a user would),
//                      and send MSG_CLOSEDS (or MSG_DISABLEDS, then MSG_CLOSEDS) while the
//                      download runs: "host: <triplet> <rc> <ms>"
#include "tests/support/twainhost/TwainHost.h"

#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QTreeWidget>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// The state this application believes the source is in. A call to the source and the state
// it leads to are one step of this application (g_call held); a notification is taken between
// steps, and one that arrives while a call has not yet returned is recorded with state -1.
std::atomic<int> g_nState{3};
std::timed_mutex g_call;

struct Received {
    TW_UINT16 wMsg;
    int nState;
};
std::mutex g_mutex;
std::vector<Received> g_received;

TW_UINT16 OnNotification(pTW_IDENTITY, pTW_IDENTITY, TW_UINT32, TW_UINT16, TW_UINT16 MSG, TW_MEMREF)
{
    int nState = -1;
    if (g_call.try_lock_for(std::chrono::seconds(2))) {
        nState = g_nState.load();
        g_call.unlock();
    }
    std::lock_guard lock(g_mutex);
    g_received.push_back({MSG, nState});
    return TWRC_SUCCESS;
}

std::vector<Received> ReceivedSoFar()
{
    std::lock_guard lock(g_mutex);
    return g_received;
}

// Waits up to nSeconds for a notification with wMsg.
bool WaitFor(TW_UINT16 wMsg, int nSeconds)
{
    const auto deadline = Clock::now() + std::chrono::seconds(nSeconds);
    while (Clock::now() < deadline) {
        for (const Received& r : ReceivedSoFar())
            if (r.wMsg == wMsg)
                return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

void Say(const std::string& strLine)
{
    std::printf("host: %s\n", strLine.c_str());
    std::fflush(stdout);
}

TW_UINT16 Enable(kv::twainhost::CTwainApp& app, bool bShowUI, long* pnMillis = nullptr)
{
    TW_USERINTERFACE twUI{};
    twUI.ShowUI = bShowUI ? 1 : 0;
    const std::lock_guard step(g_call);
    const auto start = Clock::now();
    const TW_UINT16 wResult = app.Send(DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, &twUI);
    if (pnMillis != nullptr)
        *pnMillis =
            static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
    if (wResult == TWRC_SUCCESS)
        g_nState = 5;
    return wResult;
}

TW_UINT16 Disable(kv::twainhost::CTwainApp& app)
{
    TW_USERINTERFACE twUI{};
    const std::lock_guard step(g_call);
    const TW_UINT16 wResult = app.Send(DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &twUI);
    if (wResult == TWRC_SUCCESS)
        g_nState = 4;
    return wResult;
}

bool Open(kv::twainhost::CTwainApp& app)
{
    if (app.OpenDSM() != TWRC_SUCCESS)
        return false;
    TW_CALLBACK twCallback{};
    twCallback.CallBackProc = reinterpret_cast<TW_MEMREF>(&OnNotification);
    if (app.OpenDS() != TWRC_SUCCESS)
        return false;
    g_nState = 4;
    return app.Send(DG_CONTROL, DAT_CALLBACK, MSG_REGISTER_CALLBACK, &twCallback) == TWRC_SUCCESS;
}

void ReportNotifications()
{
    for (const Received& r : ReceivedSoFar())
        Say("notify " + std::to_string(r.wMsg) + " " + std::to_string(r.nState));
}

int EnableAndReport(kv::twainhost::CTwainApp& app, bool bShowUI)
{
    long nMillis = 0;
    const TW_UINT16 wResult = Enable(app, bShowUI, &nMillis);
    const TW_UINT16 wCondition = wResult == TWRC_SUCCESS ? TWCC_SUCCESS : app.SourceCondition();
    Say("enable " + std::to_string(wResult) + " " + std::to_string(wCondition) + " " + std::to_string(nMillis));
    // Whatever follows the enabling arrives within a moment.
    WaitFor(bShowUI ? MSG_CLOSEDSREQ : MSG_XFERREADY, 3);
    ReportNotifications();
    if (wResult == TWRC_SUCCESS)
        Say("disable " + std::to_string(Disable(app)));
    Say("close " + std::to_string(app.CloseDS()));
    return 0;
}

// Selects every document of the source's visible window and presses Import, on the UI
// thread that owns the window; answers at once (the import runs there meanwhile).
void PressImport()
{
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [] {
        for (QWidget* pWindow : QApplication::topLevelWidgets()) {
            if (!pWindow->isVisible() || qobject_cast<QDialog*>(pWindow) == nullptr)
                continue;
            for (QTreeWidget* pList : pWindow->findChildren<QTreeWidget*>())
                pList->selectAll();
            for (QPushButton* pButton : pWindow->findChildren<QPushButton*>())
                if (pButton->text() == "&Import")
                    pButton->click();
        }
        },
        Qt::QueuedConnection);
}

}  // namespace

int main(int argc, char** argv)
{
    const std::string strScenario = argc > 1 ? argv[1] : "";
    kv::twainhost::CTwainApp app("Lifecycle Host");
    if (strScenario == "reopen") {
        if (app.OpenDSM() != TWRC_SUCCESS)
            return 1;
        Say("open " + std::to_string(app.OpenDS()));
        const TW_UINT16 wSecond = app.OpenDS();
        Say("second " + std::to_string(wSecond) + " " + std::to_string(app.SourceCondition()));
        Say("close " + std::to_string(app.CloseDS()));
        Say("again " + std::to_string(app.OpenDS()));
        Say("close " + std::to_string(app.CloseDS()));
        return 0;
    }
    if (!Open(app)) {
        Say("open failed");
        return 1;
    }
    if (strScenario == "enable")
        return EnableAndReport(app, true);
    if (strScenario == "enable-unattended")
        return EnableAndReport(app, false);
    if (strScenario == "exit-window") {
        Say("enable " + std::to_string(Enable(app, true)));
        std::exit(0);
    }
    if (strScenario == "exit-unattended") {
        Say("enable " + std::to_string(Enable(app, false)));
        Say(WaitFor(MSG_XFERREADY, 20) ? "ready" : "not ready");
        std::exit(0);
    }
    if (strScenario == "end-window" || strScenario == "end-unattended") {
        Say("enable " + std::to_string(Enable(app, strScenario == "end-window")));
        if (strScenario == "end-unattended")
            WaitFor(MSG_XFERREADY, 20);
        Say("disable " + std::to_string(Disable(app)));
        Say("close " + std::to_string(app.CloseDS()));
        Say("closedsm " + std::to_string(app.CloseDSM()));
        return 0;
    }
    if (strScenario == "import-closeds" || strScenario == "import-disableds") {
        Say("enable " + std::to_string(Enable(app, true)));
        PressImport();
        // The download of the slow server is under way.
        std::this_thread::sleep_for(std::chrono::milliseconds(700));
        const auto start = Clock::now();
        const bool bDisable = strScenario == "import-disableds";
        const TW_UINT16 wResult = bDisable ? Disable(app) : app.CloseDS();
        const long nMillis =
            static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
        Say(std::string(bDisable ? "disableds " : "closeds ") + std::to_string(wResult) + " " +
            std::to_string(nMillis));
        if (bDisable)
            Say("close " + std::to_string(app.CloseDS()));
        // Anything the source still sends arrives meanwhile.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        ReportNotifications();
        Say("closedsm " + std::to_string(app.CloseDSM()));
        return 0;
    }
    Say("unknown scenario " + strScenario);
    return 2;
}
