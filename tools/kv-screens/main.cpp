// kv-screens: pictures of every dialog of the source in English and Japanese, drawn off screen
// with sample contents, as PNG files (the README shows them).
//
//     kv-screens OUTPUT_FOLDER
//
// Writes OUTPUT_FOLDER/<dialog>-en.png and <dialog>-ja.png. The build's "screenshots" target
// runs it into docs/screenshots.
#include "resources/StringTable.h"
#include "settings/Settings.h"
#include "ui/dialogs/AboutDlg.h"
#include "ui/dialogs/LoginDlg.h"
#include "ui/dialogs/MainDlg.h"
#include "ui/dialogs/ScannerListDlg.h"
#include "ui/dialogs/ScannerSettingsDlg.h"
#include "ui/dialogs/SettingDlg.h"
#include "ui/dialogs/SettingsDialogSession.h"

#include "SampleMailbox.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace {

namespace fs = std::filesystem;
using kv::res::ResLanguage;

// The sample contents in one language.
struct CSamples {
    std::string strOffice;
    std::string strLab;
    std::string strFolder;
};

// The samples are static, so the returned reference stays valid for the whole run. A language
// other than Japanese gets the English set.
const CSamples& SamplesFor(ResLanguage lang)
{
    static const CSamples english{"Office 2F", "Design Lab", "/home/user/Scans"};
    static const CSamples japanese{"事務所 2F", "設計室", "/home/user/スキャン"};
    return lang == ResLanguage::Japanese ? japanese : english;
}

// The session as the mailbox window sees it: settings and a sample mailbox, nothing else.
class CPictureSession final : public CMainDlgSession {
public:
    // Keeps references to the settings and the client, so both must outlive the session;
    // PicturesIn declares them first for that reason. The scanner text is the session's own copy.
    CPictureSession(CSettings& settings, CMailboxClient& client, std::string strScanner)
        : m_preferences(settings, client), m_client(client), m_strScanner(std::move(strScanner))
    { }
    CMainDlgPreferences& Preferences() override { return m_preferences; }
    CMailboxClient& GetMailboxClient() override { return m_client; }
    std::string ScannerDisplayText() const override { return m_strScanner; }
    void SelectFiles(const std::vector<std::string>&) override { }
    void Scan(ImportProgressFn) override { }
    void ChangeScanner() override { }
    BOOL DeleteMailboxFiles(const std::vector<std::string>&, std::string&) override { return FALSE; }
    void RequestClose() override { }

private:
    CSettingsDialogSession m_preferences;
    CMailboxClient& m_client;
    std::string m_strScanner;
};

// The dialog's client area under a plain title bar with its caption, framed.
QImage Framed(QWidget& window)
{
    // Lets pending layout and paint events run first, so that the grab shows the finished dialog.
    QApplication::processEvents();
    const QPixmap client = window.grab();
    QFont titleFont = window.font();
    titleFont.setBold(true);
    const int nTitle = QFontMetrics(titleFont).height() + 10;
    // Leaves one pixel of frame on each side. A 400 x 300 client with a 26 pixel title gives 402 x
    // 328: the title fills rows 1 to 26, the client rows 27 to 326, and row 327 is the lower
    // frame.
    QImage image(client.width() + 2, client.height() + nTitle + 2, QImage::Format_RGB32);
    // This fill is the frame: the title bar and the client picture cover all but the outermost
    // pixels.
    image.fill(QColor(0x40, 0x40, 0x40));
    QPainter painter(&image);
    painter.fillRect(1, 1, client.width(), nTitle, QColor(0x1F, 0x4E, 0x9A));
    painter.setPen(Qt::white);
    painter.setFont(titleFont);
    painter.drawText(QRect(9, 1, client.width() - 16, nTitle), Qt::AlignVCenter | Qt::AlignLeft, window.windowTitle());
    painter.drawPixmap(1, 1 + nTitle, client);
    // Painting must end before the image is handed on, as the painter still refers to it.
    painter.end();
    return image;
}

// The paths written go to standard output and failures to standard error, so the output is a plain
// list of the pictures made.
bool Save(const QImage& image, const fs::path& file)
{
    if (!image.save(QString::fromStdString(file.string()), "PNG")) {
        std::fprintf(stderr, "kv-screens: cannot write %s\n", file.string().c_str());
        return false;
    }
    std::printf("%s\n", file.string().c_str());
    return true;
}

// Creates the dialog modelessly from its template, shows it and takes its picture.
bool Picture(CDialog& dlg, UINT nTemplate, const fs::path& file, const std::function<void()>& fnShown = {})
{
    if (!dlg.Create(nTemplate, nullptr)) {
        std::fprintf(stderr, "kv-screens: dialog %u cannot be made\n", nTemplate);
        return false;
    }
    dlg.ShowWindow(SW_SHOW);
    // An empty std::function throws when called, and the default argument is an empty one.
    if (fnShown)
        fnShown();
    // The result is kept rather than returned at once, so that the window is destroyed after a
    // failed save too.
    const bool bSaved = Save(Framed(*dlg.Widget()), file);
    dlg.DestroyWindow();
    return bSaved;
}

