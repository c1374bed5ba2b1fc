// The mailbox window's part in an import: starting it from the selection, the buttons while it
// runs, and the progress callback with its cancel question.
#include "log/DebugLog.h"
#include "resources/ResourceIds.h"
#include "ui/dialogs/MainDlg.h"
#include "ui/dialogs/MainDlgText.h"
#include "ui/dialogs/SettingDlg.h"
#include "ui/toolkit/MessageBoxQt.h"
#include "ui/toolkit/UiThread.h"

namespace {

// The longest path of a staged document: folder, separator and name.
constexpr std::size_t kMaxStagedPath = 256;
// The controls that an import disables.
constexpr int kImportControls[] = {IDC_BTN_SCAN,  IDC_BTN_DELETE, IDC_BTN_SCANNER,
                                   IDC_BTN_SETUP, IDC_BTN_UPDATE, IDC_FILE_LIST};

}  // namespace

void CMainDlg::DoScan()
{
    DebugLogVerbose("  \t%s start.", "CMainDlg::DoScan()");
    std::vector<std::string> astrNames;
    std::size_t nLongest = 0;
    if (m_fileList.GetItemCount() == 0 || GetSelectedNames(astrNames, &nLongest) == 0) {
        MessageBox(kv::res::LoadResString(IDS_SELECT_FILE), nullptr, MB_OK);
        return;
    }
    const std::string strFolder = m_session.Preferences().SaveFolder();
    if (strFolder.size() + nLongest + 1 > kMaxStagedPath) {
        MessageBox(kv::res::LoadResString(IDS_NAME_TOO_LONG), nullptr, MB_OK);
        return;
    }
    const UINT nProblem = SaveFolderProblem(strFolder, false);
    if (nProblem == 0) {
        StartImport(astrNames);
        return;
    }
    const std::weak_ptr<int> alive = m_pAlive;
    AfxMessageBox(BadSaveFolderText(nProblem), MB_OK | MB_ICONSTOP);
    if (alive.expired())
        return;
    CSettingDlg dlg(this);
    dlg.m_strSavePath = strFolder;
    if (dlg.DoModal() != IDOK || alive.expired())
        return;
    m_session.Preferences().ChooseSaveFolder(dlg.m_strSavePath);
    StartImport(astrNames);
}

void CMainDlg::StartImport(const std::vector<std::string>& astrNames)
{
    m_session.SelectFiles(astrNames);
    m_bImportCancelled = false;
    // The import may end with this window destroyed: nothing of it is used after.
    m_session.Scan(MakeProgressCallback());
}

ImportProgressFn CMainDlg::MakeProgressCallback()
{
    // The session keeps the callback beyond this window's life (a reset after a change of
    // scanner, for one); once the window is gone it answers "cancel" and shows nothing.
    return [this, alive = std::weak_ptr<int>(m_pAlive)](int nPercent, int nPhase, int nPageIndex, int nPageCount) {
        if (alive.expired())
            return 1;
        return OnImportProgress(nPercent, nPhase, nPageIndex, nPageCount);
    };
}

void CMainDlg::EnableDlgItems(BOOL bEnable)
{
    DebugLogVerbose("  \t%s bEnable=%s.", "CMainDlg::EnableDlgItems()", bEnable ? "TRUE" : "FALSE");
    for (const int nId : kImportControls) {
        if (CWnd* pControl = GetDlgItem(nId))
            pControl->EnableWindow(bEnable);
    }
    SetFocus();
    m_bBusy = bEnable == FALSE;
    // A new import asks its own cancel question.
    if (bEnable)
        m_bImportCancelled = false;
}

int CMainDlg::OnImportProgress(int nPercent, int nPhase, int nPageIndex, int nPageCount)
{
    // Paints, clicks and Cancel reach the window while the import works on this thread.
    const std::weak_ptr<int> alive = m_pAlive;
    kv::ui::PumpWaitingMessages();
    if (alive.expired())
        return 1;

    const bool bCancelRequested = m_bCancelRequest;
    m_bCancelRequest = false;
    // A Yes given during one of the import's client calls holds for the rest of the import.
    int nCancel = m_bImportCancelled && nPhase != kImportPhaseEnded ? 1 : 0;
    if (bCancelRequested && nCancel == 0 && nPhase != kImportPhaseEnded) {
        const int nAnswer =
            AfxMessageBox(kv::res::LoadResString(IDS_CANCEL_IMPORT), MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2);
        if (alive.expired())
            return 1;
        nCancel = nAnswer == IDYES ? 1 : 0;
    }

    m_progress.SetPos(nPercent);
    const std::string& strFile = m_session.GetMailboxClient().GetCurrentFileName();
    std::string strStatus;
    if (nPhase == kImportPhaseDownload)
        strStatus = FormatMainDlgText(IDS_TRANSFERRING, {strFile});
    else if (nPhase == kImportPhasePage)
        strStatus =
            FormatMainDlgText(IDS_IMPORTING, {strFile, std::to_string(nPageIndex + 1), std::to_string(nPageCount)});
    ShowStatus(strStatus);
    return nCancel;
}

void CMainDlg::ShowStatus(const std::string& strStatus)
{
    // Only a change is drawn, so that the status does not flicker at every report.
    if (GetDlgItemText(IDC_STATUS) != strStatus)
        SetDlgItemText(IDC_STATUS, strStatus);
}
