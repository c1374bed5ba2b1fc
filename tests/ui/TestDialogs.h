// A small dialog of the tests' own with one control of each kind, and a dialog class that
// records what reached its handlers.
#pragma once

#include "ui/toolkit/DataExchange.h"
#include "ui/toolkit/Dialog.h"
#include "ui/toolkit/ListCtrl.h"
#include "ui/toolkit/Menu.h"

#include <string>
#include <vector>

namespace kv::uitest {

// The template number and the control numbers are what the tests use to find the dialog and its
// controls. The label before the number edit has -1 instead, so it cannot be told apart by number.
inline constexpr UINT IDD_TEST = 9000;
inline constexpr int IDC_T_NUMBER = 9001;
inline constexpr int IDC_T_PASSWORD = 9002;
inline constexpr int IDC_T_CHECK = 9003;
inline constexpr int IDC_T_LIST = 9004;
inline constexpr int IDC_T_PROGRESS = 9005;
inline constexpr int IDC_T_STATUS = 9006;
inline constexpr int IDC_T_CENTRED = 9007;
inline constexpr int IDC_T_ACTION = 9008;
inline constexpr int IDC_T_DISABLED = 9009;
inline constexpr int IDC_T_SINGLE = 9010;

// A static before the edit, so that its mnemonic goes to the edit.
inline constexpr CDialogItemTemplate kTestItems[] = {
    {-1, ControlClass::Static, WS_CHILD | WS_VISIBLE | SS_LEFT, 0, 5, 5, 40, 8, "&Number:", 0},
    {IDC_T_NUMBER, ControlClass::Edit, WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, 0, 50, 4, 40,
     12, "", 0},
    {IDC_T_PASSWORD, ControlClass::Edit, WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_PASSWORD, 0, 100, 4, 40,
     12, "", 0},
    {IDC_T_CHECK, ControlClass::Button, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, 0, 150, 5, 50, 10,
     "&Save", 0},
    {IDC_T_LIST, ControlClass::ListView,
     WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | LVS_REPORT | LVS_SHOWSELALWAYS, 0, 5, 20, 150, 80, "", 0},
    {IDC_T_SINGLE, ControlClass::ListView,
     WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | LVS_REPORT | LVS_SINGLESEL | LVS_NOSORTHEADER, 0, 160, 20, 60, 80,
     "", 0},
    {IDC_T_PROGRESS, ControlClass::Progress, WS_CHILD | WS_VISIBLE | WS_BORDER, 0, 5, 104, 150, 8, "", 0},
    {IDC_T_STATUS, ControlClass::Static, WS_CHILD | WS_VISIBLE | SS_LEFT | SS_SUNKEN, 0, 5, 115, 150, 10, "", 0},
    {IDC_T_CENTRED, ControlClass::Static, WS_CHILD | WS_VISIBLE | SS_CENTER, 0, 5, 128, 150, 8, "Tom && Jerry", 0},
    {IDC_T_ACTION, ControlClass::Button, WS_CHILD | WS_VISIBLE | WS_TABSTOP, 0, 160, 104, 50, 14, "&Action", 0},
    {IDC_T_DISABLED, ControlClass::Button, WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_DISABLED, 0, 160, 120, 50, 14, "Off",
     0},
    {IDOK, ControlClass::Button, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 110, 140, 50, 14, "OK", 0},
    {IDCANCEL, ControlClass::Button, WS_CHILD | WS_VISIBLE | WS_TABSTOP, 0, 165, 140, 50, 14, "Cancel", 0},
};

// The item count is taken from the array, so a new item needs no second change here. It does have
// to fit into 230 by 160 dialog units: the lowest row, OK and Cancel, starts at 140 and is 14
// high, ending at 154.
inline constexpr CDialogTemplate kTestTemplate = {IDD_TEST,
                                                  DS_SETFONT | DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU,
                                                  0,
                                                  0,
                                                  0,
                                                  230,
                                                  160,
                                                  "Test",
                                                  "MS Sans Serif",
                                                  8,
                                                  kTestItems,
                                                  static_cast<int>(std::size(kTestItems))};

// A list with the right-click menu of the mailbox file list, shown the way the main window's
// list will show it.
class CMenuListCtrl : public CListCtrl {
public:
    // The base handler comes first and gets the point in client coordinates. ClientToScreen then
    // changes the point in place, because TrackPopupMenu expects screen coordinates; swapping the
    // two would hand the base a wrong position.
    void OnRButtonDown(UINT nFlags, POINT point) override
    {
        CListCtrl::OnRButtonDown(nFlags, point);
        ClientToScreen(&point);
        CMenu menu;
        // The loaded menu is only a container, and its first submenu is the popup that is shown.
        // Commands go to the main window, not to this list. If the menu cannot be loaded, nothing
        // is shown.
        if (menu.LoadMenu(5007))
            menu.GetSubMenu(0)->TrackPopupMenu(TPM_LEFTALIGN | TPM_RIGHTBUTTON, point.x, point.y, AfxGetMainWnd());
    }
};

// Each handler appends a line to m_events, so a test can check which handlers ran, in which order
// and with which arguments. The fields are public so that a test can set them before the dialog
// opens.
class CTestDlg : public CDialog {
public:
    CTestDlg() : CDialog(&kTestTemplate) { }

