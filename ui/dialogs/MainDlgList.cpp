// The mailbox window's document list: filling it from the mailbox listing, gathering the
// chosen documents, and deleting them from the mailbox.
#include "ui/dialogs/MainDlg.h"
#include "resources/ResourceIds.h"
#include "ui/dialogs/MainDlgText.h"

#include "log/DebugLog.h"
#include "ui/MailboxErrorBox.h"
#include "ui/toolkit/MessageBoxQt.h"

#include <algorithm>

namespace {
}  // namespace

void CMainDlg::FillFileList()
{
    m_fileList.DeleteAllItems();
    CMailboxClient& client = m_session.GetMailboxClient();
    if (client.FindFirst()) {
        int nItem = 0;
        BOOL bMore = TRUE;
        while (bMore) {
            bMore = client.FindStep();
            if (client.IsDirectory())
                continue;
            const int nAt = m_fileList.InsertItem(nItem, client.GetFileName());
            m_fileList.SetItemData(nAt, static_cast<DWORD_PTR>(nItem));
            m_fileList.SetItemText(nAt, 1, client.GetFileTimeText());
            m_fileList.SetItemText(nAt, 2, client.GetFileSizeText());
            ++nItem;
        }
    } else {
        kv::ui::ShowMailboxError(client.LastError());
    }
    client.FindEnd();
    const int nLastColumn = FileListSortState().nLastColumn;
    if (nLastColumn >= 0)
        m_fileList.SortFileList(nLastColumn, FALSE);
}

int CMainDlg::GetSelectedNames(std::vector<std::string>& astrNames, std::size_t* pnLongest) const
{
    std::size_t nLongest = 0;
    int nCount = 0;
    for (int nItem = 0; nItem < m_fileList.GetItemCount(); ++nItem) {
        if (m_fileList.GetItemState(nItem, LVIS_SELECTED) == 0)
            continue;
        astrNames.push_back(m_fileList.GetItemText(nItem, 0));
        nLongest = std::max(nLongest, astrNames.back().size());
        ++nCount;
    }
    if (pnLongest != nullptr)
        *pnLongest = nLongest;
    return nCount;
}

std::vector<std::string> CMainDlg::ListedNames() const
{
    std::vector<std::string> astrNames;
    for (int nItem = 0; nItem < m_fileList.GetItemCount(); ++nItem)
        astrNames.push_back(m_fileList.GetItemText(nItem, 0));
    return astrNames;
}

void CMainDlg::OnBtnDelete()
{
    DebugLogVerbose(">>\t%s Push Delete Button.", "CMainDlg::OnBtnDelete()");
    std::vector<std::string> astrNames;
    if (GetSelectedNames(astrNames) == 0) {
        MessageBox(kv::res::LoadResString(IDS_SELECT_FILE), nullptr, MB_OK);
        return;
    }
    std::string strNames;
    for (const std::string& strName : astrNames)
        strNames += "\n" + strName;
    const std::weak_ptr<int> alive = m_pAlive;
    const int nAnswer = AfxMessageBox(FormatMainDlgText(IDS_CONFIRM_DELETE_FILES, {strNames}), MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2);
    if (nAnswer != IDYES || alive.expired())
        return;

    std::string strFailed;
    if (!m_session.DeleteMailboxFiles(astrNames, strFailed)) {
        AfxMessageBox(FormatMainDlgText(IDS_FILE_NOT_DELETED, {strFailed}), MB_OK | MB_ICONSTOP);
        if (alive.expired())
            return;
    }
    FillFileList();
}
