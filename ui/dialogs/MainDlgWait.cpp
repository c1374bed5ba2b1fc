// The mailbox window while one of its mailbox operations or a call of its import waits for the
// server: the call runs on a worker thread, the window shows that it waits and takes Cancel.
#include "resources/ResourceIds.h"
#include "ui/dialogs/MailboxWait.h"
#include "ui/dialogs/MainDlg.h"
#include "ui/dialogs/MainDlgText.h"
#include "ui/toolkit/MessageBoxQt.h"

#include <QApplication>
#include <QCursor>

#include <chrono>
#include <optional>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// A listing that keeps the user waiting longer than this shows a window not shown yet.
constexpr auto kShowWaitAfter = std::chrono::milliseconds(300);
// A call of the import that waits longer than this shows the wait. Shorter waits change
// nothing on the screen, so that a slow but moving download keeps its transfer text.
constexpr auto kShowImportWaitAfter = std::chrono::seconds(2);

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
        const Clock::time_point start = Clock::now();
        kv::ui::RunMailboxCall(client, fn, [this, alive, start] {
            if (alive.expired())
                return true;
            // The session lists the mailbox before it shows the window: a listing that keeps
            // the user waiting shows it at once, with its labels, so that Cancel can be pressed.
            if (!m_bShown && Clock::now() - start >= kShowWaitAfter) {
                UpdateLabels();
                Show();
            }
            return m_bWaitCancel;
        });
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

bool CMainDlg::RunImportCall(const std::function<void()>& fnCall, const std::function<bool()>& fnSessionEnds)
{
    CMailboxClient& client = m_session.GetMailboxClient();
    // Read before the worker uses the client.
    const std::string strWaitingText = FormatMainDlgText(IDS_WAITING_FOR, {client.GetServer()});
    const std::weak_ptr<int> alive = m_pAlive;
    const Clock::time_point start = Clock::now();
    bool bCancelled = false;
    std::optional<CBusyCursor> busy;
    std::optional<std::string> strStatusBefore;
    // The buttons are disabled already; Cancel and Escape reach OnCancel as a request of the
    // import, and its question is asked here while the call waits.
    kv::ui::RunMailboxCall(client, fnCall, [&] {
        bCancelled = bCancelled || alive.expired() || m_bImportCancelled || (fnSessionEnds && fnSessionEnds());
        if (!bCancelled && m_bCancelRequest) {
            m_bCancelRequest = false;
            const int nAnswer =
                AfxMessageBox(kv::res::LoadResString(IDS_CANCEL_IMPORT), MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2);
            bCancelled = alive.expired() || nAnswer == IDYES;
            if (!alive.expired())
                m_bImportCancelled = bCancelled;
        }
        if (bCancelled)
            return true;
        if (!busy && Clock::now() - start >= kShowImportWaitAfter) {
            busy.emplace();
            strStatusBefore = GetDlgItemText(IDC_STATUS);
            ShowStatus(strWaitingText);
        }
        return false;
    });
    if (!alive.expired() && strStatusBefore)
        ShowStatus(*strStatusBefore);
    return bCancelled;
}
