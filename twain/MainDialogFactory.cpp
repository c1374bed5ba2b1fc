// The visible mailbox window: CMainDlg, reaching this session through CMainDlgSession. A build
// without the Qt dialogs has none, and a request for a visible window fails as a window that
// cannot be created.
#include "twain/MainWindow.h"

#ifdef KV_HAVE_MAIN_DIALOG

#include "twain/DataSource.h"
#include "ui/dialogs/MainDlg.h"
#include "ui/dialogs/SettingsDialogSession.h"

namespace {

// The session's operations that the window calls.
class CSessionOfWindow final : public CMainDlgSession {
public:
    explicit CSessionOfWindow(CDataSource& session)
        : m_session(session), m_preferences(session.GetSettings(), session.GetMailboxClient())
    { }

    CMainDlgPreferences& Preferences() override { return m_preferences; }
    CMailboxClient& GetMailboxClient() override { return m_session.GetMailboxClient(); }
    std::string ScannerDisplayText() const override { return m_session.ScannerDisplayText(); }
    void SelectFiles(const std::vector<std::string>& astrNames) override { m_session.SelectFiles(astrNames); }
    void Scan(ImportProgressFn fnProgress) override { m_session.Scan(std::move(fnProgress)); }
    void ChangeScanner() override { m_session.ChangeScanner(); }
    BOOL DeleteMailboxFiles(const std::vector<std::string>& astrNames, std::string& strFailedNames) override
    {
        return m_session.DeleteMailboxFiles(astrNames, strFailedNames);
    }
    void RequestClose() override { m_session.NotifyDSM(MSG_CLOSEDSREQ); }

private:
    CDataSource& m_session;
    CSettingsDialogSession m_preferences;
};

// The link is built before the window and goes after it.
struct CSessionOfWindowHolder {
    explicit CSessionOfWindowHolder(CDataSource& session) : m_link(session) { }
    CSessionOfWindow m_link;
};

class CSessionMainDlg final : private CSessionOfWindowHolder, public CMainDlg {
public:
    explicit CSessionMainDlg(CDataSource& session) : CSessionOfWindowHolder(session), CMainDlg(m_link) { }
};

}  // namespace

std::unique_ptr<CMainWindow> CreateMainDialog(CDataSource& session)
{
    return std::make_unique<CSessionMainDlg>(session);
}

#else

std::unique_ptr<CMainWindow> CreateMainDialog(CDataSource&)
{
    return nullptr;
}

#endif
