#include "twain/EntryPoint.h"

#include "twain/DSApp.h"
#include "twain/EntryGuard.h"
#include "ui/toolkit/UiThread.h"

// The session is single-threaded: every call is carried out on the source's UI thread, which
// owns its windows, and waited for. A call made on the UI thread itself (from inside the
// application's notification callback, say) runs directly.
TW_UINT16 DSEntryPoint(pTW_IDENTITY pOrigin, TW_UINT32 DG, TW_UINT16 DAT, TW_UINT16 MSG, TW_MEMREF pData)
{
    if (GetDSApp() == nullptr) return TWRC_FAILURE;  // not started: nothing to answer with
    return CallGuarded([&] {
        return kv::ui::RunOnUiThread([&] { return CallGuarded([&] { return Dispatch(Triplet{pOrigin, DG, DAT, MSG, pData}); }); });
    });
}
