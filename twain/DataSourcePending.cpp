// DAT_PENDINGXFERS: the end of a page's transfer moves to the next page of the file, or to the
// next chosen file, or ends the import.
#include "log/DebugLog.h"
#include "twain/Condition.h"
#include "twain/DataSource.h"
#include "twain/ReportError.h"

namespace {
constexpr const char* kPendingContext = "CDataSource::OnPendingXfer()";
// Count of TW_PENDINGXFERS for "more transfers follow, their number unknown".
constexpr TW_UINT16 kCountUnknown = 0xFFFF;
}  // namespace

TW_UINT16 CDataSource::OnPendingXfer(TW_UINT16 wMsg, TW_PENDINGXFERS& twPending)
{
    switch (wMsg) {
    case MSG_GET: twPending.Count = 0; return TWRC_SUCCESS;
    case MSG_RESET:
    case MSG_ENDXFER: break;
    default: return FailAndReport(IDS_ERR_PENDINGXFER, TWCC_BADPROTOCOL);
    }
    if (m_nState != DS_STATE_6 && m_nState != DS_STATE_7)
        return FailAndReport(IDS_ERR_PENDINGXFER, TWCC_SEQERROR);

    TW_UINT16 wCount = 0;
    if (wMsg == MSG_RESET) {
        EndImport();
    } else if (!m_pageSource.IsOpen()) {
        EndImport();
        FillFileList();
    } else if (m_pageSource.AdvancePage()) {
        DebugLogVerbose("%s Next IFD Exist.", kPendingContext);
        wCount = kCountUnknown;
    } else {
        DebugLogVerbose("%s no more IFD.", kPendingContext);
        // The document leaves the mailbox only when every one of its pages reached the
        // application.
        const bool bDelivered = m_pageSource.IsDocumentDelivered();
        CloseDocument();
        if (bDelivered && GetSettings().m_nDelete != 0) {
            // A removal cancelled by the user leaves the document in the mailbox: it is named
            // among the failed deletions at the end, without the cancelled wait's error.
            if (RunImportCall([this] { m_importRun->DeleteCurrentFile(); }))
                m_importRun->TakeRemovalErrors();
            ShowRemovalErrors();
        }
        if (AdvanceFile()) {
            DebugLogVerbose("%s Next File Exist.", kPendingContext);
            if (OpenChosenFile()) {
                wCount = kCountUnknown;
            } else {
                // The documents delivered so far have left the list too.
                FillFileList();
                EndImport();
            }
        } else {
            DebugLogVerbose("%s no more File.", kPendingContext);
            ResetProgress();
            if (m_pMainWnd != nullptr)
                m_pMainWnd->EnableDlgItems(TRUE);
            ShowFailedDeletions();
            FillFileList();
        }
    }

    twPending.Count = wCount;
    m_nState = wCount == kCountUnknown ? DS_STATE_6 : DS_STATE_5;
    DebugLogVerbose("%s end, data.Count=%d.", kPendingContext, static_cast<int>(static_cast<TW_INT16>(wCount)));
    SetConditionCode(TWCC_SUCCESS);
    return TWRC_SUCCESS;
}
