/*
 * Opens the scanner menu at the pointer after the base list has handled the press, so its commands
 * act on the row just selected.
 */
#include "ui/dialogs/ScannerListCtrl.h"

#include "ui/toolkit/Menu.h"

void CScannerListCtrl::OnRButtonDown(UINT nFlags, POINT point)
{
    CListCtrl::OnRButtonDown(nFlags, point);
    // The press arrives in client coordinates, but the popup is placed in screen ones.
    ClientToScreen(&point);
    CMenu menu;
    if (!menu.LoadMenu(IDR_SCANNER_LIST_MENU))
        return;
    // The application's main window is the active one, the scanner list dialog.
    CWnd* pOwner = AfxGetMainWnd();
    if (pOwner == nullptr)
        pOwner = GetTopLevelParent();
    if (CMenu* pPopup = menu.GetSubMenu(0); pPopup != nullptr && pOwner != nullptr)
        pPopup->TrackPopupMenu(TPM_LEFTALIGN | TPM_RIGHTBUTTON, static_cast<int>(point.x), static_cast<int>(point.y),
                               pOwner);
    menu.DestroyMenu();
}
