// CScannerListCtrl: the list of registered scanners in the scanner list dialog; its own
// behaviour is the right-click menu, whose commands reach the dialog.
#pragma once

#include "ui/toolkit/ListCtrl.h"

// The right-click menu and its commands.
inline constexpr unsigned int IDR_SCANNER_LIST_MENU = 5006;
inline constexpr unsigned int ID_SCANNER_ADD = 32771;
inline constexpr unsigned int ID_SCANNER_EDIT = 32772;
inline constexpr unsigned int ID_SCANNER_DELETE = 32773;
inline constexpr unsigned int ID_SCANNER_SELECT = 32774;

class CScannerListCtrl : public CListCtrl {
public:
    // Shows the menu at the pointer once the press has selected the item under it.
    void OnRButtonDown(UINT nFlags, POINT point) override;
};
