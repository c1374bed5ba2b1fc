// The session's login sequence: the scanner list and login dialogs until a mailbox opens, at
// MSG_ENABLEDS and when the main window asks for another scanner.
#include "mailbox/ConnectionSettings.h"
#include "platform/MessageBox.h"
#include "twain/Condition.h"
#include "twain/DataSource.h"
#include "twain/ReportError.h"

#ifdef KV_HAVE_LOGIN_DIALOGS
#include "ui/dialogs/LoginDlg.h"
#include "ui/dialogs/ScannerListDlg.h"
#endif

#include <cstdint>

int CDataSource::RunLoginDialogs(BOOL bScannerListFirst)
{
#ifdef KV_HAVE_LOGIN_DIALOGS
    CSettings& settings = GetSettings();
    for (;;) {
        if (bScannerListFirst) {
            CScannerListDlg dlgList(settings);
            dlgList.m_strLabel = ScannerDisplayText();
            dlgList.m_nSelected = settings.m_nCurrentScanner;
            settings.m_strServer.clear();
            m_pMailbox->SetServer(settings.m_strServer);
            if (dlgList.DoModal() != IDOK)
                return IDCANCEL;
            const int nChosen = dlgList.m_nSelected;
            if (nChosen >= 0 && nChosen < settings.GetScannerCount()) {
                settings.m_nCurrentScanner = static_cast<std::int16_t>(nChosen);
                settings.m_strServer = settings.Scanners()[static_cast<std::size_t>(nChosen)].m_strServer;
                m_pMailbox->SetServer(settings.m_strServer);
            }
            // A scanner was chosen: its mailbox and password are still to be given.
            settings.m_bSavePasswd = FALSE;
            settings.m_nBoxNo = 0;
            settings.m_strPassword.clear();
        }

        kv::mailbox::ApplyConnectionSettings(settings, *m_pMailbox);
        CLoginDlg dlgLogin(settings, *m_pMailbox);
        dlgLogin.m_strLabel = ScannerDisplayText();
        dlgLogin.m_nBoxNo = settings.m_nBoxNo;
        dlgLogin.m_nSavePasswd = settings.m_bSavePasswd != FALSE ? 1 : 0;
        if (settings.m_bSavePasswd != FALSE)
            dlgLogin.m_strPassword = settings.m_strPassword;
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

void CDataSource::ChangeScanner()
{
    // The window stores its centre as the saved position when it goes.
    m_pMainWnd.reset();
    BOOL bScannerListFirst = TRUE;
    for (;;) {
        if (RunLoginDialogs(bScannerListFirst) != IDOK) {
            NotifyDSM(MSG_CLOSEDSREQ);
            return;
        }
        // The login dialog closed its trial connection; the new login is tried once more.
        m_pMailbox->Disconnect();
        if (m_pMailbox->Connect(nullptr, 0))
            break;
        bScannerListFirst = FALSE;
    }
    // The application's window is no longer the owner.
    m_pMainWnd = CreateMainWindow(*this, TRUE);
    if (m_pMainWnd == nullptr || !m_pMainWnd->Create(nullptr)) {
        m_pMainWnd.reset();
        FailAndReport(IDS_ERR_ENABLEDS, TWCC_LOWMEMORY);
        return;
    }
    m_pMainWnd->FillFileList();
    m_pMainWnd->UpdateLabels();
    m_pMainWnd->Show();
}
