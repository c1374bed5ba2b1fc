// The application object: lives as long as the library is loaded, starts and stops the debug
// log, holds the default identity and the condition code, and owns the one open session.
#pragma once

#include "protocol/TwainTypes.h"
#include "resources/ResourceIds.h"
#include "settings/AppProfile.h"

#include <memory>

class CDataSource;

class CDSApp : public CAppProfile {
public:
    CDSApp();
    ~CDSApp();
    CDSApp(const CDSApp&) = delete;
    CDSApp& operator=(const CDSApp&) = delete;

    // Library load: log start, names, condition code, default identity. TRUE keeps it loaded.
    BOOL InitInstance();
    // Library unload: a session still open is destroyed (its lock released), then the log's
    // end line is written.
    int ExitInstance();

    // The process-wide condition code that DG_CONTROL/DAT_STATUS returns.
    TW_UINT16 GetConditionCode() const { return m_twStatus.ConditionCode; }
    void SetConditionCode(TW_UINT16 wCondition) { m_twStatus.ConditionCode = wCondition; }
    const TW_STATUS& GetStatus() const { return m_twStatus; }

    const TW_IDENTITY& GetDefaultIdentity() const { return m_twDefaultIdentity; }

    // The open session, or null.
    CDataSource* GetSession() const { return m_pSession.get(); }
    void SetSession(std::unique_ptr<CDataSource> pSession);
    // Destroys the open session, if any.
    void CloseSession();

private:
    void FillDefaultIdentity();

    TW_IDENTITY m_twDefaultIdentity{};
    TW_STATUS m_twStatus{};
    std::unique_ptr<CDataSource> m_pSession;
};

// The started application object, or null outside InitInstance..ExitInstance.
CDSApp* GetDSApp();
