/*
 * Shows Win32-style message boxes with Qt and answers with the ID of the chosen button.
 * QtMessageBox is registered as the platform's message box handler; it moves the call to the UI
 * thread, where the box is built from the type bits and run modally, or it logs the text and
 * answers at once when nobody can be asked. AfxMessageBox sits on the calling side: it adds an
 * icon and the application's name as caption, then calls MessageBox.
 */
#include "ui/toolkit/MessageBoxQt.h"

#include "log/DebugLog.h"
#include "resources/ResourceIds.h"
#include "resources/StringTable.h"
#include "ui/toolkit/QtTranslations.h"
#include "ui/toolkit/UiThread.h"
#include "ui/toolkit/Wnd.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

#include <mutex>

namespace kv::ui {
namespace {

using HandlerFn = int (*)(HWND, const std::string&, const std::string&, UINT);

// Installing and removing each swap the handler and may swap it back; this lock keeps two such
// sequences from interleaving.
std::mutex& InstallMutex()
{
    static std::mutex mutex;
    return mutex;
}

QMessageBox::Icon IconOf(UINT uType)
{
    switch (uType & MB_ICONMASK) {
    case MB_ICONHAND: return QMessageBox::Critical;
    case MB_ICONQUESTION: return QMessageBox::Question;
    case MB_ICONEXCLAMATION: return QMessageBox::Warning;
    case MB_ICONASTERISK: return QMessageBox::Information;
    default: return QMessageBox::NoIcon;
    }
}

// Pairs an answer with its Qt button. An answer of 0 ends a row of kButtons.
struct ButtonSpec {
    int nAnswer;
    QMessageBox::StandardButton eButton;
};

// Buttons of each MB_ type, left to right, as the message box shows them.
constexpr ButtonSpec kButtons[6][3] = {
    {{IDOK, QMessageBox::Ok}, {0, QMessageBox::NoButton}, {0, QMessageBox::NoButton}},
    {{IDOK, QMessageBox::Ok}, {IDCANCEL, QMessageBox::Cancel}, {0, QMessageBox::NoButton}},
    {{IDABORT, QMessageBox::Abort}, {IDRETRY, QMessageBox::Retry}, {IDIGNORE, QMessageBox::Ignore}},
    {{IDYES, QMessageBox::Yes}, {IDNO, QMessageBox::No}, {IDCANCEL, QMessageBox::Cancel}},
    {{IDYES, QMessageBox::Yes}, {IDNO, QMessageBox::No}, {0, QMessageBox::NoButton}},
    {{IDRETRY, QMessageBox::Retry}, {IDCANCEL, QMessageBox::Cancel}, {0, QMessageBox::NoButton}},
};

// A handle that still names one of our widgets, or null.
QWidget* OwnerWidget(HWND hWnd)
{
    if (hWnd == nullptr)
        return nullptr;
    // The handle is only compared with the addresses of live widgets and not dereferenced, so one
    // whose widget is gone finds no owner.
    for (QWidget* pWidget : QApplication::allWidgets()) {
        if (static_cast<HWND>(pWidget) == hWnd)
            return pWidget->window();
    }
    return nullptr;
}

int ShowOnUiThread(HWND hWnd, const std::string& strText, const std::string& strCaption, UINT uType)
{
    QWidget* pOwner = OwnerWidget(hWnd);
    if (pOwner == nullptr) {
        if (CWnd* pMain = AfxGetMainWnd())
            pOwner = pMain->Widget();
    }
    // The standard buttons' texts come from Qt's catalogue of the current language.
    MatchQtTranslations();
    QMessageBox box(IconOf(uType), QString::fromStdString(strCaption), QString::fromStdString(strText),
                    QMessageBox::NoButton, pOwner);
    box.setObjectName("kvMessageBox");
    box.setTextFormat(Qt::PlainText);
    box.setProperty("kvType", uType);
    // Types above 5 fall back to the OK row, which keeps the index inside the table's six rows.
    const UINT uButtons = (uType & MB_TYPEMASK) <= 5 ? (uType & MB_TYPEMASK) : 0;
    // Turns the default-button bits into an index: MB_DEFBUTTON2 is 0x100 and gives 1.
    const UINT uDefault = (uType & MB_DEFMASK) >> 8;
    QAbstractButton* pEscape = nullptr;
    for (int i = 0; i < 3; ++i) {
        const ButtonSpec& spec = kButtons[uButtons][i];
        if (spec.nAnswer == 0)
            break;
        QPushButton* pButton = box.addButton(spec.eButton);
        // The answer rides on the button, so the click is translated back without a second table.
        pButton->setProperty("kvAnswer", spec.nAnswer);
        if (static_cast<UINT>(i) == uDefault || (i == 0 && uDefault > 2))
            box.setDefaultButton(pButton);
        // Escape answers Cancel when there is one, and OK for a lone OK.
        if (spec.nAnswer == IDCANCEL || (uButtons == MB_OK && spec.nAnswer == IDOK))
            pEscape = pButton;
    }
    // The requested default may not exist in the row: MB_YESNO with MB_DEFBUTTON3 asks for index 2
    // of two buttons, so the first of the box's buttons is used.
    if (box.defaultButton() == nullptr && !box.buttons().isEmpty())
        box.setDefaultButton(qobject_cast<QPushButton*>(box.buttons().first()));
    box.setEscapeButton(pEscape);
    box.exec();
    QAbstractButton* pClicked = box.clickedButton();
    // No clicked button means the box closed some other way. Types with neither Cancel nor a lone
    // OK, such as MB_YESNO, have no pEscape and take the platform's default button.
    if (pClicked == nullptr)
        return pEscape != nullptr ? pEscape->property("kvAnswer").toInt() : platform::DefaultMessageBoxButton(uType);
    return pClicked->property("kvAnswer").toInt();
}

}  // namespace

int QtMessageBox(HWND hWnd, const std::string& strText, const std::string& strCaption, UINT uType)
{
    // Nobody could answer: the box answers at once as if the user dismissed it, and its text
    // goes to the log in place of the window.
    if (QCoreApplication::instance() == nullptr || !CanAskUser()) {
        DebugLogError("[%s] %s", strCaption.c_str(), strText.c_str());
        return platform::CancelMessageBoxButton(uType);
    }
    // The lambda captures by reference, which works because the call waits for the answer before
    // these arguments go away.
    return RunOnUiThread([&] { return ShowOnUiThread(hWnd, strText, strCaption, uType); });
}

void InstallQtMessageBox()
{
    std::lock_guard lock(InstallMutex());
    // Setting a handler hands back the previous one, so ours goes in first and a foreign one is
    // put back below. target() is null for a handler of another type, and the pointer comparison
    // recognises our own, so installing twice changes nothing.
    platform::MessageBoxHandler previous = platform::SetMessageBoxHandler(&QtMessageBox);
    // A test hook that is already in place keeps answering.
    if (previous && (previous.target<HandlerFn>() == nullptr || *previous.target<HandlerFn>() != &QtMessageBox))
        platform::SetMessageBoxHandler(std::move(previous));
}

void RemoveQtMessageBox()
{
    std::lock_guard lock(InstallMutex());
    // The handler is taken out to be inspected and put back unless it is ours.
    platform::MessageBoxHandler current = platform::SetMessageBoxHandler({});
    if (current && (current.target<HandlerFn>() == nullptr || *current.target<HandlerFn>() != &QtMessageBox))
        platform::SetMessageBoxHandler(std::move(current));
}

}  // namespace kv::ui

