#include "twain/LoginFlow.h"

#include "mailbox/ConnectionSettings.h"
#include "mailbox/MailboxClient.h"
#include "settings/Settings.h"
#include "twain/SessionTexts.h"
#include "ui/MailboxErrorBox.h"

#ifdef KV_HAVE_LOGIN_DIALOGS
#include "ui/dialogs/LoginDlg.h"
#include "ui/dialogs/ScannerListDlg.h"
#include "ui/dialogs/SettingsDialogSession.h"
#include "ui/dialogs/TrustScanner.h"
#endif

BOOL CLoginFlow::ConnectWithSavedLogin()
{
    if (!m_settings.m_bSavePasswd || m_settings.m_strServer.empty())
        return FALSE;
    kv::mailbox::ApplyConnectionSettings(m_settings, m_client);
    return m_client.Connect(nullptr, 0) || RetryIfTrustedElseReport();
}

BOOL CLoginFlow::RetryIfTrustedElseReport()
{
#ifdef KV_HAVE_LOGIN_DIALOGS
    switch (kv::ui::OfferToTrustScanner(m_client.LastError(), m_settings, m_client, nullptr, m_bMayAskTrust)) {
    case ETrustAnswer::Trusted:
        if (m_client.Connect(nullptr, 0))
            return TRUE;
        break;
    case ETrustAnswer::Declined: return FALSE;
    case ETrustAnswer::NotAsked: break;
    }
#endif
    kv::ui::ShowMailboxError(m_client.LastError());
    return FALSE;
}

bool CLoginFlow::NeedsScannerChoice() const
{
    return m_settings.m_strServer.empty();
}

int CLoginFlow::RunLoginDialogs(BOOL bScannerListFirst)
{
#ifdef KV_HAVE_LOGIN_DIALOGS
    // What the user does in the dialogs reaches the settings and the client through it.
    CSettingsDialogSession session(m_settings, m_client);
    session.SetMayAskTrust(m_bMayAskTrust);
    for (;;) {
        if (bScannerListFirst) {
            CScannerListDlg dlgList(session);
            dlgList.m_strLabel = ScannerDisplayText(m_settings);
            dlgList.m_nSelected = m_settings.m_nCurrentScanner;
            session.BeginScannerChoice();
            if (dlgList.DoModal() != IDOK)
                return IDCANCEL;
            // A scanner was chosen: its mailbox and password are still to be given.
            session.SelectScanner(dlgList.m_nSelected);
        }

        session.PrepareClient();
        CLoginDlg dlgLogin(session, m_client);
        dlgLogin.m_strLabel = ScannerDisplayText(m_settings);
        dlgLogin.m_nBoxNo = session.SavedBoxNo();
        dlgLogin.m_nSavePasswd = session.IsPasswordSaved() != FALSE ? 1 : 0;
        dlgLogin.m_strPassword = session.SavedPassword();
        const INT_PTR nResult = dlgLogin.DoModal();
        if (nResult == IDC_CHANGE_SCANNER_RESULT) {
            bScannerListFirst = TRUE;
            continue;
        }
        // A dialog that could not be shown counts as given up.
        return nResult == IDOK ? IDOK : IDCANCEL;
    }
#else
    (void)bScannerListFirst;
    return IDCANCEL;
#endif
}

BOOL CLoginFlow::ChangeLogin()
{
    BOOL bScannerListFirst = TRUE;
    for (;;) {
        if (RunLoginDialogs(bScannerListFirst) != IDOK)
            return FALSE;
        // The login dialog closed its trial connection; the new login is tried once more.
        m_client.Disconnect();
        if (m_client.Connect(nullptr, 0) || RetryIfTrustedElseReport())
            return TRUE;
        bScannerListFirst = FALSE;
    }
}
