#include "twain/DSApp.h"

#include "log/DebugLog.h"
#include "resources/ResourceIds.h"
#include "resources/StringTable.h"
#include "twain/DataSource.h"
#include "ui/toolkit/UiThread.h"

namespace {

CDSApp* g_pDSApp = nullptr;

}  // namespace

CDSApp* GetDSApp()
{
    return g_pDSApp;
}

CDSApp::CDSApp() = default;

CDSApp::~CDSApp()
{
    if (g_pDSApp == this)
        g_pDSApp = nullptr;
}

BOOL CDSApp::InitInstance()
{
    g_pDSApp = this;
    DebugLogStartUp();
    SetAppName(kv::res::LoadResString(IDS_APP_NAME));
    SetRegistryKey(kv::res::LoadResString(IDS_REGISTRY_KEY));
    m_twStatus.ConditionCode = TWCC_SUCCESS;
    m_twStatus.Reserved = 0;
    FillDefaultIdentity();
    // A host that exits with the source open: the session goes on the UI thread, before its
    // windows and Qt's own objects do (no settings are saved, nothing is sent).
    kv::ui::SetExitHandler([this] {
        if (m_pSession != nullptr)
            DebugLogMessage("%s session abandoned at the process' exit.", "CDSApp");
        CloseSession();
    });
    return TRUE;
}

int CDSApp::ExitInstance()
{
    kv::ui::SetExitHandler({});
    if (kv::ui::EndedForExit()) {
        // The UI thread stopped where it stood (inside the session's own work): the session
        // may still be in use there, and its windows belong to a toolkit that is gone. The
        // process is ending; the machine-wide lock goes with it.
        (void)m_pSession.release();
    }
    CloseSession();
    DebugLogShutDown();
    if (g_pDSApp == this)
        g_pDSApp = nullptr;
    return 0;
}

void CDSApp::SetSession(std::unique_ptr<CDataSource> pSession)
{
    m_pSession = std::move(pSession);
}

void CDSApp::CloseSession()
{
    m_pSession.reset();
}

void CDSApp::FillDefaultIdentity()
{
    TW_IDENTITY& id = m_twDefaultIdentity;
    id = TW_IDENTITY{};
    id.Id = 0;
    id.Version.MajorNum = 1;
    id.Version.MinorNum = 0;
    id.Version.Language = TWLG_USA;
    id.Version.Country = TWCY_USA;
    // Each text is cut to a TW_STR32 (33 bytes and the terminator).
    LoadString(nullptr, IDS_VERSION_INFO, id.Version.Info, sizeof(id.Version.Info));
    id.ProtocolMajor = 1;
    id.ProtocolMinor = 8;
    id.SupportedGroups = DG_CONTROL | DG_IMAGE;
    LoadString(nullptr, IDS_MANUFACTURER, id.Manufacturer, sizeof(id.Manufacturer));
    LoadString(nullptr, IDS_PRODUCT_FAMILY, id.ProductFamily, sizeof(id.ProductFamily));
    LoadString(nullptr, IDS_PRODUCT_NAME, id.ProductName, sizeof(id.ProductName));
}
