/*
 * Builds and tears down a session and keeps its file transfer defaults. Construction takes the
 * machine-wide lock before it loads the settings and makes the mailbox client, then puts the
 * import run and login flow on top of these. The transfer format lives in the capability set, the
 * file name in the session itself.
 */
#include "twain/DataSource.h"

#include "caps/CapCondition.h"
#include "mailbox/FtpClient.h"
#include "platform/Environment.h"
#include "resources/ResourceIds.h"
#include "resources/StringTable.h"
#include "twain/DSApp.h"
#include "twain/FileXferWriter.h"
#include "twain/TwainNames.h"

namespace {

// Waiting for the machine-wide lock: another holder means another session.
constexpr DWORD kLockWaitMs = 1;

}  // namespace

CDataSource::CDataSource(const TW_IDENTITY& twAppIdentity, const TW_IDENTITY& twSourceIdentity,
                         const MailboxClientFactory& fnMakeClient)
    : m_twAppIdentity(twAppIdentity), m_twSourceIdentity(twSourceIdentity)
{
    AcquireMachineLock();
    m_nState = DS_STATE_4;
    m_bUIOnly = FALSE;
    // The capability set does not exist yet, so this sets the name alone.
    InitFileXfer();
    m_strRegKeyPath = kv::res::LoadResString(IDS_REGISTRY_ROOT) + "\\" + kv::res::LoadResString(IDS_REGISTRY_KEY) +
        "\\" + kv::res::LoadResString(IDS_APP_NAME) + "\\";
    m_strProfileName = kv::res::LoadResString(IDS_PROFILE_NAME);
    // The per-user store works under the application object's names.
    const CDSApp* pApp = GetDSApp();
    CAppProfile profile = pApp != nullptr
        ? CAppProfile(*pApp)
        : CAppProfile(kv::res::LoadResString(IDS_REGISTRY_KEY), kv::res::LoadResString(IDS_APP_NAME));
    m_settings.emplace(std::move(profile), CSettingsStore(m_strRegKeyPath, m_strProfileName));
    m_settings->LoadSettings();
    // Only an empty factory falls back to FTP; one that returns null ends in TWCC_LOWMEMORY.
    m_pMailbox = fnMakeClient ? fnMakeClient() : std::make_unique<CFtpClient>();
    if (m_pMailbox == nullptr)
        ThrowCondition(TWCC_LOWMEMORY);
    m_importRun.emplace(*m_pMailbox);
    m_loginFlow.emplace(*m_settings, *m_pMailbox);
    m_pCaps =
        std::make_unique<CDSCaps>(CCapsHost{[this] { return IsFeederLoaded() != FALSE; },
                                            [](unsigned int nID) { return kv::res::LoadResString(nID); }, GetCAPName});
}

CDataSource::~CDataSource()
{
    m_pMainWnd.reset();
    m_mutexSession.Close();
    m_pageSource.Close();
    // The import run and the login flow hold on to the mailbox client, so both go before it.
    m_importRun.reset();
    m_loginFlow.reset();
    m_pMailbox.reset();
}

void CDataSource::AcquireMachineLock()
{
    // The application object's name (entry 51), the same in every process.
    const CDSApp* pApp = GetDSApp();
    const std::string strName = pApp ? pApp->AppName() : kv::res::LoadResString(IDS_APP_NAME);
    if (!m_mutexSession.Create(strName.c_str()))
        ThrowCondition(TWCC_MAXCONNECTIONS);
    const DWORD dwWait = m_mutexSession.Wait(kLockWaitMs);
    // WAIT_ABANDONED also grants the lock: its last holder ended without releasing it. A wait that
    // times out after 1 ms means a live holder, and the session is refused.
    if (dwWait != WAIT_OBJECT_0 && dwWait != WAIT_ABANDONED) {
        m_mutexSession.Close();
        ThrowCondition(TWCC_MAXCONNECTIONS);
    }
}

// "Qal.bmp" in the user's own folder (never a shared one such as /tmp), as BMP.
void CDataSource::InitFileXfer()
{
    m_strFileXferName = DefaultFileXferFolder() + "/" + kv::res::LoadResString(IDS_FILEXFER_NAME);
    // MSG_GETDEFAULT also runs this and then puts the old name and format back, so any further
    // state set here would need restoring there.
    if (m_pCaps != nullptr)
        m_pCaps->SetFileFormat(TWFF_BMP);
}

TW_UINT16 CDataSource::GetFileXferFormat() const
{
    return m_pCaps != nullptr ? m_pCaps->FileFormat() : TWFF_BMP;
}
