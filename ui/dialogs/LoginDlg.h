// CLoginDlg: the mailbox login. Asks for the mailbox number and its password, proves them
// with a trial connection in the background and closes with OK only once it succeeds; "Change
// Scanner" goes back to the scanner list (result 1000).
#pragma once

#include "mailbox/MailboxClient.h"
#include "platform/NotifyWindow.h"
#include "resources/ResourceIds.h"
#include "ui/dialogs/DialogIds.h"
#include "ui/dialogs/DialogSession.h"
#include "ui/toolkit/Dialog.h"

#include <string>

// The dialog's result when the user asks for another scanner.
inline constexpr int IDC_CHANGE_SCANNER_RESULT = 1000;
// Posted by the mailbox client when the background connection attempt ends: the first
// parameter is 0 or the error number of the failure.
inline constexpr UINT WM_CONNECT_DONE = WM_USER + 1;
// Posted to itself at initialisation by a dialog of the login sequence: once shown with its
// frame, it centres itself on the saved point again (the hidden window had no frame yet, so
// the first placement missed the point by the frame's size).
inline constexpr UINT WM_RECENTER = WM_USER + 2;
inline constexpr int kPasswordMaxChars = 4;
inline constexpr DWORD kLoginHelpTopic = 0x20001;

class CLoginDlg : public CDialog, public CNotifyWindow {
public:
    // The session gives the highest mailbox number and the window centre and keeps the login
    // that was tried; the mailbox client makes the trial connection.
    CLoginDlg(CLoginDlgSession& session, CMailboxClient& client, CWnd* pParent = nullptr);
    ~CLoginDlg() override;

    int m_nBoxNo = 1;           // edit 5008
    std::string m_strPassword;  // edit 5009, at most 4 characters
    int m_nSavePasswd = 0;      // check box 5010
    std::string m_strLabel;     // static 5007: the scanner's display text

    bool IsConnecting() const { return m_bConnecting; }

    // The notify window of the mailbox client's connection attempt.
    BOOL PostMessage(UINT nMsg, WPARAM wParam, LPARAM lParam) override
    {
        return CDialog::PostMessage(nMsg, wParam, lParam);
    }
    HWND GetSafeHwnd() const override { return CDialog::GetSafeHwnd(); }

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    void DeclareMessageMap(CMessageMap& map) override;
    // Open Mailbox: checks the number, stores the login and starts the attempt.
    void OnOK() override;
    void OnDestroy() override;
    void OnSysCommand(UINT nID, LPARAM lParam) override;

    void OnChangeBoxNo();
    void OnBtnChangeScanner();
    void OnBtnHelp();
    LRESULT OnConnectDone(WPARAM wParam, LPARAM lParam);
    LRESULT OnRecenter(WPARAM wParam, LPARAM lParam);

private:
    // Edits 5008 and 5009, check box 5010, Open Mailbox and Change Scanner.
    void EnableLoginControls(BOOL bEnable);
    void EndAttempt();

    // Centres the dialog on the session's saved window centre.
    void CenterOnSavedPoint();

    CLoginDlgSession& m_session;
    CMailboxClient& m_client;
    bool m_bConnecting = false;
};

// Whether every character of the text takes one byte: the text is UTF-8, the encoding of this
// platform's locales, so any character beyond ASCII takes more than one.
bool IsSingleByteText(const std::string& strText);
