// DG_CONTROL/DAT_IDENTITY: the source's identity, opening and closing the session.
#include "caps/CapCondition.h"
#include "twain/Condition.h"
#include "twain/DSApp.h"
#include "twain/DataSource.h"
#include "twain/EntryPoint.h"
#include "twain/ReportError.h"

#include <cstring>
#include <memory>

namespace {

bool IsSessionApp(const CDataSource& session, const Triplet& t)
{
    return t.pOrigin != nullptr && session.GetAppIdentity().Id == t.pOrigin->Id;
}

// MSG_GET: the identity the manager gave at MSG_OPENDS, or the default one. The origin may
// be null (the manager asks so while it scans its folder).
TW_UINT16 OnGetIdentity(CDSApp& app, const Triplet& t)
{
    if (t.pData == nullptr)
        return FailWithCondition(TWCC_BADVALUE);
    const CDataSource* pSession = app.GetSession();
    const TW_IDENTITY& id = pSession ? pSession->GetSourceIdentity() : app.GetDefaultIdentity();
    std::memcpy(t.pData, &id, sizeof(TW_IDENTITY));
    return TWRC_SUCCESS;
}

TW_UINT16 OnOpenDS(CDSApp& app, const Triplet& t)
{
    if (const CDataSource* pSession = app.GetSession()) {
        if (!IsSessionApp(*pSession, t))
            return FailAndReport(IDS_ERR_OPENDS, TWCC_MAXCONNECTIONS);
        // The application opens the source it has open already. A manager forgets its handle
        // of a source whose MSG_OPENDS failed, so the session would stay where nobody can
        // close it: it ends here, and the answer is the failure.
        app.CloseSession();
        return FailAndReport(IDS_ERR_OPENDS, TWCC_SEQERROR);
    }
    if (t.pOrigin == nullptr || t.pData == nullptr)
        return FailWithCondition(TWCC_BADVALUE);
    try {
        app.SetSession(std::make_unique<CDataSource>(*t.pOrigin, *static_cast<const TW_IDENTITY*>(t.pData)));
    } catch (const CCapCondition& condition) {
        // Another session on this machine holds the source: no report.
        return FailWithCondition(condition.Code());
    }
    return TWRC_SUCCESS;
}

TW_UINT16 OnCloseDS(CDSApp& app, const Triplet& t)
{
    const CDataSource* pSession = app.GetSession();
    if (pSession == nullptr)
        return FailAndReport(IDS_ERR_CLOSEDS, TWCC_SEQERROR);
    if (!IsSessionApp(*pSession, t))
        return FailWithCondition(TWCC_BADPROTOCOL);
    app.CloseSession();
    return TWRC_SUCCESS;
}

}  // namespace

TW_UINT16 OnIdentity(const Triplet& t)
{
    CDSApp& app = *GetDSApp();
    switch (t.MSG) {
    case MSG_GET: return OnGetIdentity(app, t);
    case MSG_OPENDS: return OnOpenDS(app, t);
    case MSG_CLOSEDS: return OnCloseDS(app, t);
    default: return FailAndReport(IDS_ERR_IDENTITY, TWCC_BADPROTOCOL);
    }
}
