// What the mailbox window needs of its session: its preferences, the mailbox client, the import
// and the deletions, the change of scanner and the notifications to the application. The
// session implements it; tests give the window a stand-in.
#pragma once

#include "import/ImportProgress.h"
#include "mailbox/MailboxClient.h"
#include "platform/WinTypes.h"
#include "ui/dialogs/DialogSession.h"

#include <string>
#include <vector>

class CMainDlgSession {
public:
    virtual ~CMainDlgSession() = default;

    // What the window keeps between uses (save folder, window centre, column widths) and the
    // mailbox number it shows.
    virtual CMainDlgPreferences& Preferences() = 0;
    // The client of the open mailbox: the listing, and the current file of an import.
    virtual CMailboxClient& GetMailboxClient() = 0;
    // The text that names the current scanner.
    virtual std::string ScannerDisplayText() const = 0;
    // The chosen files of a new import, then the import itself with the window's progress
    // callback. Either may end with the window destroyed (the application may close the
    // source from inside a notification).
    virtual void SelectFiles(const std::vector<std::string>& astrNames) = 0;
    virtual void Scan(ImportProgressFn fnProgress) = 0;
    // The "Change Scanner" button: destroys this window and makes a new one.
    virtual void ChangeScanner() = 0;
    // Removes each name from the mailbox; appends every name not removed to strFailedNames,
    // each after a line feed. TRUE when all were removed.
    virtual BOOL DeleteMailboxFiles(const std::vector<std::string>& astrNames, std::string& strFailedNames) = 0;
    // The user closes the window: the session asks the application to close the source, which
    // it may do before this returns.
    virtual void RequestClose() = 0;
};
