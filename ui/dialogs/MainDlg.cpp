#include "ui/dialogs/MainDlg.h"

#include "log/DebugLog.h"
#include "resources/ResourceIds.h"
#include "resources/StringTable.h"
#include "ui/dialogs/AboutDlg.h"
#include "ui/dialogs/FileListColumns.h"
#include "ui/dialogs/SettingDlg.h"
#include "ui/toolkit/DataExchange.h"
#include "ui/toolkit/Placement.h"
#include "ui/toolkit/UiThread.h"

#include <QApplication>
#include <QWindow>

#include <algorithm>
#include <array>

namespace {

constexpr DWORD kHelpTopic = 0x20002;
// Alignment of the name, date and size columns.
constexpr int kColumnFormats[CFileListCtrl::kColumnCount] = {LVCFMT_LEFT, LVCFMT_LEFT, LVCFMT_RIGHT};
// The widget behind hParent when it is one of this application's widgets. An application
// may name any window at all; a handle that is not one of ours is never dereferenced.
QWidget* WidgetOfApplication(HWND hParent)
{
    // Without a QApplication there are no widgets to search, so any handle counts as foreign.
    if (hParent == nullptr || qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr)
        return nullptr;
    for (QWidget* pWidget : QApplication::allWidgets()) {
        // Only the addresses are compared, so a stale or foreign handle does no harm here.
        if (static_cast<HWND>(pWidget) == hParent)
            return pWidget;
    }
    return nullptr;
}

}  // namespace

CMainDlg::CMainDlg(CMainDlgSession& session) : CDialog(IDD_MAIN), m_session(session) { }

CMainDlg::~CMainDlg()
{
    // Goes first, so that a progress callback arriving during the teardown already answers
    // "cancel" and does not enter a half-destroyed window.
    m_pAlive.reset();
    // The owner is enabled before the window goes, since a disabled window could not take over the
    // activation.
    EnableOwner();
    DestroyWindow();
}

BOOL CMainDlg::Create(HWND hParent)
{
    if (!kv::ui::CanShowWindows())
        return FALSE;
    QWidget* pParent = WidgetOfApplication(hParent);
    QWidget* pOwner = nullptr;
    if (pParent != nullptr)
        pOwner = pParent->window();
    else if (CWnd* pMain = AfxGetMainWnd())
        pOwner = pMain->Widget();
    // An owner that somebody else has already disabled is left as it is and not recorded;
    // otherwise EnableOwner would later enable it against their wish.
    if (pOwner != nullptr && pOwner->isEnabled()) {
        pOwner->setEnabled(false);
        m_pOwner = pOwner;
        m_bEnableOwner = true;
    }
    // The window is not a child of the owner (a disabled widget disables its children); it
    // stays above it as its transient window.
    if (!CDialog::Create(IDD_MAIN, nullptr)) {
        EnableOwner();
        return FALSE;
    }
    if (pOwner != nullptr) {
        // Asking for winId makes Qt create the native window; until then windowHandle() is null
        // and could not be given a transient parent.
        m_pWidget->winId();
        if (QWindow* pOwnerWindow = pOwner->window()->windowHandle())
            m_pWidget->windowHandle()->setTransientParent(pOwnerWindow);
    }
    return TRUE;
}

void CMainDlg::Show()
{
    const bool bFirstShow = !m_bShown;
    m_bShown = true;
    ShowWindow(SW_SHOW);
    // A hidden window has no frame yet, so the placement at initialisation missed the saved
    // point by the frame's width; the first showing puts the framed window there.
    if (bFirstShow) {
        const POINT ptCenter = m_session.Preferences().SavedWindowCenter();
        CenterWindowAt(this, ptCenter.x, ptCenter.y);
    }
}

void CMainDlg::EnableOwner()
{
    if (!m_bEnableOwner)
        return;
    // Cleared at once, so that a second call does nothing: after a failed Create the destructor
    // calls this again.
    m_bEnableOwner = false;
    // The QPointer turns null if the owner was deleted in the meantime.
    if (m_pOwner != nullptr)
        m_pOwner->setEnabled(true);
    m_pOwner = nullptr;
}

void CMainDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    // Attaches m_fileList to its control; OnInitDialog needs this done before it adds the columns.
    DDX_Control(pDX, IDC_FILE_LIST, m_fileList);
    DDX_Control(pDX, IDC_PROGRESS, m_progress);
    DDX_Text(pDX, IDC_SCANNER_LABEL, m_strScanner);
    DDX_Text(pDX, IDC_MAILBOX_LABEL, m_strMailbox);
}