namespace {
std::mutex& AppNameMutex()
{
    static std::mutex mutex;
    return mutex;
}
// Access it only with AppNameMutex() held.
std::string& AppNameOverride()
{
    static std::string strName;
    return strName;
}
}  // namespace

std::string AfxGetAppName()
{
    {
        // The override is copied out under the lock, and the lock is released before the resource
        // string is loaded.
        std::lock_guard lock(AppNameMutex());
        if (!AppNameOverride().empty())
            return AppNameOverride();
    }
    // The application's name is string 51 of the script.
    return kv::res::LoadResString(IDS_APP_NAME);
}

int AfxMessageBox(const std::string& strText, UINT nType)
{
    // An icon chosen by the caller is kept; otherwise the buttons decide, so a plain MB_YESNO gets
    // the question mark.
    if ((nType & MB_ICONMASK) == 0) {
        switch (nType & MB_TYPEMASK) {
        case MB_OK:
        case MB_OKCANCEL: nType |= MB_ICONEXCLAMATION; break;
        case MB_YESNO:
        case MB_YESNOCANCEL: nType |= MB_ICONQUESTION; break;
        case MB_ABORTRETRYIGNORE:
        case MB_RETRYCANCEL:
            // No icon of their own.
            break;
        default: break;
        }
    }
    // The main window is asked for only on the UI thread. Other threads pass a null owner, and
    // ShowOnUiThread then looks up the main window itself.
    CWnd* pMain = kv::ui::IsUiThread() ? AfxGetMainWnd() : nullptr;
    const std::string strCaption = AfxGetAppName();
    return ::MessageBox(pMain != nullptr ? pMain->GetSafeHwnd() : nullptr, strText.c_str(), strCaption.c_str(), nType);
}

int AfxMessageBox(UINT nIDPrompt, UINT nType)
{
    return AfxMessageBox(kv::res::LoadResString(nIDPrompt), nType);
}
