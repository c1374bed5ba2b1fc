/*
 * Finds the HTML page of the user guide, turns a dialog's help topic into a section of it and puts
 * it on the screen. The page is searched for by language and folder, the section becomes the URL's
 * fragment, and the result goes to the desktop's browser or to a modal viewer. The search runs on
 * the calling thread; only the display step is passed to the UI thread.
 */
#include "ui/toolkit/UserGuide.h"

#include "log/DebugLog.h"
#include "resources/StringTable.h"
#include "ui/toolkit/QtTranslations.h"
#include "ui/toolkit/UiThread.h"
#include "ui/toolkit/Wnd.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QDialogButtonBox>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

#include <cstdlib>
#include <filesystem>
#include <vector>

namespace kv::ui {
namespace {

// The help topics of the dialogs (context numbers) and their sections of the guide.
struct CTopicSection {
    DWORD dwTopic;
    const char* pszSection;
};
// Each section name ends up as the URL's fragment, so topic 0x20001 opens guide-en.html#login. A
// topic without an entry opens the page without a fragment.
constexpr CTopicSection kSections[] = {
    {0x20000, "scanner-list"},
    {0x20001, "login"},
    {0x20002, "mailbox"},
};

std::string PageIn(const std::filesystem::path& folder, const char* pszLanguage)
{
    // With the error code, a missing or unreadable folder counts as "no page here" instead of
    // throwing, and the search goes on.
    std::error_code ec;
    const std::filesystem::path page = folder / (std::string("guide-") + pszLanguage + ".html");
    return std::filesystem::is_regular_file(page, ec) ? page.string() : std::string();
}

// The plain viewer: the page in a text browser, with Qt's Close button.
void ShowInViewer(const QUrl& url)
{
    CWnd* pMain = AfxGetMainWnd();
    QDialog viewer(pMain != nullptr ? pMain->Widget() : nullptr);
    viewer.setObjectName("kvHelpViewer");
    viewer.resize(640, 560);
    // The layout, browser and buttons are children of the viewer on the stack and are deleted with
    // it.
    auto* pLayout = new QVBoxLayout(&viewer);
    auto* pBrowser = new QTextBrowser(&viewer);
    pBrowser->setObjectName("kvHelpText");
    pBrowser->setOpenExternalLinks(true);
    pBrowser->setSource(url);
    // The title comes from the loaded page, so this has to follow setSource.
    viewer.setWindowTitle(pBrowser->documentTitle());
    auto* pButtons = new QDialogButtonBox(QDialogButtonBox::Close, &viewer);
    // Close has the reject role, so pressing it emits rejected, which ends exec below.
    QObject::connect(pButtons, &QDialogButtonBox::rejected, &viewer, &QDialog::reject);
    pLayout->addWidget(pBrowser);
    pLayout->addWidget(pButtons);
    viewer.exec();
}

}  // namespace

std::string UserGuidePath()
{
    const char* pszLanguage = kv::res::CurrentLanguage() == kv::res::ResLanguage::Japanese ? "ja" : "en";
    std::vector<std::filesystem::path> folders;
    // An empty variable counts as unset.
    if (const char* pszDir = std::getenv("KV_HELP_DIR"); pszDir != nullptr && *pszDir != '\0')
        folders.emplace_back(pszDir);
    folders.emplace_back(KV_HELP_INSTALL_DIR);
    folders.emplace_back(KV_HELP_BUILD_DIR);
    // Language is the outer loop: a Japanese page in the last folder wins over an English one in
    // the first. When the language is already English, the second round merely repeats the failed
    // search.
    for (const char* pszTry : {pszLanguage, "en"}) {
        for (const std::filesystem::path& folder : folders) {
            if (std::string strPage = PageIn(folder, pszTry); !strPage.empty())
                return strPage;
        }
    }
    return {};
}

std::string UserGuideSection(DWORD dwTopic)
{
    for (const CTopicSection& section : kSections) {
        if (section.dwTopic == dwTopic)
            return section.pszSection;
    }
    return {};
}

bool ShowUserGuide(DWORD dwTopic)
{
    const std::string strPage = UserGuidePath();
    if (strPage.empty()) {
        DebugLogError("  \tThe user guide is not installed (help topic 0x%X).", static_cast<unsigned int>(dwTopic));
        return false;
    }
    if (!CanAskUser()) {
        DebugLogError("  \tHelp topic 0x%X: %s, nobody can read it here.", static_cast<unsigned int>(dwTopic),
                      strPage.c_str());
        return false;
    }
    QUrl url = QUrl::fromLocalFile(QString::fromStdString(strPage));
    if (const std::string strSection = UserGuideSection(dwTopic); !strSection.empty())
        url.setFragment(QString::fromStdString(strSection));
    // The lambda borrows url from this stack frame, so it has to run before this function returns.
    return RunOnUiThread([&url] {
        // The desktop's browser when it has one; else the plain viewer.
        // (The off-screen platforms have no desktop to ask: a browser started from there
        // would open on some other display.)
        const QString strPlatform = QGuiApplication::platformName();
        const bool bDesktop = strPlatform != "offscreen" && strPlatform != "minimal";
        if (bDesktop && QDesktopServices::openUrl(url))
            return true;
        MatchQtTranslations();
        ShowInViewer(url);
        return true;
    });
}

}  // namespace kv::ui
