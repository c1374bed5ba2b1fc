// The acquisition: each start opens the next page of the chosen documents, reads hand out its
// rows, and a document read whole leaves the mailbox when that is asked for.
#include "imaging/ImageException.h"
#include "log/DebugLog.h"
#include "sane/FailureStatus.h"
#include "sane/SaneDevice.h"

#include <sane/saneopts.h>
#include <unistd.h>

#include <cmath>
#include <cstring>

SANE_Status CSaneDevice::Start()
{
    const CBusy busy(*this);
    // Cleared after CBusy has finished the clean-up of an earlier cancel, so that cancel does not
    // stop this start; until here reads keep returning SANE_STATUS_CANCELLED.
    m_bCancel.store(false);
    if (m_ePhase == EPhase::Reading)
        return SANE_STATUS_DEVICE_BUSY;
    SANE_Status status = SANE_STATUS_GOOD;
    // A finished page with another behind it stays in the same document. Otherwise the queue moves
    // on: with two one-page documents the first two starts open them, the third returns
    // SANE_STATUS_NO_DOCS and ends the queue, and the fourth selects the documents afresh.
    if (m_ePhase == EPhase::PageDone && m_pageSource.AdvancePage()) {
        status = BeginPage();
    } else {
        m_ePhase = EPhase::Idle;
        if (!m_bQueueActive)
            status = StartQueue();
        if (status == SANE_STATUS_GOOD)
            status = OpenNextDocument();
    }
    // A cancel may come after the download's last check of the flag, with the page already begun;
    // a start that failed keeps its own status.
    if (status == SANE_STATUS_GOOD && CancelRequested()) {
        EndTransfer();
        return SANE_STATUS_CANCELLED;
    }
    return status;
}

SANE_Status CSaneDevice::StartQueue()
{
    std::vector<std::string> astrNames;
    if (m_options.AllDocumentsChosen()) {
        const SANE_Status status = ListMailbox(astrNames, true);
        if (status != SANE_STATUS_GOOD)
            return status;
    } else {
        astrNames.push_back(m_options.ChosenDocument());
    }
    if (astrNames.empty()) {
        DebugLogMessage("%s mailbox %d holds no documents.", "SANE backend:", m_options.Mailbox());
        return SANE_STATUS_NO_DOCS;
    }
    m_run.SelectFiles(astrNames);
    m_bQueueActive = true;
    // The run stands at the first file after the selection, so OpenNextDocument must open that one
    // before it advances.
    m_bCurrentUntried = true;
    return SANE_STATUS_GOOD;
}

SANE_Status CSaneDevice::OpenNextDocument()
{
    if (!m_bCurrentUntried && !m_run.AdvanceFile()) {
        m_bQueueActive = false;
        return SANE_STATUS_NO_DOCS;
    }
    // Lowered before the opening: a document that fails counts as tried, the queue stays active,
    // and the next start goes on to the one after it.
    m_bCurrentUntried = false;
    const std::string strName = m_run.CurrentFileName();
    ConfigureClient();
    if (!m_pageSource.OpenCurrentFile(m_client, m_settings.m_strTempDir)) {
        // A cancel makes the progress callback stop the download, which shows up here as a failed
        // opening, so the flag is asked before the failure is reported.
        if (CancelRequested()) {
            EndTransfer();
            return SANE_STATUS_CANCELLED;
        }
        DebugLogError("%s %s could not be fetched or read: skipped, it stays in the mailbox.",
                      "SANE backend:", strName.c_str());
        return FailureStatus(m_pageSource.LastError());
    }
    KeepStagedPath();
    return BeginPage();
}

SANE_Status CSaneDevice::BeginPage()
{
    if (!CSaneRows::FrameOf(m_pageSource, m_parameters)) {
        DebugLogError("%s page %d of %s has no SANE frame (%d bits per pixel); the document stays in the mailbox.",
                      "SANE backend:", m_pageSource.PageIndex() + 1, m_client.GetCurrentFileName().c_str(),
                      m_pageSource.DeliveredBits());
        CloseSource();
        m_ePhase = EPhase::Idle;
        return SANE_STATUS_IO_ERROR;
    }
    m_rows.Start(m_parameters);
    const char* pszMode = m_parameters.format == SANE_FRAME_RGB ? SANE_VALUE_SCAN_MODE_COLOR
        : m_parameters.depth == 1                               ? SANE_VALUE_SCAN_MODE_LINEART
                                                                : SANE_VALUE_SCAN_MODE_GRAY;
    m_options.SetPage(pszMode, static_cast<int>(std::lround(m_pageSource.XResolution())));
    m_ePhase = EPhase::Reading;
    return SANE_STATUS_GOOD;
}