void CMainDlg::DeclareMessageMap(CMessageMap& map)
{
    map.OnBnClicked(IDC_BTN_SCAN, &CMainDlg::OnScan);
    map.OnCommand(ID_FILE_IMPORT, &CMainDlg::OnScan);
    map.OnBnClicked(IDC_BTN_DELETE, &CMainDlg::OnBtnDelete);
    map.OnCommand(ID_FILE_DELETE, &CMainDlg::OnBtnDelete);
    map.OnBnClicked(IDC_BTN_SCANNER, &CMainDlg::OnBtnScanner);
    map.OnBnClicked(IDC_BTN_SETUP, &CMainDlg::OnBtnSetup);
    map.OnBnClicked(IDC_BTN_UPDATE, &CMainDlg::OnUpdate);
    map.OnCommand(ID_FILE_UPDATE, &CMainDlg::OnUpdate);
    map.OnBnClicked(ID_HELP, &CMainDlg::OnHelp);
    map.OnNotify(NM_DBLCLK, IDC_FILE_LIST, &CMainDlg::OnDblclkFileList);
    map.OnNotify(NM_RETURN, IDC_FILE_LIST, &CMainDlg::OnReturnFileList);
    map.OnNotify(LVN_COLUMNCLICK, IDC_FILE_LIST, &CMainDlg::OnColumnclickFileList);
    map.OnNotify(LVN_KEYDOWN, IDC_FILE_LIST, &CMainDlg::OnKeydownFileList);
}

BOOL CMainDlg::OnInitDialog()
{
    CDialog::OnInitDialog();

    AppendAboutToSystemMenu(*this);
    SetIcon(AfxLoadIcon(IDI_DIALOGS), TRUE);

    m_fileList.SetExtendedStyle(m_fileList.GetExtendedStyle() | LVS_EX_FULLROWSELECT);
    const CMainDlgPreferences& preferences = m_session.Preferences();
    // Widths the user never changed follow the font, so that a date and a name fit at any
    // scale; widths of the user's own stay as they are.
    const std::array<int, 3> anSaved = preferences.FileColumnWidths();
    const std::array<int, CFileListCtrl::kColumnCount> anWidths =
        anSaved == kDefaultFileColumnWidths ? FitFileColumnWidths(*m_fileList.Widget()) : anSaved;
    for (int nColumn = 0; nColumn < CFileListCtrl::kColumnCount; ++nColumn)
        m_fileList.InsertColumn(nColumn, kv::res::LoadResString(IDS_COLUMN_NAME + static_cast<UINT>(nColumn)),
                                kColumnFormats[nColumn], anWidths[static_cast<size_t>(nColumn)]);

    // The window may be made larger: the list takes the room, the buttons stay at the right
    // edge (Cancel and Help at the bottom), progress and status under the list.
    EnableResizing({{IDC_SCANNER_LABEL, kGrowWidth},
                    {IDC_MAILBOX_LABEL, kGrowWidth},
                    {IDC_FILE_LIST, kGrowWidth | kGrowHeight},
                    {IDC_PROGRESS, kFollowBottom | kGrowWidth},
                    {IDC_STATUS, kFollowBottom | kGrowWidth},
                    {IDC_BTN_SCAN, kFollowRight},
                    {IDC_BTN_DELETE, kFollowRight},
                    {IDC_BTN_UPDATE, kFollowRight},
                    {IDC_BTN_SCANNER, kFollowRight},
                    {IDC_BTN_SETUP, kFollowRight},
                    {IDCANCEL, kFollowRight | kFollowBottom},
                    {ID_HELP, kFollowRight | kFollowBottom}});
    if (const std::array<int, 2> anSize = preferences.WindowSize(); anSize[0] > 0 && anSize[1] > 0)
        m_pWidget->resize(anSize[0], anSize[1]);

    const POINT ptCenter = preferences.SavedWindowCenter();
    CenterWindowAt(this, ptCenter.x, ptCenter.y);
    return TRUE;
}

void CMainDlg::OnDestroy()
{
    CDialog::OnDestroy();
    CMainDlgPreferences& preferences = m_session.Preferences();
    POINT ptCenter = preferences.SavedWindowCenter();
    GetWindowCenter(this, &ptCenter);
    preferences.RememberWindowCenter(ptCenter);
    if (m_pWidget != nullptr) {
        const QSize size = m_pWidget->isMaximized() ? m_pWidget->normalGeometry().size() : m_pWidget->size();
        preferences.RememberWindowSize({size.width(), size.height()});
    }
    std::array<int, 3> anWidths{};
    for (int nColumn = 0; nColumn < CFileListCtrl::kColumnCount; ++nColumn)
        anWidths[static_cast<size_t>(nColumn)] = m_fileList.GetColumnWidth(nColumn);
    preferences.RememberFileColumnWidths(anWidths);
}

