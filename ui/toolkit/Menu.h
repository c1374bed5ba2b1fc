// CMenu: menus loaded from the resource script's MENU templates or built at run time, and
// tracked as Qt popup menus. UI thread only.
#pragma once

#include "resources/DialogTemplate.h"

#include <memory>
#include <string>
#include <vector>

class CWnd;

class CMenu {
public:
    CMenu() = default;
    CMenu(const CMenu&) = delete;
    CMenu& operator=(const CMenu&) = delete;

    // Loads a MENU template of the resource script; FALSE when there is none.
    BOOL LoadMenu(UINT nIDResource);
    void DestroyMenu() { m_items.clear(); }
    BOOL AppendMenu(UINT nFlags, UINT_PTR nIDNewItem = 0, const char* pszNewItem = nullptr);
    int GetMenuItemCount() const { return static_cast<int>(m_items.size()); }
    UINT GetMenuItemID(int nPos) const;
    std::string GetMenuString(int nPos) const;
    CMenu* GetSubMenu(int nPos) const;

    // Shows the menu at the screen point until the user chooses or dismisses it. With
    // TPM_RETURNCMD answers the chosen command (0 for none); otherwise the command is posted
    // to pWnd as a menu command and the answer is non-zero when one was chosen.
    BOOL TrackPopupMenu(UINT nFlags, int x, int y, CWnd* pWnd);

    struct Item {
        std::string strText;
        UINT nId = 0;
        UINT nFlags = 0;
        std::unique_ptr<CMenu> pSubMenu;
    };
    const std::vector<Item>& Items() const { return m_items; }

private:
    void AddTemplateItems(const CMenuItemTemplate* pItems, int nItems);

    std::vector<Item> m_items;
};
