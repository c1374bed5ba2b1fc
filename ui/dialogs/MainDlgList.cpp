// The mailbox window's document list: filling it from the mailbox listing, gathering the
// chosen documents, and deleting them from the mailbox.
#include "log/DebugLog.h"
#include "resources/ResourceIds.h"
#include "ui/MailboxErrorBox.h"
#include "ui/dialogs/MainDlg.h"
#include "ui/dialogs/MainDlgText.h"
#include "ui/toolkit/MessageBoxQt.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

struct CListedDocument {
    std::string strName;
    std::string strTime;
    std::string strSize;
};

}  // namespace

void CMainDlg::FillFileList()
{
    // The listing is read whole first: one that fails leaves the previous list in place.
    std::vector<CListedDocument> documents;
    CMailboxClient& client = m_session.GetMailboxClient();
    BOOL bFound = FALSE;
    // The listing runs on a worker thread while the window stays alive.
    if (!WaitForMailbox([&] {
            bFound = client.FindFirst();
            BOOL bMore = bFound;
            while (bMore) {
                bMore = client.FindStep();
                if (!client.IsDirectory())
                    documents.push_back({client.GetFileName(), client.GetFileTimeText(), client.GetFileSizeText()});
            }
        })) {
        client.FindEnd();  // the window went meanwhile; the listing still ends
        return;
    }
    const std::weak_ptr<int> alive = m_pAlive;
    if (!bFound)
        kv::ui::ShowMailboxError(client.LastError());
    const std::string strFailure =
        client.LastError() ? kv::mailbox::MailboxErrorText(client.LastError()) : std::string();
    // Closing the listing's connection may wait for the server too.
    if (alive.expired()) {
        client.FindEnd();
        return;
    }
    if (!WaitForMailbox([&] { client.FindEnd(); }))
        return;
    if (client.LastListingFailed()) {
        // Greyed, with the reason in the status line: what it shows may no longer be there.
        m_fileList.EnableWindow(FALSE);
        ShowStatus(!strFailure.empty() ? strFailure : kv::res::LoadResString(IDS_LISTING_FAILED));
        return;
    }
    m_fileList.DeleteAllItems();
    for (std::size_t i = 0; i < documents.size(); ++i) {
        const int nItem = static_cast<int>(i);
        const int nAt = m_fileList.InsertItem(nItem, documents[i].strName);
        m_fileList.SetItemData(nAt, static_cast<DWORD_PTR>(nItem));
        m_fileList.SetItemText(nAt, 1, documents[i].strTime);
        m_fileList.SetItemText(nAt, 2, documents[i].strSize);
    }
    if (!m_bBusy)
        m_fileList.EnableWindow(TRUE);
    ShowStatus(documents.empty() ? kv::res::LoadResString(IDS_MAILBOX_EMPTY) : std::string());
    const int nLastColumn = FileListSortState().nLastColumn;
    if (nLastColumn >= 0)
        m_fileList.SortFileList(nLastColumn, FALSE);
}

int CMainDlg::GetSelectedNames(std::vector<std::string>& astrNames, std::size_t* pnLongest) const
{
    // Counted in bytes, as DoScan needs it: a folder of 240 and a name of 15 give 240 + 15 + 1 =
    // 256, which still fits.
    std::size_t nLongest = 0;
    int nCount = 0;
    for (int nItem = 0; nItem < m_fileList.GetItemCount(); ++nItem) {
        if (m_fileList.GetItemState(nItem, LVIS_SELECTED) == 0)
            continue;
        // Names are appended, so the caller passes an empty vector.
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
    const int nAnswer = AfxMessageBox(FormatMainDlgText(IDS_CONFIRM_DELETE_FILES, {strNames}),
                                      MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2);
    if (nAnswer != IDYES || alive.expired())
        return;

    std::string strFailed;
    BOOL bAll = TRUE;
    if (!WaitForMailbox([&] { bAll = m_session.DeleteMailboxFiles(astrNames, strFailed); }))
        return;
    if (!bAll) {
        AfxMessageBox(FormatMainDlgText(IDS_FILE_NOT_DELETED, {strFailed}), MB_OK | MB_ICONSTOP);
        if (alive.expired())
            return;
    }
    FillFileList();
}
