// The import run: the documents the user chose for one import, which of them is current, the
// mailbox files that could not be removed on the way, and the progress callback with its
// cancel. It works on the mailbox client alone (no window, no TWAIN), so any front end that
// walks chosen documents can use it.
#pragma once

#include "import/ImportProgress.h"
#include "mailbox/MailboxError.h"
#include "platform/WinTypes.h"

#include <string>
#include <vector>

class CMailboxClient;

class CImportRun {
public:
    // The client whose current file follows the run; it must outlive the run.
    explicit CImportRun(CMailboxClient& client) : m_client(client) { }
    CImportRun(const CImportRun&) = delete;
    CImportRun& operator=(const CImportRun&) = delete;

    // A new import of these names: the failed deletions are forgotten, the first name (or an
    // empty one) becomes the client's current file.
    void SelectFiles(const std::vector<std::string>& astrNames);
    // The next chosen name becomes the client's current file; FALSE when there is none.
    BOOL AdvanceFile();
    const std::vector<std::string>& ChosenFiles() const { return m_astrChosenFiles; }
    bool HasChosenFiles() const { return !m_astrChosenFiles.empty(); }
    // The client's current file: the chosen name the run has reached.
    const std::string& CurrentFileName() const;

    // Asks the client to remove each name; every name not removed is appended to
    // strFailedNames after a line feed. TRUE when all were removed.
    BOOL DeleteMailboxFiles(const std::vector<std::string>& astrNames, std::string& strFailedNames);
    // Removes the current file, remembering it among the failed deletions when that fails.
    void DeleteCurrentFile();
    const std::string& FailedDeletions() const { return m_strFailedDeletions; }
    // The failed deletions, each after a line feed; the run forgets them.
    std::string TakeFailedDeletions();
    // Why removals failed beyond a refusal (a connection that could not be made), in order,
    // for the caller to present; the run forgets them.
    std::vector<CMailboxError> TakeRemovalErrors();

    // The callback the page source reports to: fnProgress's answer (0 when it is empty), or
    // "cancel" once CancelRun was called, whatever fnProgress answers.
    void SetProgress(ImportProgressFn fnProgress);
    // No callback: the window that supplied it is gone.
    void ClearProgress();
    const ImportProgressFn& Progress() const { return m_fnProgress; }
    // Every later progress report of this run answers "cancel", until ResumeRuns.
    void CancelRun() { m_bCancelled = true; }
    void ResumeRuns() { m_bCancelled = false; }
    bool IsCancelled() const { return m_bCancelled; }

private:
    CMailboxClient& m_client;
    std::vector<std::string> m_astrChosenFiles;
    std::size_t m_nChosenIndex = 0;
    // Mailbox files that could not be removed during the import, each after a line feed.
    std::string m_strFailedDeletions;
    std::vector<CMailboxError> m_removalErrors;
    ImportProgressFn m_fnProgress;
    bool m_bCancelled = false;
};
