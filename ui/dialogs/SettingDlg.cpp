/*
 * Lets the user type or pick a save folder and accepts it only if it is an existing directory that
 * takes new files. OK reads the edit, and SaveFolderProblem answers 0, which closes the dialog, or
 * the string id of a reason, which BadSaveFolderText puts under the general message. The answer
 * describes the folder at that moment; nothing is created or reserved.
 */
#include "ui/dialogs/SettingDlg.h"

#include "resources/StringTable.h"
#include "ui/toolkit/DataExchange.h"
#include "ui/toolkit/FolderBrowser.h"
#include "ui/toolkit/MessageBoxQt.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

bool IsUsableSaveFolder(const std::string& strPath)
{
    // The empty test comes first because back() needs a character. A NUL inside the text would end
    // the C string early, and stat would look at a shorter path.
    if (strPath.empty() || strPath.back() == '/' || strPath.find('\0') != std::string::npos)
        return false;
    struct stat st { };
    return ::stat(strPath.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

UINT SaveFolderProblem(const std::string& strPath, bool bDirectorySearch)
{
    if (strPath.empty() || strPath.find('\0') != std::string::npos)
        return IDS_FOLDER_MISSING;
    if (bDirectorySearch && strPath.back() == '/')
        return IDS_NOT_A_FOLDER;
    struct stat st { };
    // A missing part of the path counts as a missing folder; other failures, such as a parent that
    // may not be searched, count as not writable.
    if (::stat(strPath.c_str(), &st) != 0)
        return errno == ENOENT || errno == ENOTDIR ? IDS_FOLDER_MISSING : IDS_FOLDER_NOT_WRITABLE;
    if (!S_ISDIR(st.st_mode))
        return IDS_NOT_A_FOLDER;
    // The staged documents are made there: it must take new files.
    if (::access(strPath.c_str(), W_OK | X_OK) != 0)
        return IDS_FOLDER_NOT_WRITABLE;
    return 0;
}

std::string BadSaveFolderText(UINT nReason)
{
    std::string strText = kv::res::LoadResString(IDS_BAD_SAVE_FOLDER);
    if (nReason != 0)
        strText += "\n" + kv::res::LoadResString(nReason);
    return strText;
}

CSettingDlg::CSettingDlg(CWnd* pParent) : CDialog(IDD_SETTING, pParent) { }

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
    // Read without UpdateData, so browsing can start from a text that OK would refuse.
    m_strSavePath = GetDlgItemText(IDC_EDIT_SAVE_FOLDER);
    BrowseForSaveFolder(this, "", m_strSavePath);
    SetDlgItemText(IDC_EDIT_SAVE_FOLDER, m_strSavePath);
    // Back to OK, the default button: Enter now closes the dialog, not the browser again.
    GotoDlgCtrl(GetDlgItem(IDOK));
}

void CSettingDlg::OnOK()
{
    if (!UpdateData(TRUE))
        return;
    const UINT nProblem = SaveFolderProblem(m_strSavePath, true);
    if (nProblem == 0) {
        EndDialog(IDOK);
        return;
    }
    AfxMessageBox(BadSaveFolderText(nProblem), MB_OK | MB_ICONSTOP);
}
