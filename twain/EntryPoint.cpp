#include "twain/EntryPoint.h"

#include "log/DebugLog.h"
#include "twain/Condition.h"
#include "twain/DSApp.h"
#include "twain/DataSource.h"
#include "twain/EntryGuard.h"
#include "twain/TwainNames.h"
#include "ui/toolkit/UiThread.h"

namespace {

// Enabling the source is the first triplet that needs its windows (shown or hidden).
bool NeedsWindows(TW_UINT32 DG, TW_UINT16 DAT, TW_UINT16 MSG)
{
    return DG == DG_CONTROL && DAT == DAT_USERINTERFACE && (MSG == MSG_ENABLEDS || MSG == MSG_ENABLEDSUIONLY);
}

// Triplets that read or negotiate only: answered even in the middle of the source's own work.
bool ChangesNothingInUse(TW_UINT32 DG, TW_UINT16 DAT, TW_UINT16 MSG)
{
    if (MSG == MSG_PROCESSEVENT)
        return true;
    if (DG != DG_CONTROL)
        return false;
    switch (DAT) {
    case DAT_STATUS:
    case DAT_CAPABILITY: return true;
    case DAT_IDENTITY: return MSG == MSG_GET;
    case DAT_PENDINGXFERS: return MSG == MSG_GET;
    default: return false;
    }
}

// Closing or disabling the source while it works: the running import is cancelled (and any
// question it asks answered as cancelled), so that the work ends as a cancel does.
bool EndsTheSession(TW_UINT32 DG, TW_UINT16 DAT, TW_UINT16 MSG)
{
    return DG == DG_CONTROL &&
        ((DAT == DAT_IDENTITY && MSG == MSG_CLOSEDS) || (DAT == DAT_USERINTERFACE && MSG == MSG_DISABLEDS));
}

}  // namespace

// The session is single-threaded: once the source has a UI thread (from the first enable on,
// or the host's own Qt thread), every call is carried out on it and waited for; a call made
// on the UI thread itself (from inside the application's notification callback, say) runs
// directly. Until then calls run on the caller's thread one at a time and nothing is
// started, so a source that is only scanned, opened and negotiated with loads and unloads
// cleanly (a started UI thread keeps the module resident for the rest of the process).
//
// The source's own work (an import started from its window, a triplet whose work pumps the
// queue, a modal dialog) lets queued calls in while it runs. A call that would change what
// that work uses never runs inside it: from another thread it waits until the work has
// unwound (MSG_CLOSEDS and MSG_DISABLEDS first cancel the running import); made on the UI
// thread itself in the middle of the work, where nobody can wait, it is refused with
// TWCC_SEQERROR. Reading and negotiating triplets are answered at once.
TW_UINT16 DSEntryPoint(pTW_IDENTITY pOrigin, TW_UINT32 DG, TW_UINT16 DAT, TW_UINT16 MSG, TW_MEMREF pData)
{
    if (GetDSApp() == nullptr)
        return TWRC_FAILURE;  // not started: nothing to answer with
    return CallGuarded([&] {
        const Triplet t{pOrigin, DG, DAT, MSG, pData};
        auto dispatch = [&] {
            const kv::ui::CSourceWork work;
            return CallGuarded([&] { return Dispatch(t); });
        };
        if (NeedsWindows(DG, DAT, MSG))
            kv::ui::RunOnUiThread([] {});
        if (ChangesNothingInUse(DG, DAT, MSG))
            return kv::ui::RunOnUiThreadIfStarted(dispatch);
        if (kv::ui::IsUiThread() && kv::ui::IsInSourceWork()) {
            DebugLogError("DS_Entry(%s, %s, %s) refused: the source is inside its own work.", GetDGName(DG),
                          GetDATName(DAT), GetMSGName(MSG));
            return FailWithCondition(TWCC_SEQERROR);
        }
        TW_UINT16 wResult = TWRC_FAILURE;
        kv::ui::RunOutsideSourceWorkVoid([&] { wResult = dispatch(); },
                                         [&] {
            if (!EndsTheSession(DG, DAT, MSG))
                return;
            if (CDataSource* pSession = CheckedSession(t))
                pSession->RequestEnd();
        });
        return wResult;
    });
}
