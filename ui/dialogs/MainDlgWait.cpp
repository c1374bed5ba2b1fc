// The mailbox window while one of its mailbox operations waits for the server: the call runs on
// a worker thread, the window shows that it waits and takes Cancel.
#include "resources/ResourceIds.h"
#include "ui/dialogs/MailboxWait.h"
#include "ui/dialogs/MainDlg.h"
#include "ui/dialogs/MainDlgText.h"

#include <QApplication>
#include <QCursor>

#include <vector>

namespace {

// The controls that a wait disables: those of an import.
constexpr int kWaitControls[] = {IDC_BTN_SCAN,  IDC_BTN_DELETE, IDC_BTN_SCANNER,
                                 IDC_BTN_SETUP, IDC_BTN_UPDATE, IDC_FILE_LIST};

// The application's busy cursor for the life of the object.
class CBusyCursor {
public:
    CBusyCursor() : m_bSet(qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr)
    {
        if (m_bSet)
            QApplication::setOverrideCursor(Qt::WaitCursor);
    }
    ~CBusyCursor()
    {
        if (m_bSet)
            QApplication::restoreOverrideCursor();
    }
    CBusyCursor(const CBusyCursor&) = delete;
    CBusyCursor& operator=(const CBusyCursor&) = delete;

private:
    bool m_bSet;
};

}  // namespace

bool CMainDlg::WaitForMailbox(const std::function<void()>& fn)
{
    CMailboxClient& client = m_session.GetMailboxClient();
    const std::weak_ptr<int> alive = m_pAlive;
    // Each control gets back the state it had: a wait inside an import leaves them disabled.
    std::vector<std::pair<CWnd*, BOOL>> enabled;
    for (const int nId : kWaitControls) {
        if (CWnd* pControl = GetDlgItem(nId))
            enabled.emplace_back(pControl, pControl->EnableWindow(FALSE) ? FALSE : TRUE);
    }
    const std::string strStatus = GetDlgItemText(IDC_STATUS);
    ShowStatus(FormatMainDlgText(IDS_CONNECTING_TO, {client.GetServer()}));
    // Busy as during an import: Enter and double clicks start nothing meanwhile.
    const bool bWasBusy = m_bBusy;
    m_bBusy = true;
    m_bWaiting = true;
    m_bWaitCancel = false;
    {
        const CBusyCursor busy;
        kv::ui::RunMailboxCall(client, fn, [this, alive] { return alive.expired() || m_bWaitCancel; });
    }
    if (alive.expired())
        return false;
    m_bWaiting = false;
    m_bWaitCancel = false;
    m_bBusy = bWasBusy;
    ShowStatus(strStatus);
    for (const auto& [pControl, bEnabled] : enabled)
        pControl->EnableWindow(bEnabled);
    return true;
}
