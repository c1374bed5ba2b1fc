/*
 * Runs the modal list of registered scanners on top of the session, which holds the data. The rows
 * are filled in registry order, and a row's number is passed back to the session as the entry's
 * index, so the two orders must stay the same. Each add, edit or delete goes to the session first
 * and then rebuilds the whole list, which loses the selection; adding and editing set it again.
 * Buttons, menu commands and double clicks share the same handlers, and accepting leaves the
 * chosen index in m_nSelected for the caller.
 */
#include "ui/dialogs/ScannerListDlg.h"

#include "resources/ResourceIds.h"
#include "resources/StringTable.h"
#include "ui/dialogs/AboutDlg.h"
#include "ui/dialogs/LoginDlg.h"
#include "ui/dialogs/ScannerSettingsDlg.h"
#include "ui/toolkit/DataExchange.h"
#include "ui/toolkit/MessageBoxQt.h"
#include "ui/toolkit/Placement.h"

namespace {

// The Security column's width: the saved widths are those of the name and server columns.
constexpr int kSecurityColumnWidth = 100;

// Required leaves the switch for the last return, so a value outside the enumeration also gets the
// Required text.
UINT SecurityTextId(EScannerSecurity eSecurity)
{
    switch (eSecurity) {
    case EScannerSecurity::Off: return IDS_SECURITY_OFF;
    case EScannerSecurity::WhenOffered: return IDS_SECURITY_WHEN_OFFERED;
    case EScannerSecurity::Required: break;
    }
    return IDS_SECURITY_REQUIRED;
}

}  // namespace

CScannerListDlg::CScannerListDlg(CScannerListDlgSession& session, CWnd* pParent)
    : CDialog(IDD_SCANNER_LIST, pParent), m_session(session)
{ }

void CScannerListDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_SCANNER_LIST, m_list);
    DDX_Text(pDX, IDC_SCANNER_LABEL, m_strLabel);
}

void CScannerListDlg::DeclareMessageMap(CMessageMap& map)
{
    map.OnBnClicked(IDC_BTN_ADD_SCANNER, &CScannerListDlg::OnBtnAdd);
    map.OnBnClicked(IDC_BTN_EDIT_SCANNER, &CScannerListDlg::OnBtnEdit);
    map.OnBnClicked(IDC_BTN_DELETE_SCANNER, &CScannerListDlg::OnBtnDelete);
    map.OnBnClicked(ID_HELP, &CScannerListDlg::OnBtnHelp);
    map.OnCommand(ID_SCANNER_SELECT, &CScannerListDlg::OnOK);
    map.OnCommand(ID_SCANNER_ADD, &CScannerListDlg::OnBtnAdd);
    map.OnCommand(ID_SCANNER_EDIT, &CScannerListDlg::OnBtnEdit);
    map.OnCommand(ID_SCANNER_DELETE, &CScannerListDlg::OnBtnDelete);
    // Add has no such handler, since it needs no selection and must work on an empty list.
    map.OnUpdateCommandUI(ID_SCANNER_SELECT, &CScannerListDlg::OnUpdateNeedsSelection);
    map.OnUpdateCommandUI(ID_SCANNER_EDIT, &CScannerListDlg::OnUpdateNeedsSelection);
    map.OnUpdateCommandUI(ID_SCANNER_DELETE, &CScannerListDlg::OnUpdateNeedsSelection);
    map.OnNotify(NM_DBLCLK, IDC_SCANNER_LIST, &CScannerListDlg::OnDblclkScannerList);
    map.OnMessage(WM_RECENTER, &CScannerListDlg::OnRecenter);
}

BOOL CScannerListDlg::OnInitDialog()
{
    // The base call comes first: as in MFC, it runs the data exchange that attaches m_list, which
    // the lines below use.
    CDialog::OnInitDialog();
    AppendAboutToSystemMenu(*this);
    SetIcon(AfxLoadIcon(IDI_DIALOGS), TRUE);
    m_list.SetExtendedStyle(m_list.GetExtendedStyle() | LVS_EX_FULLROWSELECT);
    const std::array<int, 2> anWidths = m_session.ScannerColumnWidths();
    m_list.InsertColumn(0, kv::res::LoadResString(IDS_COLUMN_SCANNER_NAME), LVCFMT_LEFT, anWidths[0]);
    m_list.InsertColumn(1, kv::res::LoadResString(IDS_COLUMN_SERVER_NAME), LVCFMT_LEFT, anWidths[1]);
    m_list.InsertColumn(2, kv::res::LoadResString(IDS_COLUMN_SECURITY), LVCFMT_LEFT, kSecurityColumnWidth);
    FillScannerList();
    // An index of -1, or one past the end of the list, leaves no row selected.
    if (m_nSelected >= 0 && m_nSelected < m_list.GetItemCount())
        m_list.SetItemState(m_nSelected, LVIS_SELECTED, LVIS_SELECTED);
    CenterOnSavedPoint();
    // Posted, not called, so that the second centring waits until this method has returned and
    // messages are handled again.
    PostMessage(WM_RECENTER, 0, 0);
    return TRUE;
}

void CScannerListDlg::FillScannerList()
{
    m_list.DeleteAllItems();
    const auto& scanners = m_session.Scanners();
    for (int i = 0; i < static_cast<int>(scanners.size()); ++i) {
        const CScannerRecord& record = scanners[static_cast<std::size_t>(i)];
        const int nItem = m_list.InsertItem(i, record.m_strName);
        m_list.SetItemData(nItem, static_cast<DWORD_PTR>(i));
        m_list.SetItemText(nItem, 1, record.m_strServer);
        m_list.SetItemText(nItem, 2, kv::res::LoadResString(SecurityTextId(record.m_eSecurity)));
    }
}

