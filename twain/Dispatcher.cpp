#include "log/DebugLog.h"
#include "platform/MessageBox.h"
#include "twain/Condition.h"
#include "twain/DSApp.h"
#include "twain/DataSource.h"
#include "twain/EntryPoint.h"
#include "twain/TwainNames.h"

#include <optional>

namespace {

// MSG_PROCESSEVENT: the event belongs to the session's main window, or not.
TW_UINT16 OnProcessEvent(const Triplet& t)
{
    CDSApp* pApp = GetDSApp();
    CDataSource* pSession = pApp ? pApp->GetSession() : nullptr;
    auto* pEvent = static_cast<TW_EVENT*>(t.pData);
    if (pSession == nullptr || pEvent == nullptr || !pSession->OnProcessEvent(*pEvent))
        return TWRC_NOTDSEVENT;
    pEvent->TWMessage = MSG_NULL;
    return TWRC_DSEVENT;
}

// One log-level line per call. (This platform has no debugger channel to copy it to.)
void LogTriplet(const Triplet& t)
{
    DebugLogMessage("DS_Entry(%s, %s, %s)", GetDGName(t.DG), GetDATName(t.DAT), GetMSGName(t.MSG));
}

}  // namespace

CDataSource* CheckedSession(const Triplet& t)
{
    CDSApp* pApp = GetDSApp();
    CDataSource* pSession = pApp ? pApp->GetSession() : nullptr;
    if (pSession == nullptr || t.pOrigin == nullptr || pSession->GetAppIdentity().Id != t.pOrigin->Id)
        return nullptr;
    return pSession;
}

TW_UINT16 Dispatch(const Triplet& t)
{
    if (t.MSG == MSG_PROCESSEVENT)
        return OnProcessEvent(t);
    LogTriplet(t);
    // Transfers nobody attends never wait on a message box.
    const CDataSource* pSession = CheckedSession(t);
    std::optional<CMessageBoxDiversion> messagesToLog;
    if (pSession != nullptr && pSession->IsUnattended())
        messagesToLog.emplace(&UnattendedMessageBox);
    if (t.DG != DG_CONTROL)
        SetConditionCode(TWCC_SUCCESS);
    switch (t.DG) {
    case DG_CONTROL: return DispatchControl(t);
    case DG_IMAGE: return DispatchImage(t);
    default: return FailWithCondition(TWCC_BADPROTOCOL);
    }
}
