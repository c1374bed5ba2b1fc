/*
 * Walks the chosen names by index and mirrors each step into the mailbox client, whose current
 * file name is what the run reads back and deletes. Failed removals and their errors pile up until
 * they are taken, and the progress callback is wrapped so that a cancel overrides its answer.
 */
#include "import/ImportRun.h"

#include "mailbox/MailboxClient.h"

void CImportRun::SelectFiles(const std::vector<std::string>& astrNames)
{
    m_strFailedDeletions.clear();
    m_astrChosenFiles = astrNames;
    m_nChosenIndex = 0;
    m_client.SetCurrentFileName(m_astrChosenFiles.empty() ? std::string() : m_astrChosenFiles.front());
}

BOOL CImportRun::AdvanceFile()
{
    ++m_nChosenIndex;
    // Past the last name the client keeps its current file.
    if (m_nChosenIndex >= m_astrChosenFiles.size())
        return FALSE;
    m_client.SetCurrentFileName(m_astrChosenFiles[m_nChosenIndex]);
    return TRUE;
}

const std::string& CImportRun::CurrentFileName() const
{
    return m_client.GetCurrentFileName();
}

BOOL CImportRun::DeleteMailboxFiles(const std::vector<std::string>& astrNames, std::string& strFailedNames)
{
    BOOL bAll = TRUE;
    for (const std::string& strName : astrNames) {
        // A failure does not stop the loop; the remaining names are still tried.
        if (!m_client.Remove(strName)) {
            if (const CMailboxError& error = m_client.LastError())
                m_removalErrors.push_back(error);
            strFailedNames += "\n" + strName;
            bAll = FALSE;
        }
    }
    return bAll;
}

void CImportRun::DeleteCurrentFile()
{
    DeleteMailboxFiles({CurrentFileName()}, m_strFailedDeletions);
}

std::vector<CMailboxError> CImportRun::TakeRemovalErrors()
{
    std::vector<CMailboxError> errors = std::move(m_removalErrors);
    // A moved-from vector has no guaranteed content, so it is emptied explicitly.
    m_removalErrors.clear();
    return errors;
}

std::string CImportRun::TakeFailedDeletions()
{
    std::string strNames = std::move(m_strFailedDeletions);
    m_strFailedDeletions.clear();
    return strNames;
}

void CImportRun::SetProgress(ImportProgressFn fnProgress)
{
    // A cancel asked before or during the window's own answer wins.
    m_fnProgress = [this, fnProgress = std::move(fnProgress)](int nPercent, int nPhase, int nPage, int nPages) {
        // Once cancelled, the window's callback is no longer called.
        if (m_bCancelled)
            return 1;
        const int nCancel = fnProgress ? fnProgress(nPercent, nPhase, nPage, nPages) : 0;
        // Asked again because CancelRun may have been called while fnProgress ran.
        return m_bCancelled ? 1 : nCancel;
    };
}

void CImportRun::ClearProgress()
{
    m_fnProgress = nullptr;
}
