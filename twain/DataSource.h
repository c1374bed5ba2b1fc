// One open session between the source and one application, from MSG_OPENDS to MSG_CLOSEDS.
#pragma once

#include "caps/CDSCaps.h"
#include "import/ImportRun.h"
#include "import/PageSource.h"
#include "mailbox/MailboxClient.h"
#include "platform/NamedMutex.h"
#include "protocol/TwainTypes.h"
#include "settings/Settings.h"
#include "twain/LoginFlow.h"
#include "twain/MainWindow.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// TWAIN states of the open session, stored as the state number times 100.
inline constexpr int DS_STATE_4 = 400;  // open
inline constexpr int DS_STATE_5 = 500;  // enabled
inline constexpr int DS_STATE_6 = 600;  // transfer ready
inline constexpr int DS_STATE_7 = 700;  // transferring

// The message box of unattended acquisition: its text becomes an ERR line of the log, and it
// answers at once as if the user dismissed it.
int UnattendedMessageBox(HWND hWnd, const std::string& strText, const std::string& strCaption, UINT uType);

// Makes the session's mailbox client; an empty factory stands for the FTP client. Tests give
// a client of their own.
using MailboxClientFactory = std::function<std::unique_ptr<CMailboxClient>()>;

class CDataSource {
public:
    // Copies both identities and takes the machine-wide lock; throws TWCC_MAXCONNECTIONS
    // (a CCapCondition) when another session anywhere on the machine holds it. The mailbox
    // client comes from fnMakeClient (the FTP client when it is empty).
    CDataSource(const TW_IDENTITY& twAppIdentity, const TW_IDENTITY& twSourceIdentity,
                const MailboxClientFactory& fnMakeClient = {});
    // Releases the machine-wide lock. The settings are not saved here.
    virtual ~CDataSource();
    CDataSource(const CDataSource&) = delete;
    CDataSource& operator=(const CDataSource&) = delete;

    // --- Triplet handlers (the entry point has made the session check and checked pData).
    TW_UINT16 OnUserInterface(TW_UINT16 wMsg, TW_USERINTERFACE& twUI);
    TW_UINT16 OnPendingXfer(TW_UINT16 wMsg, TW_PENDINGXFERS& twPending);
    TW_UINT16 OnImageInfo(TW_UINT16 wMsg, TW_IMAGEINFO& twInfo);
    TW_UINT16 OnImageLayout(TW_UINT16 wMsg, TW_IMAGELAYOUT& twLayout);
    TW_UINT16 OnImageMemXfer(TW_UINT16 wMsg, TW_IMAGEMEMXFER& twMemXfer);
    TW_UINT16 OnImageNativeXfer(TW_UINT16 wMsg, TW_HANDLE& hBitmap);
    TW_UINT16 OnImageFileXfer(TW_UINT16 wMsg);
    TW_UINT16 OnSetupMemXfer(TW_UINT16 wMsg, TW_SETUPMEMXFER& twSetup);
    TW_UINT16 OnSetupFileXfer(TW_UINT16 wMsg, TW_SETUPFILEXFER& twSetup);
    TW_UINT16 OnXferGroup(TW_UINT16 wMsg, TW_UINT32& dwGroup);
    TW_UINT16 OnPalette8(TW_UINT16 wMsg, TW_PALETTE8* pPalette);
    // MSG_PROCESSEVENT: TRUE when the event belongs to the session's main window.
    BOOL OnProcessEvent(TW_EVENT& twEvent);

    // Sends DG_CONTROL/DAT_NULL/wMsg to the application through the manager's DSM_Entry,
    // once the running triplet or window handler has returned (queued on the UI thread).
    void NotifyDSM(TW_UINT16 wMsg);

    // --- For the main window.
    // The chosen files of a new import; the first becomes the mailbox client's current file.
    void SelectFiles(const std::vector<std::string>& astrNames);
    // The next chosen file becomes current; FALSE when there is none.
    BOOL AdvanceFile();
    // Starts the import of the chosen files with the window's progress callback.
    void Scan(ImportProgressFn fnProgress);
    // The "Change Scanner" button.
    void ChangeScanner();
    // Removes each name from the mailbox; the names not removed are appended to
    // strFailedNames, each after a line feed. TRUE when all were removed.
    BOOL DeleteMailboxFiles(const std::vector<std::string>& astrNames, std::string& strFailedNames);
    // Ends the running import: the file closes, the window's buttons come back.
    void EndImport();
    // The application closes or disables the source while the source is inside its own work:
    // the running import is cancelled at its next progress report, questions it asks are
    // answered as cancelled, and no notification of it reaches the application any more.
    void RequestEnd();
    // The text that names the current scanner in the window and the dialogs.
    std::string ScannerDisplayText() const;
    CMailboxClient& GetMailboxClient() { return *m_pMailbox; }
    CPageSource& GetPageSource() { return m_pageSource; }
    CMainWindow* GetMainWindow() { return m_pMainWnd.get(); }
    const std::vector<std::string>& GetChosenFiles() const { return m_importRun->ChosenFiles(); }

