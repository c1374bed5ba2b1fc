// The message map of a dialog: which handler a command, a control notification or a window
// message reaches. A dialog class fills it in its DeclareMessageMap override:
//     map.OnBnClicked(IDC_BTN_BROWSE, &CSettingDlg::OnBtnBrowse);
//     map.OnNotify(NM_DBLCLK, IDC_FILE_LIST, &CMainDlg::OnDblclkFileList);
#pragma once

#include "resources/WinDefs.h"

#include <functional>
#include <vector>

class CWnd;

// The enabling test of a command before it runs from a menu.
class CCmdUI {
public:
    explicit CCmdUI(UINT nId) : m_nID(nId) { }
    void Enable(BOOL bOn = TRUE) { m_bEnabled = bOn != FALSE; }
    UINT m_nID;
    bool m_bEnabled = true;
    int m_nCheck = 0;
};

class CMessageMap {
public:
    // A command from a button (BN_CLICKED), a menu or an accelerator with this identifier.
    template <class T>
    void OnCommand(UINT nId, void (T::*pfn)())
    {
        m_commands.push_back({nId, kAnyCode, [pfn](CWnd& wnd) { (static_cast<T&>(wnd).*pfn)(); }});
    }
    // A control's command notification (BN_CLICKED, EN_CHANGE, ...).
    template <class T>
    void OnControl(UINT nCode, UINT nId, void (T::*pfn)())
    {
        m_commands.push_back({nId, nCode, [pfn](CWnd& wnd) { (static_cast<T&>(wnd).*pfn)(); }});
    }
    template <class T>
    void OnBnClicked(UINT nId, void (T::*pfn)())
    {
        OnControl(BN_CLICKED, nId, pfn);
    }
    template <class T>
    void OnEnChange(UINT nId, void (T::*pfn)())
    {
        OnControl(EN_CHANGE, nId, pfn);
    }
    // A WM_NOTIFY notification of a control.
    template <class T>
    void OnNotify(UINT nCode, UINT nId, void (T::*pfn)(NMHDR*, LRESULT*))
    {
        m_notifies.push_back({nId, nCode, [pfn](CWnd& wnd, NMHDR* pHdr, LRESULT* pResult) {
                                  (static_cast<T&>(wnd).*pfn)(pHdr, pResult);
                              }});
    }
    // The enabling test of a menu command.
    template <class T>
    void OnUpdateCommandUI(UINT nId, void (T::*pfn)(CCmdUI*))
    {
        m_updates.push_back({nId, [pfn](CWnd& wnd, CCmdUI* pCmdUI) { (static_cast<T&>(wnd).*pfn)(pCmdUI); }});
    }
    // A window message, for example one posted by another thread.
    template <class T>
    void OnMessage(UINT nMsg, LRESULT (T::*pfn)(WPARAM, LPARAM))
    {
        m_messages.push_back(
            {nMsg, [pfn](CWnd& wnd, WPARAM w, LPARAM l) { return (static_cast<T&>(wnd).*pfn)(w, l); }});
    }

    // Dispatch; each answers whether an entry handled the event.
    bool DispatchCommand(CWnd& wnd, UINT nId, UINT nCode) const;
    bool DispatchNotify(CWnd& wnd, NMHDR* pHdr, LRESULT* pResult) const;
    bool DispatchUpdate(CWnd& wnd, CCmdUI* pCmdUI) const;
    bool DispatchMessage(CWnd& wnd, UINT nMsg, WPARAM wParam, LPARAM lParam, LRESULT* pResult) const;
    bool HasNotify(UINT nCode, UINT nId) const;

private:
    static constexpr UINT kAnyCode = 0xFFFFFFFF;
    struct CommandEntry {
        UINT nId;
        UINT nCode;
        std::function<void(CWnd&)> fn;
    };
    struct NotifyEntry {
        UINT nId;
        UINT nCode;
        std::function<void(CWnd&, NMHDR*, LRESULT*)> fn;
    };
    struct UpdateEntry {
        UINT nId;
        std::function<void(CWnd&, CCmdUI*)> fn;
    };
    struct MessageEntry {
        UINT nMsg;
        std::function<LRESULT(CWnd&, WPARAM, LPARAM)> fn;
    };
    std::vector<CommandEntry> m_commands;
    std::vector<NotifyEntry> m_notifies;
    std::vector<UpdateEntry> m_updates;
    std::vector<MessageEntry> m_messages;
};
