// DG_CONTROL/DAT_CAPABILITY (after the session check): the session's capability set answers
// the five negotiation messages; its answer becomes the condition code on every request.
#include "caps/CDSCaps.h"
#include "twain/Condition.h"
#include "twain/DataSource.h"
#include "twain/EntryPoint.h"

TW_UINT16 OnCapability(CDataSource& session, const Triplet& t)
{
    auto& cap = *static_cast<TW_CAPABILITY*>(t.pData);
    const TW_UINT16 wCondition = session.GetCaps().OnMessage(t.MSG, cap);
    SetConditionCode(wCondition);
    return wCondition == TWCC_SUCCESS ? TWRC_SUCCESS : TWRC_FAILURE;
}
