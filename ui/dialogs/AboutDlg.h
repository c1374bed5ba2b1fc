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
