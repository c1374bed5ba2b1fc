/*
 * Keeps a menu as a tree of plain item records, filled from a template or by appending, and builds
 * a throwaway Qt menu from it each time it is tracked. Changes to the records therefore show at
 * the next tracking. The command id travels as the Qt action's data and comes back from the chosen
 * action, to be answered or posted to the window.
 */
#include "ui/toolkit/Menu.h"

#include "ui/toolkit/Dialog.h"

#include <QAction>
#include <QMenu>

namespace {

void FillQMenu(QMenu& menu, const CMenu& source)
{
    for (const CMenu::Item& item : source.Items()) {
        if ((item.nFlags & MF_SEPARATOR) != 0) {
            menu.addSeparator();
            continue;
        }
        const QString strText = QString::fromStdString(item.strText);
        if (item.pSubMenu != nullptr) {
            QMenu* pSub = menu.addMenu(strText);
            FillQMenu(*pSub, *item.pSubMenu);
            continue;
        }
        QAction* pAction = menu.addAction(strText);
        pAction->setData(item.nId);
        pAction->setEnabled((item.nFlags & (MF_GRAYED | MF_DISABLED)) == 0);
        if ((item.nFlags & MF_CHECKED) != 0) {
            // Qt ignores setChecked on an action that is not checkable.
            pAction->setCheckable(true);
            pAction->setChecked(true);
        }
    }
}

}  // namespace

BOOL CMenu::LoadMenu(UINT nIDResource)
{
    const CMenuTemplate* pTemplate = FindMenuTemplate(nIDResource);
    if (pTemplate == nullptr)
        return FALSE;
    // Cleared only after the template is found, so a failed load keeps the old items and a second
    // load replaces them.
    m_items.clear();
    AddTemplateItems(pTemplate->pItems, pTemplate->nItems);
    return TRUE;
}

void CMenu::AddTemplateItems(const CMenuItemTemplate* pItems, int nItems)
{
    for (int i = 0; i < nItems; ++i) {
        const CMenuItemTemplate& source = pItems[i];
        Item item;
        item.strText = source.pszText != nullptr ? source.pszText : "";
        item.nId = source.nId;
        item.nFlags = source.nFlags;
        if ((source.nFlags & MF_POPUP) != 0) {
            // Each popup owns its children, which are filled by recursion.
            item.pSubMenu = std::make_unique<CMenu>();
            item.pSubMenu->AddTemplateItems(source.pChildren, source.nChildren);
        }
        m_items.push_back(std::move(item));
    }
}

BOOL CMenu::AppendMenu(UINT nFlags, UINT_PTR nIDNewItem, const char* pszNewItem)
{
    Item item;
    item.nFlags = nFlags;
    item.nId = static_cast<UINT>(nIDNewItem);
    item.strText = pszNewItem != nullptr ? pszNewItem : "";
    m_items.push_back(std::move(item));
    return TRUE;
}

UINT CMenu::GetMenuItemID(int nPos) const
{
    if (nPos < 0 || nPos >= GetMenuItemCount())
        return 0;
    const Item& item = m_items[static_cast<size_t>(nPos)];
    // A submenu answers -1 cast to UINT, while 0 stands for a bad position.
    return item.pSubMenu != nullptr ? static_cast<UINT>(-1) : item.nId;
}

std::string CMenu::GetMenuString(int nPos) const
{
    if (nPos < 0 || nPos >= GetMenuItemCount())
        return {};
    return m_items[static_cast<size_t>(nPos)].strText;
}

CMenu* CMenu::GetSubMenu(int nPos) const
{
    if (nPos < 0 || nPos >= GetMenuItemCount())
        return nullptr;
    // The pointer stays owned by this menu and dies with LoadMenu or DestroyMenu.
    return m_items[static_cast<size_t>(nPos)].pSubMenu.get();
}

BOOL CMenu::TrackPopupMenu(UINT nFlags, int x, int y, CWnd* pWnd)
{
    QMenu menu(pWnd != nullptr ? pWnd->Widget() : nullptr);
    menu.setObjectName("kvPopupMenu");
    FillQMenu(menu, *this);
    QAction* pChosen = menu.exec(QPoint(x, y));
    // Dismissing the menu gives no action and so 0, which means an item with id 0 cannot be told
    // from no choice.
    const UINT nCommand = pChosen != nullptr ? pChosen->data().toUInt() : 0;
    if ((nFlags & TPM_RETURNCMD) != 0)
        return static_cast<BOOL>(nCommand);
    // A zero high word marks the command as coming from a menu.
    if (nCommand != 0 && pWnd != nullptr)
        pWnd->PostMessage(WM_COMMAND, MAKEWPARAM(nCommand, 0), 0);
    return nCommand != 0 ? TRUE : FALSE;
}
