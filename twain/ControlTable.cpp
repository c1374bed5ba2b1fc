// DG_CONTROL: the control table.
#include "twain/Condition.h"
#include "twain/DSApp.h"
#include "twain/DataSource.h"
#include "twain/EntryPoint.h"

#include <cstring>

namespace {

// DAT_STATUS: the status record, whatever the message; the condition code stays.
TW_UINT16 OnStatus(const Triplet& t)
{
    if (t.pData == nullptr)
        return FailWithCondition(TWCC_BADVALUE);
    std::memcpy(t.pData, &GetDSApp()->GetStatus(), sizeof(TW_STATUS));
    return TWRC_SUCCESS;
}

template <typename T>
T* DataAs(const Triplet& t)
{
    // The cast checks nothing, so T must be the record that belongs to the triplet's DAT.
    return static_cast<T*>(t.pData);
}

}  // namespace

TW_UINT16 DispatchControl(const Triplet& t)
{
    // Identity and status are answered without the session check below. The six DATs that break go
    // on to it, and any other is refused here, before the session or pData is looked at.
    switch (t.DAT) {
    case DAT_IDENTITY: return OnIdentity(t);
    case DAT_STATUS: return OnStatus(t);
    case DAT_CAPABILITY:
    case DAT_PENDINGXFERS:
    case DAT_SETUPMEMXFER:
    case DAT_SETUPFILEXFER:
    case DAT_USERINTERFACE:
    case DAT_XFERGROUP: break;
    default: return FailWithCondition(TWCC_BADPROTOCOL);
    }

    CDataSource* pSession = CheckedSession(t);
    if (pSession == nullptr)
        return FailWithCondition(TWCC_BADPROTOCOL);
    if (t.pData == nullptr)
        return FailWithCondition(TWCC_BADVALUE);
    switch (t.DAT) {
    case DAT_CAPABILITY: return OnCapability(*pSession, t);
    case DAT_PENDINGXFERS: return pSession->OnPendingXfer(t.MSG, *DataAs<TW_PENDINGXFERS>(t));
    case DAT_SETUPMEMXFER: return pSession->OnSetupMemXfer(t.MSG, *DataAs<TW_SETUPMEMXFER>(t));
    case DAT_SETUPFILEXFER: return pSession->OnSetupFileXfer(t.MSG, *DataAs<TW_SETUPFILEXFER>(t));
    case DAT_USERINTERFACE: return pSession->OnUserInterface(t.MSG, *DataAs<TW_USERINTERFACE>(t));
    // Only DAT_XFERGROUP can arrive here, since the first switch turned away the rest. A DAT added
    // there without its own case here would have its data taken as a TW_UINT32.
    default: return pSession->OnXferGroup(t.MSG, *DataAs<TW_UINT32>(t));
    }
}