SANE_Status CSaneDevice::Read(SANE_Byte* pData, SANE_Int nMax, SANE_Int& nLength)
{
    const CBusy busy(*this);
    nLength = 0;
    if (CancelRequested()) {
        EndTransfer();
        return SANE_STATUS_CANCELLED;
    }
    if (m_ePhase == EPhase::PageDone)
        return SANE_STATUS_EOF;
    if (m_ePhase != EPhase::Reading)
        return SANE_STATUS_INVAL;
    int nRead = 0;
    try {
        nRead = m_rows.Read(m_pageSource, pData, nMax);
    } catch (const kv::imaging::CImagingException& e) {
        DebugLogError("%s page %d of %s cannot be decoded: %s; the document stays in the mailbox.",
                      "SANE backend:", m_pageSource.PageIndex() + 1, m_client.GetCurrentFileName().c_str(),
                      e.ReportText().c_str());
        m_rows.Clear();
        CloseSource();
        m_ePhase = EPhase::Idle;
        return SANE_STATUS_IO_ERROR;
    }
    // Comes before the end-of-page test: a cancel can cut the row loop short, and FinishPage must
    // not count such a page as delivered, since that may delete the document.
    if (CancelRequested()) {
        EndTransfer();
        return SANE_STATUS_CANCELLED;
    }
    // No bytes alone does not end the page; the rows must be used up too. The end is reported by a
    // call of its own, after the one that handed out the last bytes.
    if (nRead == 0 && m_rows.AtEnd()) {
        FinishPage();
        return SANE_STATUS_EOF;
    }
    nLength = nRead;
    return SANE_STATUS_GOOD;
}

void CSaneDevice::FinishPage()
{
    m_pageSource.MarkPageDelivered();
    // The index counts from 0: at index 0 of 2 pages the source stays open for the next start, at
    // index 1 the document is finished.
    if (m_pageSource.PageIndex() + 1 < m_pageSource.PageCount()) {
        m_ePhase = EPhase::PageDone;
        return;
    }
    const bool bDelivered = m_pageSource.IsDocumentDelivered();
    const std::string strName = m_client.GetCurrentFileName();
    CloseSource();
    m_ePhase = EPhase::Idle;
    if (!bDelivered) {
        DebugLogError("%s %s: rows of a page could not be decoded, it stays in the mailbox.",
                      "SANE backend:", strName.c_str());
        return;
    }
    if (!m_options.DeleteAfterTransfer())
        return;
    m_run.DeleteCurrentFile();
    // A removal that fails is only logged: the page has been handed over whole, and Read still
    // returns SANE_STATUS_EOF.
    for (const CMailboxError& error : m_run.TakeRemovalErrors())
        DebugLogError("%s %s", "SANE backend:", kv::mailbox::MailboxErrorText(error).c_str());
    if (!m_run.TakeFailedDeletions().empty())
        DebugLogError("%s %s was read whole but the server did not remove it.", "SANE backend:", strName.c_str());
}

void CSaneDevice::EndTransfer()
{
    m_rows.Clear();
    if (m_pageSource.IsOpen())
        DebugLogMessage("%s the transfer of %s ended before its last page; it stays in the mailbox.",
                        "SANE backend:", m_client.GetCurrentFileName().c_str());
    CloseSource();
    m_ePhase = EPhase::Idle;
    m_bQueueActive = false;
    m_options.ClearPage();
}

void CSaneDevice::CloseSource()
{
    // Lowered before the close, so a cancel that checks the flag from here on leaves alone a name
    // the source is about to give up.
    m_bStagedPathKept.store(false);
    m_pageSource.Close();
}

void CSaneDevice::KeepStagedPath()
{
    // Lowered while the buffer is rewritten, so a cancel does not unlink a half-copied name;
    // raised again once the name and its terminator are in place.
    m_bStagedPathKept.store(false);
    const std::string strPath = m_pageSource.StagedPath();
    // A name too long for the buffer is left to the clean-up of the next call.
    if (strPath.empty() || strPath.size() >= sizeof m_szStagedPath)
        return;
    std::memcpy(m_szStagedPath, strPath.c_str(), strPath.size() + 1);
    m_bStagedPathKept.store(true);
}

void CSaneDevice::Cancel()
{
    m_bCancel.store(true);
    m_bCleanUpDue.store(true);
    if (m_bStagedPathKept.load())
        ::unlink(m_szStagedPath);
}

SANE_Status CSaneDevice::GetParameters(SANE_Parameters& parameters)
{
    const CBusy busy(*this);
    if (m_ePhase != EPhase::Idle) {
        parameters = m_parameters;
        return SANE_STATUS_GOOD;
    }
    // Before a page is started nothing is known of it.
    parameters = SANE_Parameters{};
    parameters.format = SANE_FRAME_GRAY;
    parameters.last_frame = SANE_TRUE;
    parameters.depth = 8;
    // SANE takes -1 as a height not known in advance.
    parameters.lines = -1;
    return SANE_STATUS_GOOD;
}
