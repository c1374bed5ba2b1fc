// Notifications to the application through the Data Source Manager.
#include "log/DebugLog.h"
#include "platform/Environment.h"
#include "resources/ResourceIds.h"
#include "resources/StringTable.h"
#include "twain/DataSource.h"
#include "ui/toolkit/UiThread.h"

#include <dlfcn.h>

namespace { }  // namespace

namespace {

// Loads the manager library (KV_TWAIN_DSM when set), calls its DSM_Entry with
// DG_CONTROL/DAT_NULL/wMsg from the source to the application, and releases the library.
// The answer is not looked at; a missing library or entry point is passed over.
void SendToManager(TW_IDENTITY twSource, TW_IDENTITY twApp, TW_UINT16 wMsg)
{
    std::string strLibrary = kv::platform::GetEnv("KV_TWAIN_DSM");
    if (strLibrary.empty())
        strLibrary = kv::res::LoadResString(IDS_DSM_LIBRARY);
    void* hDsm = dlopen(strLibrary.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (hDsm == nullptr)
        return;
    const std::string strEntry = kv::res::LoadResString(IDS_DSM_ENTRY);
    if (void* pfn = dlsym(hDsm, strEntry.c_str())) {
        const auto pfnDsmEntry = reinterpret_cast<DSMENTRYPROC>(pfn);
        pfnDsmEntry(&twSource, &twApp, DG_CONTROL, DAT_NULL, wMsg, nullptr);
    }
    dlclose(hDsm);
}

}  // namespace

// The application learns of a transfer or of the wish to be closed only once the triplet that
// caused it has returned to it: the notification is queued on the UI thread and sent from
// there when the current work is done. It is dropped when the session has gone or has been
// disabled meanwhile (the application has answered already).
void CDataSource::NotifyDSM(TW_UINT16 wMsg)
{
    // The application is ending the session already: it asks nothing more of it.
    if (m_bEndRequested) {
        DebugLogVerbose("%s notification %u dropped: the application ends the session.", "CDataSource::NotifyDSM()",
                        static_cast<unsigned>(wMsg));
        return;
    }
    const std::weak_ptr<int> session = m_pNotifyEpoch;
    const int nEpoch = *m_pNotifyEpoch;
    kv::ui::PostToUiThreadIfStarted([session, nEpoch, twSource = m_twSourceIdentity, twApp = m_twAppIdentity, wMsg] {
        const std::shared_ptr<int> pEpoch = session.lock();
        if (pEpoch == nullptr || *pEpoch != nEpoch) {
            DebugLogVerbose("%s notification %u dropped: the source was disabled or closed meanwhile.",
                            "CDataSource::NotifyDSM()", static_cast<unsigned>(wMsg));
            return;
        }
        SendToManager(twSource, twApp, wMsg);
    });
}