    int m_nNumber = 1;
    // Upper bound of the number check, read at each exchange, so a test can move the limit without
    // another template.
    int m_nMax = 300;
    std::string m_strPassword;
    int m_nSave = 0;
    CMenuListCtrl m_list;
    CProgressCtrl m_progress;
    // Belongs to the object and not to the window, so the entries written by OnCancel or OnDestroy
    // can still be read after the window is gone.
    std::vector<std::string> m_events;
    bool m_bMenuEnabled = true;

protected:
    // The base call has to come first: m_list is tied to its control by the DDX_Control in
    // DoDataExchange, and the columns can be inserted only into a list that has its control.
    BOOL OnInitDialog() override
    {
        CDialog::OnInitDialog();
        GetSystemMenu(FALSE)->AppendMenu(MF_SEPARATOR);
        GetSystemMenu(FALSE)->AppendMenu(MF_STRING, 16, "&About...");
        m_list.InsertColumn(0, "Name", LVCFMT_LEFT, 80);
        m_list.InsertColumn(1, "Size", LVCFMT_RIGHT, 50);
        return TRUE;
    }
    // Each DDV line stands directly after the DDX line of the same field, since in MFC's scheme a
    // failed check is reported against the control exchanged last. With the defaults, 1 and 300
    // pass the number check while 0 and 301 fail; a password may have up to 4 characters.
    void DoDataExchange(CDataExchange* pDX) override
    {
        DDX_Control(pDX, IDC_T_LIST, m_list);
        DDX_Control(pDX, IDC_T_PROGRESS, m_progress);
        DDX_Text(pDX, IDC_T_NUMBER, m_nNumber);
        DDV_MinMaxInt(pDX, m_nNumber, 1, m_nMax);
        DDX_Text(pDX, IDC_T_PASSWORD, m_strPassword);
        DDV_MaxChars(pDX, m_strPassword, 4);
        DDX_Check(pDX, IDC_T_CHECK, m_nSave);
    }
    void DeclareMessageMap(CMessageMap& map) override
    {
        // Both lists send their column clicks to one handler, which tells them apart by the
        // sender's number. Of the two menu commands only 32775 has an update handler, so
        // m_bMenuEnabled affects that entry alone.
        map.OnBnClicked(IDC_T_ACTION, &CTestDlg::OnAction);
        map.OnBnClicked(IDC_T_CHECK, &CTestDlg::OnCheck);
        map.OnEnChange(IDC_T_NUMBER, &CTestDlg::OnChangeNumber);
        map.OnCommand(32775, &CTestDlg::OnMenuImport);
        map.OnCommand(32776, &CTestDlg::OnMenuDelete);
        map.OnUpdateCommandUI(32775, &CTestDlg::OnUpdateMenuImport);
        map.OnNotify(NM_DBLCLK, IDC_T_LIST, &CTestDlg::OnDblclkList);
        map.OnNotify(NM_RETURN, IDC_T_LIST, &CTestDlg::OnReturnList);
        map.OnNotify(LVN_COLUMNCLICK, IDC_T_LIST, &CTestDlg::OnColumnclickList);
        map.OnNotify(LVN_COLUMNCLICK, IDC_T_SINGLE, &CTestDlg::OnColumnclickList);
        map.OnNotify(NM_RCLICK, IDC_T_LIST, &CTestDlg::OnRclickList);
        map.OnMessage(WM_USER + 1, &CTestDlg::OnPosted);
    }
    // Recorded before the base call, so the entry shows that the handler was reached, not that the
    // dialog accepted its data and closed.
    void OnOK() override
    {
        m_events.push_back("OnOK");
        CDialog::OnOK();
    }
    void OnCancel() override
    {
        m_events.push_back("OnCancel");
        CDialog::OnCancel();
    }
    void OnDestroy() override { m_events.push_back("OnDestroy"); }
    void OnSysCommand(UINT nID, LPARAM lParam) override
    {
        // Windows keeps the low four bits of a system command for itself, so they are masked off
        // before the comparison. The id 16 is 0x10 and survives the mask; an id below 16 would
        // become 0. Other commands have to reach the base, which carries out such things as
        // closing.
        if ((nID & 0xFFF0) == 16) {
            m_events.push_back("About");
            return;
        }
        CDialog::OnSysCommand(nID, lParam);
    }
    void OnAction() { m_events.push_back("OnAction"); }
    void OnCheck() { m_events.push_back("OnCheck"); }
    void OnChangeNumber() { m_events.push_back("OnChangeNumber"); }
    void OnMenuImport() { m_events.push_back("OnMenuImport"); }
    void OnMenuDelete() { m_events.push_back("OnMenuDelete"); }
    void OnUpdateMenuImport(CCmdUI* pCmdUI) { pCmdUI->Enable(m_bMenuEnabled ? TRUE : FALSE); }
    void OnDblclkList(NMHDR* pHdr, LRESULT* pResult)
    {
        // The cast relies on NMHDR being the first member of NMLISTVIEW and on the sender passing
        // the larger structure for this notification.
        m_events.push_back("OnDblclkList " + std::to_string(reinterpret_cast<NMLISTVIEW*>(pHdr)->iItem));
        *pResult = 0;
    }
    void OnReturnList(NMHDR*, LRESULT* pResult)
    {
        m_events.push_back("OnReturnList");
        *pResult = 0;
    }
    void OnColumnclickList(NMHDR* pHdr, LRESULT* pResult)
    {
        // The entry holds the list's number and the column index: a click on "Size" in the first
        // list gives "OnColumnclick 9004 1".
        m_events.push_back("OnColumnclick " + std::to_string(pHdr->idFrom) + " " +
                           std::to_string(reinterpret_cast<NMLISTVIEW*>(pHdr)->iSubItem));
        *pResult = 0;
    }
    // Unlike the other notification handlers, this one leaves the result as the caller set it.
    void OnRclickList(NMHDR* pHdr, LRESULT*)
    {
        m_events.push_back("OnRclickList " + std::to_string(reinterpret_cast<NMLISTVIEW*>(pHdr)->iItem));
    }
    LRESULT OnPosted(WPARAM wParam, LPARAM lParam)
    {
        // Both parameters are written out so that a test can see them arrive unchanged and in
        // order: 3 and 4 give "OnPosted 3 4".
        m_events.push_back("OnPosted " + std::to_string(wParam) + " " + std::to_string(lParam));
        return 0;
    }
};

}  // namespace kv::uitest
