#include "ui/dialogs/LoginDlg.h"

#include "log/DebugLog.h"
#include "resources/ResourceIds.h"
#include "resources/StringTable.h"
#include "ui/MailboxErrorBox.h"
#include "ui/dialogs/AboutDlg.h"
#include "ui/toolkit/DataExchange.h"
#include "ui/toolkit/Placement.h"

namespace {

// ERROR_INTERNET_INCORRECT_PASSWORD: the server refused the user name or password.
constexpr WPARAM kIncorrectPassword = 12014;

}  // namespace

bool IsSingleByteText(const std::string& strText)
{
    for (const char ch : strText) {
        // In UTF-8 each byte of a character beyond ASCII has the top bit set, so the first byte
        // decides: "é" is C3 A9 and fails at C3. An empty text passes.
        if ((static_cast<unsigned char>(ch) & 0x80) != 0)
            return false;
    }
    return true;
}

CLoginDlg::CLoginDlg(CLoginDlgSession& session, CMailboxClient& client, CWnd* pParent)
    : CDialog(IDD_LOGIN, pParent), m_session(session), m_client(client)
{ }

// The window has to go here and not in the base destructor, where a virtual call would no longer
// reach CLoginDlg::OnDestroy.
CLoginDlg::~CLoginDlg()
{
    // A window still open goes through OnDestroy, which ends a running attempt.
    DestroyWindow();
}

void CLoginDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Text(pDX, IDC_EDIT_BOX_NO, m_nBoxNo);
    DDV_MinMaxInt(pDX, m_nBoxNo, 1, m_session.MaxBoxNo());
    DDX_Text(pDX, IDC_EDIT_PASSWORD, m_strPassword);
    DDV_MaxChars(pDX, m_strPassword, kPasswordMaxChars);
    DDX_Check(pDX, IDC_CHECK_SAVE_PASSWORD, m_nSavePasswd);
    DDX_Text(pDX, IDC_SCANNER_LABEL, m_strLabel);
}

void CLoginDlg::DeclareMessageMap(CMessageMap& map)
{
    map.OnEnChange(IDC_EDIT_BOX_NO, &CLoginDlg::OnChangeBoxNo);
    map.OnBnClicked(IDC_BTN_CHANGE_SCANNER, &CLoginDlg::OnBtnChangeScanner);
    map.OnBnClicked(ID_HELP, &CLoginDlg::OnBtnHelp);
    map.OnMessage(WM_CONNECT_DONE, &CLoginDlg::OnConnectDone);
    map.OnMessage(WM_RECENTER, &CLoginDlg::OnRecenter);
}

BOOL CLoginDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    AppendAboutToSystemMenu(*this);
    SetIcon(AfxLoadIcon(IDI_DIALOGS), TRUE);
    if (m_nBoxNo != 0) {
        GotoDlgCtrl(GetDlgItem(IDC_EDIT_PASSWORD));
    } else {
        SetDlgItemText(IDC_EDIT_BOX_NO, "");
        GetDlgItem(IDC_EDIT_PASSWORD)->EnableWindow(FALSE);
    }
    CenterOnSavedPoint();
    PostMessage(WM_RECENTER, 0, 0);
    // With no mailbox number yet the dialog manager focuses the first control, the number.
    return m_nBoxNo == 0 ? TRUE : FALSE;
}

LRESULT CLoginDlg::OnRecenter(WPARAM, LPARAM)
{
    if (IsWindowVisible())
        CenterOnSavedPoint();
    return 0;
}

void CLoginDlg::CenterOnSavedPoint()
{
    const POINT ptCenter = m_session.SavedWindowCenter();
    CenterWindowAt(this, ptCenter.x, ptCenter.y);
}

void CLoginDlg::OnChangeBoxNo()
{
    if (CWnd* pPassword = GetDlgItem(IDC_EDIT_PASSWORD))
        pPassword->EnableWindow(GetDlgItem(IDC_EDIT_BOX_NO)->GetWindowTextLength() > 0 ? TRUE : FALSE);
}

