#include "twain/EntryPoint.h"

#include "twain/DSApp.h"
#include "twain/EntryGuard.h"
#include "ui/toolkit/UiThread.h"

namespace {

// Enabling the source is the first triplet that needs its windows (shown or hidden).
bool NeedsWindows(TW_UINT32 DG, TW_UINT16 DAT, TW_UINT16 MSG)
{
    return DG == DG_CONTROL && DAT == DAT_USERINTERFACE && (MSG == MSG_ENABLEDS || MSG == MSG_ENABLEDSUIONLY);
}

}  // namespace

// The session is single-threaded: once the source has a UI thread (from the first enable on,
// or the host's own Qt thread), every call is carried out on it and waited for; a call made
// on the UI thread itself (from inside the application's notification callback, say) runs
// directly. Until then calls run on the caller's thread one at a time and nothing is
// started, so a source that is only scanned, opened and negotiated with loads and unloads
// cleanly (a started UI thread keeps the module resident for the rest of the process).
TW_UINT16 DSEntryPoint(pTW_IDENTITY pOrigin, TW_UINT32 DG, TW_UINT16 DAT, TW_UINT16 MSG, TW_MEMREF pData)
{
    if (GetDSApp() == nullptr) return TWRC_FAILURE;  // not started: nothing to answer with
    return CallGuarded([&] {
        auto dispatch = [&] {
            const kv::ui::CSourceWork work;
            return CallGuarded([&] { return Dispatch(Triplet{pOrigin, DG, DAT, MSG, pData}); });
        };
        if (NeedsWindows(DG, DAT, MSG))
            return kv::ui::RunOnUiThread(dispatch);
        return kv::ui::RunOnUiThreadIfStarted(dispatch);
    });
}
