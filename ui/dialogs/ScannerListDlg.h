// CScannerListDlg: the registered scanners. The user picks the one the source talks to
// (Select) and adds, edits and deletes entries; changes reach the registry at once.
#pragma once

#include "resources/ResourceIds.h"
#include "ui/dialogs/DialogIds.h"
#include "ui/dialogs/DialogSession.h"
#include "ui/dialogs/ScannerListCtrl.h"
#include "ui/toolkit/Dialog.h"

#include <string>

inline constexpr DWORD kScannerListHelpTopic = 0x20000;

class CScannerListDlg : public CDialog {
public:
    // The session keeps the registry it maintains, the saved centre and the column widths.
    explicit CScannerListDlg(CScannerListDlgSession& session, CWnd* pParent = nullptr);

    // On entry the entry to preselect, on OK the chosen one; -1 for none.
    int m_nSelected = -1;
    CScannerListCtrl m_list;  // list 5012
    std::string m_strLabel;   // static 5007: the current scanner's display text

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    void DeclareMessageMap(CMessageMap& map) override;
    // Select Scanner (also Enter, the menu's Select and a double click).
    void OnOK() override;
    void OnDestroy() override;
    void OnSysCommand(UINT nID, LPARAM lParam) override;

    void OnBtnAdd();
    void OnBtnEdit();
    void OnBtnDelete();
    void OnBtnHelp();
    void OnDblclkScannerList(NMHDR* pHdr, LRESULT* pResult);
    // Select, Edit and Delete of the menu run only while an entry is selected.
    void OnUpdateNeedsSelection(CCmdUI* pCmdUI);
    // Centres the shown dialog on the saved point again (see WM_RECENTER).
    LRESULT OnRecenter(WPARAM wParam, LPARAM lParam);

private:
    void FillScannerList();
    // The selected entry, -1 when none.
    int FindSelection() const;
    // The selection, or -1 after telling the user to select a scanner.
    int RequireSelection();
    // Centres the dialog on the session's saved window centre.
    void CenterOnSavedPoint();
    // Selects item nItem with the focus on the list.
    void ShowChosen(int nItem);

    CScannerListDlgSession& m_session;
};
