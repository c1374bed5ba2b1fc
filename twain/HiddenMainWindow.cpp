// The main window of unattended acquisition: nothing is shown, so no window system is needed.
// It lists the mailbox as the visible window would and answers every progress report with
// "go on".
#include "mailbox/MailboxClient.h"
#include "twain/DataSource.h"
#include "twain/MainWindow.h"
#include "ui/MailboxErrorBox.h"

#include <mutex>

namespace {

class CHiddenMainWindow final : public CMainWindow {
public:
    explicit CHiddenMainWindow(CDataSource& session) : m_session(session) { }

    BOOL Create(HWND) override { return TRUE; }
    void Show() override { }
    void FillFileList() override
    {
        m_astrNames.clear();
        CMailboxClient& client = m_session.GetMailboxClient();
        if (client.FindFirst()) {
            BOOL bMore = TRUE;
            while (bMore) {
                bMore = client.FindStep();
                if (client.IsDirectory())
                    continue;
                m_astrNames.push_back(client.GetFileName());
            }
        } else {
            kv::ui::ShowMailboxError(client.LastError());
        }
        client.FindEnd();
    }
    void UpdateLabels() override { }
    void EnableDlgItems(BOOL) override { }
    int OnImportProgress(int, int, int, int) override { return 0; }
    std::vector<std::string> ListedNames() const override { return m_astrNames; }

private:
    CDataSource& m_session;
    std::vector<std::string> m_astrNames;
};

// A static inside a function is built on first use, so a factory can be installed even during
// static initialisation.
std::mutex& FactoryMutex()
{
    static std::mutex mutex;
    return mutex;
}

MainWindowFactory& InstalledFactory()
{
    static MainWindowFactory factory;
    return factory;
}

}  // namespace

std::unique_ptr<CMainWindow> CreateHiddenMainWindow(CDataSource& session)
{
    return std::make_unique<CHiddenMainWindow>(session);
}

MainWindowFactory SetMainWindowFactory(MainWindowFactory factory)
{
    std::lock_guard lock(FactoryMutex());
    // A moved-from std::function has an unspecified value, hence the assignment right after it
    // under the same lock.
    MainWindowFactory previous = std::move(InstalledFactory());
    InstalledFactory() = std::move(factory);
    return previous;
}

std::unique_ptr<CMainWindow> CreateMainWindow(CDataSource& session, BOOL bVisible)
{
    MainWindowFactory factory;
    {
        std::lock_guard lock(FactoryMutex());
        factory = InstalledFactory();
    }
    if (factory)
        return factory(session, bVisible);
    return bVisible ? CreateMainDialog(session) : CreateHiddenMainWindow(session);
}
