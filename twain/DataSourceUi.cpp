// The session's user-interface requests and the import it runs: MSG_ENABLEDS,
// MSG_ENABLEDSUIONLY and MSG_DISABLEDS, the chosen files, Scan, the end of an import, the
// mailbox deletions and the scanner's display text.
#include "log/DebugLog.h"
#include "platform/MessageBox.h"
#include "resources/ResourceIds.h"
#include "resources/StringTable.h"
#include "twain/Condition.h"
#include "twain/DataSource.h"
#include "twain/ReportError.h"
#include "twain/SessionTexts.h"
#include "ui/MailboxErrorBox.h"
#include "ui/toolkit/UiThread.h"

int UnattendedMessageBox(HWND, const std::string& strText, const std::string& strCaption, UINT uType)
{
    DebugLogError("%s [%s] %s", "Unattended:", strCaption.c_str(), strText.c_str());
    return kv::platform::CancelMessageBoxButton(uType);
}

TW_UINT16 CDataSource::OnUserInterface(TW_UINT16 wMsg, TW_USERINTERFACE& twUI)
{
    m_bUIOnly = FALSE;
    switch (wMsg) {
    case MSG_DISABLEDS: return DisableDS();
    case MSG_ENABLEDS: return EnableDS(twUI);
    case MSG_ENABLEDSUIONLY: m_bUIOnly = TRUE; return EnableDS(twUI);
    default: return FailAndReport(IDS_ERR_USERINTERFACE, TWCC_BADPROTOCOL);
    }
}

TW_UINT16 CDataSource::EnableDS(const TW_USERINTERFACE& twUI)
{
    if (m_nState != DS_STATE_4)
        return FailAndReport(IDS_ERR_ENABLEDS, TWCC_SEQERROR);
    m_bEndRequested = false;
    m_importRun->ResumeRuns();
    m_bUnattended = false;

    // Without a saved login that opens the mailbox the user logs in, starting with the
    // scanner list when no server is known yet. Without a user interface nobody is asked to
    // trust a scanner's certificate.
    m_loginFlow->SetMayAskTrust(m_bUIOnly || twUI.ShowUI);
    if (!ConnectWithSavedLogin() && RunLoginDialogs(m_loginFlow->NeedsScannerChoice() ? TRUE : FALSE) != IDOK) {
        m_nState = DS_STATE_6;
        NotifyDSM(MSG_CLOSEDSREQ);
        DebugLogVerbose("%s NotifyCloseDSReq().", "CDataSource::EnableDS()");
        return TWRC_SUCCESS;
    }

    const BOOL bVisible = m_bUIOnly || twUI.ShowUI;
    m_pMainWnd = CreateMainWindow(*this, bVisible);
    if (m_pMainWnd == nullptr || !m_pMainWnd->Create(static_cast<HWND>(twUI.hParent))) {
        m_pMainWnd.reset();
        return FailAndReport(IDS_ERR_ENABLEDS, TWCC_LOWMEMORY);
    }
    m_pMainWnd->FillFileList();
    m_pMainWnd->UpdateLabels();

    if (bVisible) {
        m_pMainWnd->Show();
        m_nState = DS_STATE_5;
        return TWRC_SUCCESS;
    }
    return StartUnattendedImport();
}

TW_UINT16 CDataSource::StartUnattendedImport()
{
    m_bUnattended = true;
    const CMessageBoxDiversion messagesToLog(&UnattendedMessageBox);
    // Every listed document, in list order, is a chosen file, and the first one is opened
    // now so that MSG_XFERREADY announces a real page.
    SelectFiles(m_pMainWnd->ListedNames());
    InstallProgress([this](int nPercent, int nPhase, int nPage, int nPages) {
        return m_pMainWnd != nullptr ? m_pMainWnd->OnImportProgress(nPercent, nPhase, nPage, nPages) : 0;
    });
    m_pMainWnd->EnableDlgItems(FALSE);
    if (m_importRun->HasChosenFiles() && OpenChosenFile()) {
        m_nState = DS_STATE_6;
        NotifyDSM(MSG_XFERREADY);
        DebugLogVerbose("%s NotifyXferReady().", "CDataSource::EnableDS()");
        return TWRC_SUCCESS;
    }
    // Nothing to transfer: the source stays enabled and asks to be closed.
    EndImport();
    m_nState = DS_STATE_5;
    NotifyDSM(MSG_CLOSEDSREQ);
    DebugLogVerbose("%s NotifyCloseDSReq().", "CDataSource::EnableDS()");
    return TWRC_SUCCESS;
}

TW_UINT16 CDataSource::DisableDS()
{
    if (m_nState != DS_STATE_5 && m_nState != DS_STATE_6 && m_nState != DS_STATE_7)
        return FailAndReport(IDS_ERR_DISABLEDS, TWCC_SEQERROR);
    // A notification still queued answers a state that has ended: it is not sent.
    ++*m_pNotifyEpoch;
    m_bEndRequested = false;
    m_importRun->ResumeRuns();
    m_bUnattended = false;
    m_pMainWnd.reset();
    // The window's progress callback went with it.
    m_importRun->ClearProgress();
    m_pageSource.SetProgress(nullptr);
    // No transfer can follow in state 4: the staged copy leaves the save folder now.
    CloseDocument();
    m_nState = DS_STATE_4;
    SaveSettings();
    return TWRC_SUCCESS;
}