void CLoginDlg::OnOK()
{
    const std::string strBoxNo = GetDlgItemText(IDC_EDIT_BOX_NO);
    if (!IsSingleByteText(strBoxNo)) {
        MessageBox(kv::res::LoadResString(IDS_SINGLE_BYTE_ONLY), nullptr, MB_OK);
        GotoDlgCtrl(GetDlgItem(IDC_EDIT_BOX_NO));
        return;
    }
    if (!UpdateData(TRUE))
        return;
    // "+12" reads as an integer but is not a mailbox number as the user wrote it.
    if (strBoxNo.find('+') != std::string::npos) {
        MessageBox(kv::res::LoadResString(IDS_NO_PLUS), nullptr, MB_OK);
        GotoDlgCtrl(GetDlgItem(IDC_EDIT_BOX_NO));
        return;
    }

    // The session keeps this login even when the attempt fails or is cancelled.
    m_session.RememberLogin(m_nBoxNo, m_strPassword, m_nSavePasswd != 0 ? TRUE : FALSE);

    m_bConnecting = true;
    EnableLoginControls(FALSE);
    if (!m_client.Connect(this, WM_CONNECT_DONE)) {
        // No attempt runs, so no message will come: back to idle.
        kv::ui::ShowMailboxError(m_client.LastError(), GetSafeHwnd());
        EndAttempt();
        GotoDlgCtrl(GetDlgItem(IDOK));
    }
}

LRESULT CLoginDlg::OnConnectDone(WPARAM wParam, LPARAM)
{
    // The attempt's thread has ended once EndAttempt returns: its failure is the client's error.
    EndAttempt();
    // A certificate the user now trusts: the same login once more, with its pin. One the user
    // declined needs no message about its refusal.
    const ETrustAnswer eTrust =
        wParam != 0 ? m_session.OfferToTrustScanner(m_client.LastError(), GetSafeHwnd()) : ETrustAnswer::NotAsked;
    if (eTrust == ETrustAnswer::Trusted) {
        OnOK();
        return 0;
    }
    if (eTrust == ETrustAnswer::NotAsked)
        kv::ui::ShowMailboxError(m_client.LastError(), GetSafeHwnd());
    if (wParam == 0) {
        // The class library's OK: the controls are taken and validated once more.
        CDialog::OnOK();
        return 0;
    }
    GotoDlgCtrl(GetDlgItem(wParam == kIncorrectPassword ? IDC_EDIT_PASSWORD : IDOK));
    return 0;
}

void CLoginDlg::EndAttempt()
{
    m_client.Disconnect();
    EnableLoginControls(TRUE);
    m_bConnecting = false;
}

void CLoginDlg::EnableLoginControls(BOOL bEnable)
{
    // Help is not in this list, so it stays usable while an attempt runs.
    for (const int nId : {IDC_EDIT_BOX_NO, IDC_EDIT_PASSWORD, IDC_CHECK_SAVE_PASSWORD, static_cast<int>(IDOK),
                          IDC_BTN_CHANGE_SCANNER}) {
        if (CWnd* pControl = GetDlgItem(nId))
            pControl->EnableWindow(bEnable);
    }
}

void CLoginDlg::OnBtnChangeScanner()
{
    EndDialog(IDC_CHANGE_SCANNER_RESULT);
}

void CLoginDlg::OnBtnHelp()
{
    AfxWinHelp(kLoginHelpTopic, HELP_CONTEXT);
}

void CLoginDlg::OnSysCommand(UINT nID, LPARAM lParam)
{
    // Windows uses the low four bits of a system command itself, so they are masked off: 0xF063
    // compares as 0xF060.
    if ((nID & 0xFFF0) == IDM_ABOUTBOX) {
        CAboutDlg dlgAbout;
        dlgAbout.DoModal();
        return;
    }
    CDialog::OnSysCommand(nID, lParam);
}

void CLoginDlg::OnDestroy()
{
    if (m_bConnecting) {
        DebugLogVerbose("Connecting progress. Try to Disconnect.");
        m_client.Disconnect();
        m_bConnecting = false;
    }
    POINT ptCenter = m_session.SavedWindowCenter();
    GetWindowCenter(this, &ptCenter);
    m_session.RememberWindowCenter(ptCenter);
    DebugLogVerbose("CDialog::OnDestroy().");
    CDialog::OnDestroy();
}
