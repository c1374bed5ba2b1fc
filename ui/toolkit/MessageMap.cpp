/*
 * Finds the handler for an event by walking the entries of its kind in the order they were
 * declared. The first match is called and ends the search, so a later entry for the same event is
 * not reached; false tells the caller that nothing handled it.
 */
#include "ui/toolkit/MessageMap.h"

bool CMessageMap::DispatchCommand(CWnd& wnd, UINT nId, UINT nCode) const
{
    for (const CommandEntry& entry : m_commands) {
        // A plain command entry takes button clicks and menu commands (code 0 both).
        const bool bCode = entry.nCode == nCode || (entry.nCode == kAnyCode && nCode == BN_CLICKED);
        // A plain entry does not match other codes: EN_CHANGE from the same identifier needs an
        // OnControl entry.
        if (entry.nId == nId && bCode) {
            entry.fn(wnd);
            return true;
        }
    }
    return false;
}

bool CMessageMap::DispatchNotify(CWnd& wnd, NMHDR* pHdr, LRESULT* pResult) const
{
    for (const NotifyEntry& entry : m_notifies) {
        if (entry.nId == pHdr->idFrom && entry.nCode == pHdr->code) {
            entry.fn(wnd, pHdr, pResult);
            return true;
        }
    }
    return false;
}

bool CMessageMap::DispatchUpdate(CWnd& wnd, CCmdUI* pCmdUI) const
{
    for (const UpdateEntry& entry : m_updates) {
        if (entry.nId == pCmdUI->m_nID) {
            entry.fn(wnd, pCmdUI);
            return true;
        }
    }
    return false;
}

bool CMessageMap::DispatchMessage(CWnd& wnd, UINT nMsg, WPARAM wParam, LPARAM lParam, LRESULT* pResult) const
{
    for (const MessageEntry& entry : m_messages) {
        if (entry.nMsg == nMsg) {
            *pResult = entry.fn(wnd, wParam, lParam);
            return true;
        }
    }
    return false;
}

// Lets a caller learn whether a notification has a handler without running it.
bool CMessageMap::HasNotify(UINT nCode, UINT nId) const
{
    for (const NotifyEntry& entry : m_notifies) {
        if (entry.nId == nId && entry.nCode == nCode)
            return true;
    }
    return false;
}
