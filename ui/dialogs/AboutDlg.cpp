#include "ui/dialogs/AboutDlg.h"

#include "log/DebugLog.h"
#include "platform/Module.h"
#include "resources/StringTable.h"

#include <cstdio>
#include <vector>

CAboutDlg::CAboutDlg(CWnd* pParent) : CDialog(IDD_ABOUTBOX, pParent) { }

BOOL CAboutDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    // The version of this library, not of the host application.
    char szModule[MAX_PATH] = {};
    GetModuleFileName(GetThisModule(), szModule, MAX_PATH);
    DWORD dwHandle = 0;
    const DWORD dwSize = GetFileVersionInfoSize(szModule, &dwHandle);
    std::vector<BYTE> block(dwSize);
    if (GetFileVersionInfo(szModule, dwHandle, dwSize, block.data()) == FALSE) {
        DebugLogError("CAboutDlg::OnInitDialog() GetFileVersionInfo() fail.");
        return TRUE;
    }
    LPVOID pValue = nullptr;
    UINT uLen = 0;
    if (VerQueryValue(block.data(), "\\", &pValue, &uLen) == FALSE || pValue == nullptr ||
        uLen < sizeof(VS_FIXEDFILEINFO)) {
        DebugLogError("CAboutDlg::OnInitDialog() VerQueryValue() fail.");
        return TRUE;
    }
    const auto* pInfo = static_cast<const VS_FIXEDFILEINFO*>(pValue);
    const std::string strVersion = kv::res::FormatResString(IDS_VERSION_FORMAT,
                                                            {std::to_string(pInfo->dwFileVersionMS >> 16),
                                                             std::to_string(pInfo->dwFileVersionMS & 0xFFFF),
                                                             std::to_string(pInfo->dwFileVersionLS >> 16)});
    SetDlgItemText(IDC_ABOUT_VERSION, strVersion);
    return TRUE;
}

void AppendAboutToSystemMenu(CDialog& dlg)
{
    const std::string strAbout = kv::res::LoadResString(IDS_ABOUT_MENU);
    if (CMenu* pSysMenu = dlg.GetSystemMenu(FALSE); pSysMenu != nullptr && !strAbout.empty()) {
        pSysMenu->AppendMenu(MF_SEPARATOR);
        pSysMenu->AppendMenu(MF_STRING, IDM_ABOUTBOX, strAbout.c_str());
    }
}
