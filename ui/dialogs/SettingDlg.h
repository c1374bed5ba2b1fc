// CSettingDlg: the save-location dialog, where the user types or picks the folder that
// imported mailbox files are saved into.
#pragma once

#include "ui/dialogs/DialogIds.h"
#include "ui/toolkit/Dialog.h"

#include <string>

class CSettingDlg : public CDialog {
public:
    explicit CSettingDlg(CWnd* pParent = nullptr);

    // The save folder (edit 5020, at most 230 characters).
    std::string m_strSavePath;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    void DeclareMessageMap(CMessageMap& map) override;
    void OnOK() override;
    void OnBtnBrowse();
};

// Whether a single directory search finds the path as a folder: a path that ends with the
// separator (the root among them) finds no entry and is refused.
bool IsUsableSaveFolder(const std::string& strPath);

// Why the path cannot take the staged documents: the string of the reason (the folder does
// not exist, is not a folder, cannot be written to), or 0 when it can. bDirectorySearch: as
// the save-location dialog's OK looks at it, where a path ending with the separator names no
// folder entry.
UINT SaveFolderProblem(const std::string& strPath, bool bDirectorySearch);
// Message 4000 with the reason on a second line (none when the reason is 0).
std::string BadSaveFolderText(UINT nReason);
