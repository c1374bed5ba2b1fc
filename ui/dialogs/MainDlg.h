// CMainDlg: the mailbox window of the source. Names the scanner and mailbox in use, lists the
// mailbox's documents, and lets the user import, delete or refresh them, change the scanner,
// choose the save folder, see the About box and cancel. While an import runs it shows its
// progress and takes a request to cancel. Modeless; owned by the session, which it reaches
// through CMainDlgSession. UI thread only.
#pragma once

#include "ui/MainWindow.h"
#include "ui/dialogs/DialogIds.h"
#include "ui/dialogs/FileListCtrl.h"
#include "ui/dialogs/MainDlgSession.h"
#include "ui/toolkit/Dialog.h"
#include "ui/toolkit/ListCtrl.h"

#include <QPointer>

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CMainDlg : public CDialog, public CMainWindow {
public:
    explicit CMainDlg(CMainDlgSession& session);
    // Destroys the window: the owner is enabled again, then the window's centre and the list's
    // column widths go into the settings.
    ~CMainDlg() override;

    // Disables the safe owner of hParent (its top-level window; without a parent the source's
    // main window) while the window exists, and creates the hidden window from template 5000.
    // hParent counts only when it is a widget of this process's application. FALSE, with the
    // owner enabled again, when the window cannot be made (no display among others).
    BOOL Create(HWND hParent) override;
    void Show() override;
    // Rebuilds the document list from the mailbox listing, sorted again as last sorted.
    void FillFileList() override;
    // The scanner label and the mailbox number from the session.
    void UpdateLabels() override;
    // Enables (end of an import) or disables (an import runs) the buttons and the list.
    void EnableDlgItems(BOOL bEnable) override;
    // The import progress callback: keeps the window alive, asks the cancel question when the
    // user pressed Cancel, shows percent and status. Answers non-zero to cancel.
    int OnImportProgress(int nPercent, int nPhase, int nPageIndex, int nPageCount) override;
    std::vector<std::string> ListedNames() const override;
    // The import's client call on a worker thread while this window stays alive, with the
    // import's look and its cancel question; a wait of more than two seconds shows a busy
    // cursor and "Waiting for %s to answer...".
    bool RunImportCall(const std::function<void()>& fnCall, const std::function<bool()>& fnSessionEnds) override;

    // Starts an import of the selected documents.
    void DoScan();
    // The names of the selected items, top to bottom; answers their number and stores the
    // length of the longest in *pnLongest when given.
    int GetSelectedNames(std::vector<std::string>& astrNames, std::size_t* pnLongest = nullptr) const;
    bool IsBusy() const { return m_bBusy; }
    // A mailbox operation of the window (listing, deletion) waits for the server.
    bool IsWaiting() const { return m_bWaiting; }

    // The texts of the scanner label (5007) and the mailbox label (5014).
    std::string m_strScanner;
    std::string m_strMailbox;

protected:
    BOOL OnInitDialog() override;
    void OnDestroy() override;
    void OnCancel() override;
    void OnSysCommand(UINT nID, LPARAM lParam) override;
    void DoDataExchange(CDataExchange* pDX) override;
    void DeclareMessageMap(CMessageMap& map) override;

    void OnScan();
    void OnBtnDelete();
    void OnBtnScanner();
    void OnBtnSetup();
    void OnUpdate();
    void OnHelp();
    void OnDblclkFileList(NMHDR* pHdr, LRESULT* pResult);
    void OnReturnFileList(NMHDR* pHdr, LRESULT* pResult);
    void OnColumnclickFileList(NMHDR* pHdr, LRESULT* pResult);
    void OnKeydownFileList(NMHDR* pHdr, LRESULT* pResult);

private:
    // Hands the names to the session and starts its import.
    void StartImport(const std::vector<std::string>& astrNames);
    // A callback that answers "cancel" once this window is gone.
    ImportProgressFn MakeProgressCallback();
    void EnableOwner();
    void ShowStatus(const std::string& strStatus);
    // Runs fn (calls of the mailbox client) on a worker thread while this window stays alive:
    // a busy cursor, "Connecting to %s...", the buttons disabled as during an import; Cancel
    // or Escape ends the client's wait. A window not shown yet (the listing of the session's
    // start) shows itself once the wait lasts. Answers false when the window went meanwhile.
    bool WaitForMailbox(const std::function<void()>& fn);

    CMainDlgSession& m_session;
    CFileListCtrl m_fileList;
    CProgressCtrl m_progress;
    // An import runs: the buttons are disabled and Enter or a double click starts nothing.
    bool m_bBusy = false;
    // Cancel pressed during an import; the next progress report takes it.
    bool m_bCancelRequest = false;
    // The user answered Yes to the cancel question during one of the import's client calls:
    // every later call and progress report of this import answers "cancel".
    bool m_bImportCancelled = false;
    // WaitForMailbox runs, and Cancel was pressed during it.
    bool m_bWaiting = false;
    bool m_bWaitCancel = false;
    // The owner that Create disabled, to be enabled again when the window goes.
    bool m_bEnableOwner = false;
    QPointer<QWidget> m_pOwner;
    bool m_bShown = false;
    // Expires with the window object: calls out to the session may end with it destroyed.
    std::shared_ptr<int> m_pAlive = std::make_shared<int>(0);
};
