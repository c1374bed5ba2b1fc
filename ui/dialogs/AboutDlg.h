// CAboutDlg: the About box, showing the module's file version.
#pragma once

#include "ui/dialogs/DialogIds.h"
#include "ui/toolkit/Dialog.h"

class CAboutDlg : public CDialog {
public:
    explicit CAboutDlg(CWnd* pParent = nullptr);

protected:
    BOOL OnInitDialog() override;
};

// Adds the "&About..." entry (IDM_ABOUTBOX) to the dialog's system menu, as every dialog of the
// source offers it.
void AppendAboutToSystemMenu(CDialog& dlg);
