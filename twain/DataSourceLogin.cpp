// The session's login sequence, run by its login flow: at MSG_ENABLEDS and when the main
// window asks for another scanner.
#include "twain/Condition.h"
#include "twain/DataSource.h"
#include "twain/ReportError.h"

BOOL CDataSource::ConnectWithSavedLogin()
{
    return m_loginFlow->ConnectWithSavedLogin();
}

int CDataSource::RunLoginDialogs(BOOL bScannerListFirst)
{
    return m_loginFlow->RunLoginDialogs(bScannerListFirst);
}

void CDataSource::ChangeScanner()
{
    // The window stores its centre as the saved position when it goes.
    m_pMainWnd.reset();
    if (!m_loginFlow->ChangeLogin()) {
        NotifyDSM(MSG_CLOSEDSREQ);
        return;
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
