#include "ui/dialogs/SettingDlg.h"

#include "resources/StringTable.h"
#include "ui/toolkit/DataExchange.h"
#include "ui/toolkit/FolderBrowser.h"
#include "ui/toolkit/MessageBoxQt.h"

#include <sys/stat.h>

bool IsUsableSaveFolder(const std::string& strPath)
{
    if (strPath.empty() || strPath.back() == '/' || strPath.find('\0') != std::string::npos)
        return false;
    struct stat st {};
    return ::stat(strPath.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

CSettingDlg::CSettingDlg(CWnd* pParent) : CDialog(IDD_SETTING, pParent) {}

void CSettingDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Text(pDX, IDC_EDIT_SAVE_FOLDER, m_strSavePath);
    DDV_MaxChars(pDX, m_strSavePath, kSaveFolderMaxChars);
}

void CSettingDlg::DeclareMessageMap(CMessageMap& map)
{
    map.OnBnClicked(IDC_BTN_BROWSE, &CSettingDlg::OnBtnBrowse);
}

void CSettingDlg::OnBtnBrowse()
{
    m_strSavePath = GetDlgItemText(IDC_EDIT_SAVE_FOLDER);
    BrowseForSaveFolder(this, "", m_strSavePath);
    SetDlgItemText(IDC_EDIT_SAVE_FOLDER, m_strSavePath);
}

void CSettingDlg::OnOK()
{
    if (!UpdateData(TRUE))
        return;
    if (IsUsableSaveFolder(m_strSavePath)) {
        EndDialog(IDOK);
        return;
    }
    AfxMessageBox(kv::res::LoadResString(IDS_BAD_SAVE_FOLDER), MB_OK | MB_ICONSTOP);
}