// Returns the lowest selected row.
int CScannerListDlg::FindSelection() const
{
    for (int i = 0; i < m_list.GetItemCount(); ++i) {
        if ((m_list.GetItemState(i, LVIS_SELECTED) & LVIS_SELECTED) != 0)
            return i;
    }
    return -1;
}

int CScannerListDlg::RequireSelection()
{
    const int nSelected = FindSelection();
    if (nSelected < 0)
        MessageBox(kv::res::LoadResString(IDS_SELECT_SCANNER), nullptr, MB_OK);
    return nSelected;
}

void CScannerListDlg::OnOK()
{
    const int nSelected = RequireSelection();
    if (nSelected < 0)
        return;
    // Stored before the dialog ends, because the caller reads it after DoModal returns.
    m_nSelected = nSelected;
    EndDialog(IDOK);
}

void CScannerListDlg::OnDblclkScannerList(NMHDR*, LRESULT* pResult)
{
    // A double click with no row selected ends in the "select a scanner" message, and the dialog
    // stays open.
    OnOK();
    *pResult = 0;
}

void CScannerListDlg::OnBtnAdd()
{
    CScannerSettingsDlg dlg(m_session, this);
    if (dlg.DoModal() != IDOK)
        return;
    m_session.AddScanner(dlg.m_strServer, dlg.m_strName);
    // AddScanner takes no security, so it is set in a second step on the last entry: with three
    // scanners before, the size is now 4 and the index 3. This relies on new entries being
    // appended.
    m_session.SetScannerSecurity(static_cast<int>(m_session.Scanners().size()) - 1, dlg.m_eSecurity);
    FillScannerList();
    ShowChosen(m_list.GetItemCount() - 1);
}

void CScannerListDlg::OnBtnEdit()
{
    const int nSelected = RequireSelection();
    if (nSelected < 0)
        return;
    // A copy, so the values do not depend on the registry while the modal dialog runs.
    const CScannerRecord record = m_session.Scanners()[static_cast<std::size_t>(nSelected)];
    CScannerSettingsDlg dlg(m_session, this);
    dlg.m_strServer = record.m_strServer;
    dlg.m_strName = record.m_strName;
    dlg.m_nIndex = nSelected;
    dlg.m_eSecurity = record.m_eSecurity;
    if (dlg.DoModal() != IDOK)
        return;
    m_session.EditScanner(nSelected, dlg.m_strServer, dlg.m_strName);
    m_session.SetScannerSecurity(nSelected, dlg.m_eSecurity);
    FillScannerList();
    ShowChosen(nSelected);
}

void CScannerListDlg::ShowChosen(int nItem)
{
    // The scanner just added or edited is the one that Enter (Select Scanner) takes.
    if (nItem < 0 || nItem >= m_list.GetItemCount())
        return;
    m_list.SetItemState(nItem, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    GotoDlgCtrl(&m_list);
}

void CScannerListDlg::OnBtnDelete()
{
    const int nSelected = RequireSelection();
    if (nSelected < 0)
        return;
    if (MessageBox(kv::res::LoadResString(IDS_CONFIRM_DELETE_SCANNER), nullptr, MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    // No row is selected afterwards, so a second delete needs a new choice.
    m_session.DeleteScanner(nSelected);
    FillScannerList();
}

void CScannerListDlg::OnBtnHelp()
{
    AfxWinHelp(kScannerListHelpTopic, HELP_CONTEXT);
}

void CScannerListDlg::OnUpdateNeedsSelection(CCmdUI* pCmdUI)
{
    // Asks FindSelection, not RequireSelection, which would open a message box while the menu is
    // being updated.
    pCmdUI->Enable(FindSelection() >= 0 ? TRUE : FALSE);
}

LRESULT CScannerListDlg::OnRecenter(WPARAM, LPARAM)
{
    if (IsWindowVisible())
        CenterOnSavedPoint();
    return 0;
}

void CScannerListDlg::CenterOnSavedPoint()
{
    const POINT ptCenter = m_session.SavedWindowCenter();
    CenterWindowAt(this, ptCenter.x, ptCenter.y);
}

void CScannerListDlg::OnSysCommand(UINT nID, LPARAM lParam)
{
    // Windows uses the low four bits of a system command itself, so they are masked off before
    // comparing: 0xF063 becomes 0xF060.
    if ((nID & 0xFFF0) == IDM_ABOUTBOX) {
        CAboutDlg dlgAbout;
        dlgAbout.DoModal();
        return;
    }
    CDialog::OnSysCommand(nID, lParam);
}

void CScannerListDlg::OnDestroy()
{
    // Starts from the saved centre, so that this value is stored again if GetWindowCenter does not
    // change the point.
    POINT ptCenter = m_session.SavedWindowCenter();
    GetWindowCenter(this, &ptCenter);
    m_session.RememberWindowCenter(ptCenter);
    // Read before the base call, while the list still exists; a list that was never attached
    // leaves the saved widths alone.
    if (m_list.GetSafeHwnd() != nullptr)
        m_session.RememberScannerColumnWidths({m_list.GetColumnWidth(0), m_list.GetColumnWidth(1)});
    CDialog::OnDestroy();
}