// Makes the six pictures of one language and answers whether all succeeded. A failure does not
// stop the others. The language override is still set on return; main clears it after the last
// language.
bool PicturesIn(ResLanguage lang, const fs::path& folder)
{
    // Must come before the dialogs are created, so that their texts are in this language.
    kv::res::SetLanguageOverride(lang);
    const std::string strSuffix = lang == ResLanguage::Japanese ? "-ja.png" : "-en.png";
    const CSamples& samples = SamplesFor(lang);
    // The sample scanners go into a store under this tool's own names.
    CSettings settings(CAppProfile(), CSettingsStore("SOFTWARE\\KvScreens\\", "KvScreens.ini"));
    settings.AddScanner("192.168.1.20", samples.strOffice);
    settings.AddScanner("scanner-lab.example.com", samples.strLab);
    const std::string strScanner = samples.strOffice + "(192.168.1.20)";
    CSampleMailbox mailbox({{"20261218094107.tif", "2026/12/18 09:41:07", "1.2MB"},
                            {"20261218101533.tif", "2026/12/18 10:15:33", "356.KB"},
                            {"20261218113002.tif", "2026/12/18 11:30:02", "88.KB"}});
    bool bAll = true;

    // Both sessions refer to the same settings and mailbox, so the main window and the smaller
    // dialogs show matching contents.
    CPictureSession session(settings, mailbox, strScanner);
    CSettingsDialogSession dialogSession(settings, mailbox);
    settings.m_nBoxNo = 7;
    {
        CMainDlg dlg(session);
        // The main window is created without a template number, so it cannot go through Picture.
        // Its file list and labels are filled before it is shown and grabbed.
        if (dlg.Create(nullptr)) {
            dlg.FillFileList();
            dlg.UpdateLabels();
            dlg.Show();
            // The picture stands to the left of bAll on purpose: with the operands swapped, &&
            // would skip every picture after the first failure.
            bAll = Save(Framed(*dlg.Widget()), folder / ("main" + strSuffix)) && bAll;
        } else {
            bAll = false;
        }
    }
    {
        CLoginDlg dlg(dialogSession, mailbox);
        // The members are filled before Picture creates the window, so that the dialog starts with
        // them.
        dlg.m_strLabel = strScanner;
        dlg.m_nBoxNo = 7;
        dlg.m_strPassword = "ab12";
        dlg.m_nSavePasswd = 1;
        bAll = Picture(dlg, IDD_LOGIN, folder / ("login" + strSuffix)) && bAll;
    }
    {
        CScannerListDlg dlg(dialogSession);
        dlg.m_strLabel = strScanner;
        dlg.m_nSelected = 0;
        bAll = Picture(dlg, IDD_SCANNER_LIST, folder / ("scanner-list" + strSuffix)) && bAll;
    }
    {
        CScannerSettingsDlg dlg(dialogSession);
        dlg.m_strName = samples.strLab;
        dlg.m_strServer = "scanner-lab.example.com";
        // Counts from 0: the lab is the second scanner added above, matching the name and address
        // set here.
        dlg.m_nIndex = 1;
        bAll = Picture(dlg, IDD_SCANNER_SETTINGS, folder / ("scanner-settings" + strSuffix)) && bAll;
    }
    {
        CSettingDlg dlg;
        dlg.m_strSavePath = samples.strFolder;
        bAll = Picture(dlg, IDD_SETTING, folder / ("setting" + strSuffix)) && bAll;
    }
    {
        CAboutDlg dlg;
        bAll = Picture(dlg, IDD_ABOUTBOX, folder / ("about" + strSuffix)) && bAll;
    }
    return bAll;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: kv-screens OUTPUT_FOLDER\n");
        return 2;
    }
    const fs::path folder = argv[1];
    std::error_code ec;
    // The error code is not examined: an existing folder is fine, and one that could not be made
    // shows when Save fails.
    fs::create_directories(folder, ec);
    // Pictures need no display; the environment may still name a platform.
    if (std::getenv("QT_QPA_PLATFORM") == nullptr)
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Qt is told of the program name only, so it does not look at OUTPUT_FOLDER. QApplication
    // keeps a reference to this variable, which must therefore live as long as app.
    int nArgc = 1;
    // Comes after the environment is settled, because Qt chooses its platform here, and before any
    // widget or pixmap, which need a running application object.
    QApplication app(nArgc, argv);
    bool bAll = true;
    for (const ResLanguage lang : {ResLanguage::English, ResLanguage::Japanese})
        bAll = PicturesIn(lang, folder) && bAll;
    kv::res::SetLanguageOverride(std::nullopt);
    return bAll ? 0 : 1;
}
