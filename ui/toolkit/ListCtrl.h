// CListCtrl: the class library's list-view control in report view, over a flat Qt tree
// widget. Items are addressed by their row index; each carries one DWORD_PTR of item data.
// Bind one to a dialog's list with DDX_Control; derive from it to handle the right button.
#pragma once

#include "ui/toolkit/Wnd.h"

#include <cstdint>
#include <string>
#include <unordered_map>

class QTreeWidget;
class QTreeWidgetItem;

// A position in the selection: 0 ends it.
using POSITION = std::intptr_t;

struct LVFINDINFO {
    UINT flags;  // LVFI_PARAM
    LPARAM lParam;
};

using PFNLVCOMPARE = int (*)(LPARAM lParam1, LPARAM lParam2, LPARAM lParamSort);

class CListCtrl : public CWnd {
public:
    int InsertColumn(int nCol, const std::string& strHeading, int nFormat = LVCFMT_LEFT, int nWidth = -1);
    int GetColumnWidth(int nCol) const;
    BOOL SetColumnWidth(int nCol, int cx);

    DWORD SetExtendedStyle(DWORD dwNewStyle);
    DWORD GetExtendedStyle() const { return m_dwExStyle; }

    int InsertItem(int nItem, const std::string& strText);
    BOOL SetItemText(int nItem, int nSubItem, const std::string& strText);
    std::string GetItemText(int nItem, int nSubItem) const;
    // Copies at most nLen - 1 bytes (never splitting a character) and a terminator; answers
    // the bytes copied.
    int GetItemText(int nItem, int nSubItem, char* pszText, int nLen) const;
    BOOL SetItemData(int nItem, DWORD_PTR dwData);
    DWORD_PTR GetItemData(int nItem) const;
    int GetItemCount() const;
    BOOL DeleteItem(int nItem);
    BOOL DeleteAllItems();

    UINT GetItemState(int nItem, UINT nMask) const;
    BOOL SetItemState(int nItem, UINT nState, UINT nMask);
    UINT GetSelectedCount() const;
    int GetNextItem(int nItem, int nFlags) const;
    POSITION GetFirstSelectedItemPosition() const;
    int GetNextSelectedItem(POSITION& pos) const;
    int FindItem(const LVFINDINFO* pFindInfo, int nStart = -1) const;
    // Orders the items by the comparison; the order of items it calls equal is kept.
    BOOL SortItems(PFNLVCOMPARE pfnCompare, DWORD_PTR dwData);

    // The right button went down at a point of the list's client area. The default
    // processing selects the item under the pointer; an override calls it first.
    virtual void OnRButtonDown(UINT nFlags, POINT point);

private:
    QTreeWidget* List() const;
    QTreeWidgetItem* Item(int nItem) const;
    void DataChanged() { m_bDataIndexValid = false; }

    DWORD m_dwExStyle = 0;
    mutable std::unordered_multimap<DWORD_PTR, int> m_dataIndex;
    mutable bool m_bDataIndexValid = false;
};

class CProgressCtrl : public CWnd {
public:
    int SetPos(int nPos);
};
