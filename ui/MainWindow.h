// What the session needs of its main window: the mailbox window of the source (CMainDlg)
// implements it, and so does the window-less stand-in of unattended acquisition.
#pragma once

#include "platform/WinTypes.h"

#include <functional>
#include <string>
#include <vector>

class CMainWindow {
public:
    virtual ~CMainWindow() = default;  // destroys the window

    // Creates the window owned by hParent (may be null); TRUE when it exists.
    virtual BOOL Create(HWND hParent) = 0;
    virtual void Show() = 0;
    // Rebuilds the document list from the session's mailbox.
    virtual void FillFileList() = 0;
    // The scanner label and the mailbox number.
    virtual void UpdateLabels() = 0;
    // Enables the window's buttons (end of an import) or disables them (an import runs).
    virtual void EnableDlgItems(BOOL bEnable) = 0;
    // The import progress callback (percent, phase, page index, page count) -> cancel.
    virtual int OnImportProgress(int nPercent, int nPhase, int nPageIndex, int nPageCount) = 0;
    // Runs one blocking call of the import's client (see ImportCallRunner) and answers true
    // when the user cancelled the import during it, or fnSessionEnds answered true at one of
    // its turns. This one makes the call directly: nothing is shown, nobody cancels.
    virtual bool RunImportCall(const std::function<void()>& fnCall, const std::function<bool()>& fnSessionEnds)
    {
        (void)fnSessionEnds;
        fnCall();
        return false;
    }
    // The listed documents' names, top to bottom.
    virtual std::vector<std::string> ListedNames() const = 0;
    // TRUE when the application's event belongs to this window (MSG_PROCESSEVENT).
    virtual BOOL IsWindowEvent(void*) const { return FALSE; }
};