    // --- Session data.
    const TW_IDENTITY& GetAppIdentity() const { return m_twAppIdentity; }
    const TW_IDENTITY& GetSourceIdentity() const { return m_twSourceIdentity; }
    int GetState() const { return m_nState; }
    void SetState(int nState) { m_nState = nState; }
    BOOL IsFeederLoaded() const { return FALSE; }
    // Enabled with ShowUI FALSE: nobody attends the transfers, so no message box may wait.
    bool IsUnattended() const { return m_bUnattended; }
    // The capability set, built with the session and destroyed with it.
    CDSCaps& GetCaps() const { return *m_pCaps; }
    // The user's settings and scanner list, loaded at construction; SaveSettings writes them
    // back (MSG_DISABLEDS).
    CSettings& GetSettings() { return *m_settings; }
    const CSettings& GetSettings() const { return *m_settings; }
    void SaveSettings() { m_settings->SaveSettings(); }
    // "SOFTWARE\Verdane\Korvel 7020K\" for the settings store.
    const std::string& GetRegistryKeyPath() const { return m_strRegKeyPath; }
    // "KV7020K_Scan.ini".
    const std::string& GetProfileName() const { return m_strProfileName; }
    const std::string& GetFileXferName() const { return m_strFileXferName; }
    // The file transfers' format: the current ICAP_IMAGEFILEFORMAT.
    TW_UINT16 GetFileXferFormat() const;

private:
    void AcquireMachineLock();
    void InitFileXfer();
    TW_UINT16 EnableDS(const TW_USERINTERFACE& twUI);
    TW_UINT16 DisableDS();
    // The scanner list (first, when asked) and login dialogs until a mailbox opens: IDOK, or
    // IDCANCEL when the user gives up (the login flow runs them).
    int RunLoginDialogs(BOOL bScannerListFirst);
    // The trial connection with the saved login; FALSE when there is none or it fails.
    BOOL ConnectWithSavedLogin();
    // Unattended acquisition: every listed document is chosen and the first one opened.
    TW_UINT16 StartUnattendedImport();
    BOOL OpenCurrentFile();
    // Opens the current chosen file or, when it cannot be staged or opened, the next chosen
    // one that can; each document passed over stays in the mailbox and is named in the log.
    // FALSE when none opened or the user cancelled.
    BOOL OpenChosenFile();
    // Closes the page source's document; one that did not reach the application whole is
    // named in the log (it stays in the mailbox).
    void CloseDocument();
    // The progress display back to rest (percent 0, phase -1).
    void ResetProgress();
    void ShowFailedDeletions();
    // Shows why removals could not even be tried (a connection that failed), in order.
    void ShowRemovalErrors();
    void FillFileList();
    // The page to transfer: TWCC_SEQERROR (context nContextId) without one.
    BOOL RequirePage(unsigned int nContextId);
    // The current page written as the file-transfer setting says; FALSE when it could not be.
    BOOL WriteTransferFile();

    TW_IDENTITY m_twAppIdentity;
    TW_IDENTITY m_twSourceIdentity;
    int m_nState = DS_STATE_4;
    BOOL m_bUIOnly = FALSE;
    std::string m_strFileXferName;
    std::string m_strRegKeyPath;
    std::string m_strProfileName;
    std::unique_ptr<CDSCaps> m_pCaps;
    std::optional<CSettings> m_settings;
    std::unique_ptr<CMailboxClient> m_pMailbox;
    // The chosen files, the current one, the failed deletions and the progress callback of the
    // running import, over the mailbox client; built with it. The page source calls its
    // progress callback, so it is declared first and goes last.
    std::optional<CImportRun> m_importRun;
    // The saved login and the login dialogs, over the settings and the mailbox client.
    std::optional<CLoginFlow> m_loginFlow;
    CPageSource m_pageSource;
    std::unique_ptr<CMainWindow> m_pMainWnd;
    // Notifications queued but not yet sent belong to this value: disabling the source moves
    // it on, closing the session destroys it, and either drops them.
    std::shared_ptr<int> m_pNotifyEpoch = std::make_shared<int>(0);
    // Set by RequestEnd until the source is disabled or enabled again; the import run is
    // cancelled for as long.
    bool m_bEndRequested = false;
    bool m_bUnattended = false;
    // The window's progress callback goes to the import run (which answers "cancel" once the
    // end is requested) and from there to the page source.
    void InstallProgress(ImportProgressFn fnProgress);
    // One blocking client call of the import through the window, which stays alive while it
    // waits (directly without one); true when the user cancelled the import meanwhile or the
    // application ended the session.
    bool RunImportCall(const std::function<void()>& fnCall);
    // Machine-wide lock: one session per machine; released first by the destructor.
    CNamedMutex m_mutexSession;
};
