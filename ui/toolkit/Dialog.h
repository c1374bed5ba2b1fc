// CDialog: a dialog built at run time from a template of the resource script, with the
// class library's life cycle (OnInitDialog, OnOK, OnCancel, OnDestroy), data exchange, a
// message map and modal or modeless runs. UI thread only.
//
//     class CSettingDlg : public CDialog {
//     public:
//         CSettingDlg(CWnd* pParent = nullptr) : CDialog(IDD, pParent) {}
//     protected:
//         void DoDataExchange(CDataExchange* pDX) override;
//         void DeclareMessageMap(CMessageMap& map) override;
//         void OnOK() override;
//     };
#pragma once

#include "resources/DialogTemplate.h"
#include "ui/toolkit/Menu.h"
#include "ui/toolkit/MessageMap.h"
#include "ui/toolkit/Wnd.h"

#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <utility>
#include <vector>

class CDataExchange;

// How a control follows a resizable dialog's size: its left or top edge moves with the
// dialog's right or bottom edge, its width or height grows with the dialog's.
enum DialogAnchor : UINT {
    kFollowRight = 1,
    kFollowBottom = 2,
    kGrowWidth = 4,
    kGrowHeight = 8,
};

class CDialog : public CWnd {
public:
    explicit CDialog(UINT nIDTemplate, CWnd* pParentWnd = nullptr);
    // A dialog from a template that is not in the resource script (tests, generated dialogs).
    explicit CDialog(const CDialogTemplate* pTemplate, CWnd* pParentWnd = nullptr);
    ~CDialog() override;

    // Runs the dialog modally: creates it, OnInitDialog, runs until EndDialog, OnDestroy.
    // Answers the EndDialog result, or -1 when the window cannot be created.
    virtual INT_PTR DoModal();
    // Creates the modeless dialog; it shows when its template has WS_VISIBLE.
    BOOL Create(UINT nIDTemplate, CWnd* pParentWnd = nullptr);
    BOOL DestroyWindow();
    // Modal: ends the run with nResult. Modeless: hides the dialog.
    void EndDialog(int nResult);
    // Data exchange: FALSE moves values into the controls, TRUE takes and validates them.
    BOOL UpdateData(BOOL bSaveAndValidate = TRUE);

    UINT GetTemplateId() const;
    // The system menu: its entries show on a right click on the dialog's background and
    // reach OnSysCommand.
    CMenu* GetSystemMenu(BOOL bRevert);
    void GotoDlgCtrl(CWnd* pWndCtrl);
    void NextDlgCtrl();
    DWORD GetDefID() const { return m_nDefId; }

    LRESULT WindowProc(UINT nMsg, WPARAM wParam, LPARAM lParam) override;

    // Events from the dialog's widgets.
    void SendControlCommand(int nId, UINT nCode);
    void SendMenuCommand(UINT nId);
    void SendNotify(int nId, UINT nCode, NMHDR* pHdr = nullptr);
    void SendSysCommand(UINT nId);
    void HandleEnterKey();
    bool HandlesNotify(UINT nCode, int nId) const { return m_map.HasNotify(nCode, static_cast<UINT>(nId)); }

    // Makes the dialog resizable, no smaller than its template; the listed controls (id and
    // DialogAnchor flags) move and grow with it, the others keep their place. Before showing.
    void EnableResizing(std::initializer_list<std::pair<int, UINT>> anchors);
    // The widget's new size: the anchored controls are placed for it.
    void LayOutControls(int cx, int cy);

    CWnd* TemporaryWrapper(QWidget* pWidget) const;
    static CDialog* LastVisibleDialog();
    // Dialogs whose windows exist, oldest first (UI thread).
    static std::vector<CDialog*> LiveDialogs();

protected:
    virtual BOOL OnInitDialog();
    virtual void OnOK();
    virtual void OnCancel();
    virtual void OnDestroy();
    // The default closes the dialog for SC_CLOSE and ignores everything else.
    virtual void OnSysCommand(UINT nID, LPARAM lParam);
    virtual void DoDataExchange(CDataExchange* pDX);
    virtual void DeclareMessageMap(CMessageMap& map);
    // Routing of WM_COMMAND (LOWORD id, HIWORD code; lParam the control or 0 for a menu)
    // and WM_NOTIFY; TRUE when handled.
    virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
    virtual BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult);

private:
    bool CreateFromTemplate(CWnd* pParentWnd, bool bModal);
    void FocusFirstTabStop();

    const CDialogTemplate* m_pTemplate = nullptr;
    UINT m_nIDTemplate = 0;
    CWnd* m_pParentWnd = nullptr;
    CMessageMap m_map;
    bool m_bMapDeclared = false;
    bool m_bModal = false;
    bool m_bEnded = false;
    int m_nResult = -1;
    DWORD m_nDefId = IDOK;
    std::unique_ptr<CMenu> m_pSystemMenu;
    struct CAnchoredControl {
        QPointer<QWidget> pControl;
        int x, y, cx, cy;
        UINT nAnchors;
    };
    std::vector<CAnchoredControl> m_anchored;
    int m_cxBase = 0;
    int m_cyBase = 0;
    mutable std::map<QWidget*, std::unique_ptr<CWnd>> m_temporaries;
};

// The application's help (WinHelp): tests and the host install the handler; without one
// the request is only logged.
using HelpHandler = std::function<void(DWORD dwData, UINT nCmd)>;
HelpHandler AfxSetHelpHandler(HelpHandler handler);
void AfxWinHelp(DWORD dwData, UINT nCmd = HELP_CONTEXT);
