// CScannerListCtrl: the list of registered scanners in the scanner list dialog; its own
// behaviour is the right-click menu, whose commands reach the dialog.
#pragma once

#include "resources/ResourceIds.h"
#include "ui/toolkit/ListCtrl.h"

class CScannerListCtrl : public CListCtrl {
public:
    // Shows the menu at the pointer once the press has selected the item under it.
    void OnRButtonDown(UINT nFlags, POINT point) override;
};