void CMainDlg::UpdateLabels()
{
    m_strScanner = m_session.ScannerDisplayText();
    m_strMailbox = std::to_string(m_session.Preferences().MailboxNumber());
    SetDlgItemText(IDC_SCANNER_LABEL, m_strScanner);
    SetDlgItemText(IDC_MAILBOX_LABEL, m_strMailbox);
}

void CMainDlg::OnScan()
{
    DebugLogVerbose(">>\t%s Push Scan Button.", "CMainDlg::OnScan()");
    // The import pumps messages on this thread, so a command can arrive while one is running;
    // m_bBusy keeps it from starting another inside the first.
    if (!m_bBusy)
        DoScan();
}

void CMainDlg::OnDblclkFileList(NMHDR*, LRESULT* pResult)
{
    DebugLogVerbose(">>\t%s DoubleClick on FileList.", "CMainDlg::OnDblclkFileList()");
    *pResult = 0;
    if (!m_bBusy)
        DoScan();
}

void CMainDlg::OnReturnFileList(NMHDR*, LRESULT* pResult)
{
    DebugLogVerbose(">>\t%s Push ReturnKey on FileList.", "CMainDlg::OnReturnFileList()");
    *pResult = 0;
    if (!m_bBusy)
        DoScan();
}

void CMainDlg::OnColumnclickFileList(NMHDR* pHdr, LRESULT* pResult)
{
    // The notification header is the first part of an NMLISTVIEW, whose iSubItem is the clicked
    // column. TRUE makes the click change the direction.
    m_fileList.SortFileList(reinterpret_cast<NMLISTVIEW*>(pHdr)->iSubItem, TRUE);
    *pResult = 0;
}

void CMainDlg::OnKeydownFileList(NMHDR* pHdr, LRESULT* pResult)
{
    *pResult = 0;
    // The Delete key in the list is the Delete button, confirmation included.
    if (reinterpret_cast<NMLVKEYDOWN*>(pHdr)->wVKey == VK_DELETE && !m_bBusy)
        OnBtnDelete();
}

void CMainDlg::OnBtnScanner()
{
    DebugLogVerbose(">>\t%s Push ScannerChange Button.", "CMainDlg::OnBtnScanner()");
    // The session destroys this window and makes a new one: nothing of it is used after.
    m_session.ChangeScanner();
}

void CMainDlg::OnBtnSetup()
{
    DebugLogVerbose(">>\t%s Push Setup Button.", "CMainDlg::OnBtnSetup()");
    CSettingDlg dlg(this);
    dlg.m_strSavePath = m_session.Preferences().SaveFolder();
    const std::weak_ptr<int> alive = m_pAlive;
    if (dlg.DoModal() == IDOK && !alive.expired())
        m_session.Preferences().ChooseSaveFolder(dlg.m_strSavePath);
}

void CMainDlg::OnUpdate()
{
    DebugLogVerbose(">>\t%s Push Update Button.", "CMainDlg::OnUpdate()");
    if (!m_bWaiting)
        FillFileList();
}

void CMainDlg::OnHelp()
{
    AfxWinHelp(kHelpTopic, HELP_CONTEXT);
}

void CMainDlg::OnCancel()
{
    DebugLogVerbose(">>\t%s Push Cancel Button.", "CMainDlg::OnCancel()");
    // Cancel while the window waits for the server ends the wait, and nothing else.
    if (m_bWaiting) {
        m_bWaitCancel = true;
        return;
    }
    if (m_bBusy) {
        m_bCancelRequest = true;
        return;
    }
    // The application may close the source from inside the notification.
    const std::weak_ptr<int> alive = m_pAlive;
    m_session.RequestClose();
    if (!alive.expired())
        EndDialog(IDCANCEL);
}

void CMainDlg::OnSysCommand(UINT nID, LPARAM lParam)
{
    if ((nID & 0xFFF0) == IDM_ABOUTBOX) {
        DebugLogVerbose(">>\t%s About menu selected.", "CMainDlg::OnSysCommand()");
        CAboutDlg dlgAbout(this);
        dlgAbout.DoModal();
        return;
    }
    CDialog::OnSysCommand(nID, lParam);
}