void CDataSource::SelectFiles(const std::vector<std::string>& astrNames)
{
    m_importRun->SelectFiles(astrNames);
}

BOOL CDataSource::AdvanceFile()
{
    return m_importRun->AdvanceFile();
}

BOOL CDataSource::OpenCurrentFile()
{
    m_pageSource.SetMaxPagePixels(GetSettings().m_nMaxPagePixels);
    if (m_pageSource.OpenCurrentFile(*m_pMailbox, GetSettings().m_strTempDir))
        return TRUE;
    kv::ui::ShowMailboxError(m_pageSource.LastError());
    return FALSE;
}

BOOL CDataSource::OpenChosenFile()
{
    for (;;) {
        const std::string strName = m_importRun->CurrentFileName();
        if (!strName.empty() && OpenCurrentFile())
            return TRUE;
        // A cancel ends the import; any other failure passes over this document alone.
        if (m_pageSource.IsCancelled())
            return FALSE;
        DebugLogError("%s %s could not be fetched or read: skipped, it stays in the mailbox.",
                      "CDataSource::OpenChosenFile()", strName.c_str());
        if (!AdvanceFile())
            return FALSE;
    }
}

void CDataSource::CloseDocument()
{
    if (m_pageSource.IsOpen() && !m_pageSource.IsDocumentDelivered())
        DebugLogError("%s %s: not every page reached the application, it stays in the mailbox.",
                      "CDataSource::CloseDocument()", m_importRun->CurrentFileName().c_str());
    m_pageSource.Close();
}

void CDataSource::Scan(ImportProgressFn fnProgress)
{
    if (m_pMainWnd != nullptr)
        m_pMainWnd->EnableDlgItems(FALSE);
    if (m_bUIOnly) {
        NotifyDSM(MSG_CLOSEDSOK);
        DebugLogVerbose("%s NotifyCloseDSOK().", "CDataSource::Scan()");
        return;
    }
    if (m_importRun->HasChosenFiles()) {
        InstallProgress(std::move(fnProgress));
        if (OpenChosenFile()) {
            m_nState = DS_STATE_6;
            NotifyDSM(MSG_XFERREADY);
            DebugLogVerbose("%s NotifyXferReady().", "CDataSource::Scan()");
            return;
        }
    }
    if (m_pageSource.IsCancelled()) {
        NotifyDSM(MSG_CLOSEDSREQ);
        DebugLogVerbose("%s NotifyCloseDSReq().", "CDataSource::Scan()");
    }
    EndImport();
}

BOOL CDataSource::DeleteMailboxFiles(const std::vector<std::string>& astrNames, std::string& strFailedNames)
{
    const BOOL bAll = m_importRun->DeleteMailboxFiles(astrNames, strFailedNames);
    ShowRemovalErrors();
    return bAll;
}

void CDataSource::ResetProgress()
{
    // The progress display is the current window's: an earlier window's callback may be gone.
    if (m_pMainWnd != nullptr)
        m_pMainWnd->OnImportProgress(0, kImportPhaseEnded, 0, 0);
}

void CDataSource::ShowRemovalErrors()
{
    for (const CMailboxError& error : m_importRun->TakeRemovalErrors())
        kv::ui::ShowMailboxError(error);
}

void CDataSource::ShowFailedDeletions()
{
    if (m_importRun->FailedDeletions().empty())
        return;
    const std::string strText = FormatWithText(IDS_FILE_NOT_DELETED, m_importRun->TakeFailedDeletions());
    const std::string strCaption = kv::res::LoadResString(IDS_APP_NAME);
    ::MessageBox(nullptr, strText.c_str(), strCaption.c_str(), MB_OK | MB_ICONINFORMATION);
}

void CDataSource::FillFileList()
{
    if (m_pMainWnd != nullptr)
        m_pMainWnd->FillFileList();
}

void CDataSource::EndImport()
{
    CloseDocument();
    ResetProgress();
    if (m_pMainWnd != nullptr)
        m_pMainWnd->EnableDlgItems(TRUE);
    ShowFailedDeletions();
}

void CDataSource::RequestEnd()
{
    if (m_bEndRequested)
        return;
    m_bEndRequested = true;
    m_importRun->CancelRun();
    ++*m_pNotifyEpoch;
    DebugLogMessage("%s the application ends the session during the source's work: the import is cancelled.",
                    "CDataSource::RequestEnd()");
    kv::ui::CancelModalWindows();
}

void CDataSource::InstallProgress(ImportProgressFn fnProgress)
{
    m_importRun->SetProgress(std::move(fnProgress));
    m_pageSource.SetProgress(m_importRun->Progress());
    m_pageSource.SetCallRunner([this](const std::function<void()>& fnCall) { return RunImportCall(fnCall); });
}

bool CDataSource::RunImportCall(const std::function<void()>& fnCall)
{
    if (m_pMainWnd == nullptr) {
        fnCall();
        return false;
    }
    return m_pMainWnd->RunImportCall(fnCall, [this] { return m_importRun->IsCancelled(); });
}

std::string CDataSource::ScannerDisplayText() const
{
    return ::ScannerDisplayText(GetSettings());
}

BOOL CDataSource::OnProcessEvent(TW_EVENT& twEvent)
{
    // The source's windows run on its own UI thread; an application's event belongs to them
    // only when the window says so.
    return m_pMainWnd != nullptr ? m_pMainWnd->IsWindowEvent(twEvent.pEvent) : FALSE;
}
