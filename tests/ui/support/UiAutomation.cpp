/*
 * Drives the dialogs from a test's thread as a user would, and reads back what they show. Widgets
 * are touched only in calls carried to the UI thread. Plain reads run there and are waited for,
 * while actions that may open a modal window are posted and followed by Sync, since waiting for
 * such an action itself would block until somebody answered the window. Dialogs are looked up by
 * template number and controls by control number, and a dialog pointer is checked against the live
 * dialogs before it is used. Windows that appear with a delay are polled for until a timeout.
 */
#include "UiAutomation.h"

#include "ui/dialogs/MailboxWait.h"
#include "ui/toolkit/ControlText.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QStyle>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace kv::uitest {
namespace {

// Every test program ends the UI thread before its globals go. The helper answers the
// off-screen windows, so modal ones wait for it as for a user.
class CUiShutdown : public ::testing::Environment {
public:
    void SetUp() override { kv::ui::SetOffscreenWindowsAnswered(true); }
    void TearDown() override { kv::ui::ShutdownUiThread(); }
};
// GoogleTest takes ownership of the environment.
[[maybe_unused]] ::testing::Environment* const g_pUiShutdown = ::testing::AddGlobalTestEnvironment(new CUiShutdown);

// The test's strings are UTF-8. The size is passed along, so the text does not end at an embedded
// null character.
QString ToQ(const std::string& str)
{
    return QString::fromUtf8(str.data(), static_cast<qsizetype>(str.size()));
}

// Only compares addresses and never looks into pDlg, so a test may still hold the pointer of a
// dialog that has been destroyed.
bool IsLive(CDialog* pDlg)
{
    for (CDialog* pLive : CDialog::LiveDialogs()) {
        if (pLive == pDlg)
            return true;
    }
    return false;
}

// Null when the dialog is gone, the control is missing or it is not a list; the callers turn that
// into -1, an empty result or no action.
QTreeWidget* ListOf(CDialog* pDlg, int nId)
{
    return qobject_cast<QTreeWidget*>(CUiAutomation::Control(pDlg, nId));
}

// Finds a window by visibility, object name and type together, because several top-level windows
// can be open at once. The first match is returned, or null.
template <class T>
T* VisibleTopLevel(const char* pszName)
{
    for (QWidget* pWidget : QApplication::topLevelWidgets()) {
        if (pWidget->isVisible() && pWidget->objectName() == pszName) {
            if (auto* p = qobject_cast<T*>(pWidget))
                return p;
        }
    }
    return nullptr;
}

// Asks Qt for the active popup first and falls back to the name, which also finds a visible menu
// that Qt does not report as active.
QMenu* ActivePopup()
{
    auto* pMenu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (pMenu != nullptr && pMenu->isVisible())
        return pMenu;
    return VisibleTopLevel<QMenu>("kvPopupMenu");
}

// The point is in the target's own coordinates. For a release the set of held buttons is empty, as
// Qt reports the state after the event. sendEvent delivers directly, so the event can live on the
// stack, and a handler that opens a modal window keeps this call from returning.
void SendMouse(QWidget* pTarget, QEvent::Type eType, Qt::MouseButton eButton, const QPoint& pt)
{
    QMouseEvent event(eType, QPointF(pt), QPointF(pTarget->mapToGlobal(pt)), eButton,
                      eType == QEvent::MouseButtonRelease ? Qt::NoButton : eButton, Qt::NoModifier);
    QCoreApplication::sendEvent(pTarget, &event);
}

// The events carry no text, which suits keys such as Return and Escape; characters for an edit go
// through TypeKeys.
void SendKey(QWidget* pTarget, int nKey)
{
    QKeyEvent press(QEvent::KeyPress, nKey, Qt::NoModifier);
    QCoreApplication::sendEvent(pTarget, &press);
    QKeyEvent release(QEvent::KeyRelease, nKey, Qt::NoModifier);
    QCoreApplication::sendEvent(pTarget, &release);
}

}  // namespace

// The last argument of setenv is 0, so a platform already named in the environment wins. Call this
// before the UI thread creates the application object, since Qt reads the variable at that point.
void UseOffscreenPlatform()
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    kv::ui::SetOffscreenWindowsAnswered(true);
}

// Runs the condition on the UI thread for each attempt and sleeps on the calling thread, which
// leaves the UI thread free to bring the condition about. The condition is tested before the
// deadline, so it runs at least once. As each attempt is waited for, it may write to the caller's
// locals by reference.
template <class Pred>
void CUiAutomation::WaitUntil(Pred pred, const char* pszWhat)
{
    const auto deadline = std::chrono::steady_clock::now() + m_timeout;
    while (!kv::ui::RunOnUiThread(pred)) {
        if (std::chrono::steady_clock::now() > deadline)
            throw std::runtime_error(std::string("timed out waiting for ") + pszWhat);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

// Waits for the work posted before it. If that work opened a modal window, the window's own event
// loop takes this call in, so Sync returns while the window is still open. Deferred deletions are
// carried out too, so widgets released with deleteLater are gone afterwards.
void CUiAutomation::Sync()
{
    kv::ui::RunOnUiThread([] { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); });
    // A mailbox operation that waits for the server keeps handling events: what was posted is
    // done only once it has ended, or shows a message box meanwhile.
    const auto until = std::chrono::steady_clock::now() + m_timeout;
    // Ends when the operation is over, when a message box needs an answer or when the time is up.
    // Unlike WaitUntil it does not throw on a timeout; the test's next check then meets whatever
    // state there is.
    while (kv::ui::IsWaitingForMailbox() && std::chrono::steady_clock::now() < until &&
           !kv::ui::RunOnUiThread([] { return VisibleTopLevel<QMessageBox>("kvMessageBox") != nullptr; }))
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

// Has to run on the UI thread. Only direct children are searched, so the inner widgets of a
// control, such as a list's viewport, are not taken for controls. Null stands for a closed dialog
// as well as for an unknown number.
QWidget* CUiAutomation::Control(CDialog* pDlg, int nId)
{
    if (pDlg == nullptr || !IsLive(pDlg) || pDlg->Widget() == nullptr)
        return nullptr;
    for (QWidget* pChild : pDlg->Widget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (kv::ui::ControlId(pChild) == nId)
            return pChild;
    }
    return nullptr;
}

CDialog* CUiAutomation::WaitForDialog(UINT nTemplate)
{
    CDialog* pFound = nullptr;
    WaitUntil(
        [&] {
        const std::vector<CDialog*> live = CDialog::LiveDialogs();
        // Searched from the end, so of two visible dialogs with the same template the one later in
        // the list is taken.
        for (auto it = live.rbegin(); it != live.rend(); ++it) {
            if ((*it)->GetTemplateId() == nTemplate && (*it)->IsWindowVisible()) {
                pFound = *it;
                return true;
            }
        }
        return false;
        },
        "a dialog");
    return pFound;
}

// Sync comes first so that the effect of the preceding action is seen. It does not wait for a
// dialog that opens later; WaitForDialog does.
bool CUiAutomation::IsDialogOpen(UINT nTemplate)
{
    Sync();
    return kv::ui::RunOnUiThread([&] {
        for (CDialog* pLive : CDialog::LiveDialogs()) {
            if (pLive->GetTemplateId() == nTemplate && pLive->IsWindowVisible())
                return true;
        }
        return false;
    });
}

// Every dialog with this template has to be gone or hidden. Returns at once if none is open.
void CUiAutomation::WaitForDialogClosed(UINT nTemplate)
{
    WaitUntil(
        [&] {
        for (CDialog* pLive : CDialog::LiveDialogs()) {
            if (pLive->GetTemplateId() == nTemplate && pLive->IsWindowVisible())
                return false;
        }
        return true;
        },
        "a dialog to close");
}

std::string CUiAutomation::Text(CDialog* pDlg, int nId)
{
    return kv::ui::RunOnUiThread([&] { return kv::ui::WidgetText(Control(pDlg, nId)).toStdString(); });
}

// Replaces the whole content: insert() overwrites the selection and keeps to the edit's length
// limit, so "abcde" in an edit limited to 4 leaves "abcd". An empty text clears the edit.
void CUiAutomation::Type(CDialog* pDlg, int nId, const std::string& strText)
{
    kv::ui::RunOnUiThread([&] {
        auto* pEdit = qobject_cast<QLineEdit*>(Control(pDlg, nId));
        // The exception travels back to the test's thread, so a wrong control number fails the
        // test there instead of going unnoticed.
        if (pEdit == nullptr)
            throw std::runtime_error("no edit " + std::to_string(nId));
        pEdit->setFocus();
        pEdit->selectAll();
        pEdit->insert(ToQ(strText));
    });
}

bool CUiAutomation::IsEnabled(CDialog* pDlg, int nId)
{
    return kv::ui::RunOnUiThread([&] {
        QWidget* p = Control(pDlg, nId);
        return p != nullptr && p->isEnabled();
    });
}

// Asks whether the control itself has been hidden. isVisible() would also be false whenever the
// dialog around it is not shown.
bool CUiAutomation::IsVisible(CDialog* pDlg, int nId)
{
    return kv::ui::RunOnUiThread([&] {
        QWidget* p = Control(pDlg, nId);
        return p != nullptr && !p->isHidden();
    });
}

bool CUiAutomation::IsChecked(CDialog* pDlg, int nId)
{
    return kv::ui::RunOnUiThread([&] {
        auto* p = qobject_cast<QAbstractButton*>(Control(pDlg, nId));
        return p != nullptr && p->isChecked();
    });
}

// The dialog's own focus widget is asked, which Qt remembers even while the window is not the
// active one. A closed dialog gives 0.
int CUiAutomation::FocusId(CDialog* pDlg)
{
    return kv::ui::RunOnUiThread([&] {
        if (!IsLive(pDlg) || pDlg->Widget() == nullptr)
            return 0;
        return kv::ui::ControlId(pDlg->Widget()->focusWidget());
    });
}

// Gives -1 when there is no such edit, which no real limit can be.
int CUiAutomation::MaxLength(CDialog* pDlg, int nId)
{
    return kv::ui::RunOnUiThread([&] {
        auto* pEdit = qobject_cast<QLineEdit*>(Control(pDlg, nId));
        return pEdit != nullptr ? pEdit->maxLength() : -1;
    });
}

// Posted because the button's handler may run a modal dialog and not return until it is answered.
// For the same reason the values are captured by copy: the posted call can outlast this method. A
// disabled, hidden or missing button is passed over silently, as a user could not press it either.
void CUiAutomation::Click(CDialog* pDlg, int nId)
{
    kv::ui::PostToUiThread([pDlg, nId] {
        auto* pButton = qobject_cast<QAbstractButton*>(Control(pDlg, nId));
        if (pButton != nullptr && pButton->isEnabled() && pButton->isVisible())
            pButton->click();
    });
    Sync();
}

// Goes through a real click, so the dialog's click handler runs as well. If the box already has
// the wanted state nothing is sent, as a click would switch it the other way.
void CUiAutomation::SetChecked(CDialog* pDlg, int nId, bool bChecked)
{
    if (IsChecked(pDlg, nId) != bChecked)
        Click(pDlg, nId);
}

// The key goes to the control with the focus, or to the dialog if there is none. A key that the
// control ignores is passed up to the dialog by Qt, which is how Return in an edit can reach it.
void CUiAutomation::PressKey(CDialog* pDlg, int nQtKey)
{
    kv::ui::PostToUiThread([pDlg, nQtKey] {
        if (!IsLive(pDlg) || pDlg->Widget() == nullptr)
            return;
        QWidget* pTarget = pDlg->Widget()->focusWidget();
        SendKey(pTarget != nullptr ? pTarget : pDlg->Widget(), nQtKey);
    });
    Sync();
}

// Sends single keystrokes where Type replaces the content at once. The target is fixed before the
// first key, so all keys go to the same control even if the focus moves.
void CUiAutomation::TypeKeys(CDialog* pDlg, const std::string& strKeys)
{
    kv::ui::PostToUiThread([pDlg, strKeys] {
        if (!IsLive(pDlg) || pDlg->Widget() == nullptr)
            return;
        QWidget* pTarget = pDlg->Widget()->focusWidget();
        for (const char ch : strKeys) {
            if (pTarget == nullptr)
                return;
            const QString strText(QChar::fromLatin1(ch));
            // Qt's key codes for letters are those of the capitals: "a" is sent as code 0x41 with
            // the text "a". Each byte is read as one Latin-1 character, so multi-byte UTF-8 does
            // not fit here.
            const int nKey = QChar::fromLatin1(ch).toUpper().unicode();
            QKeyEvent press(QEvent::KeyPress, nKey, Qt::NoModifier, strText);
            QCoreApplication::sendEvent(pTarget, &press);
            QKeyEvent release(QEvent::KeyRelease, nKey, Qt::NoModifier, strText);
            QCoreApplication::sendEvent(pTarget, &release);
        }
    });
    Sync();
}

// The focus reason matters: an edit reached by Tab selects its whole text, while one focused
// through Focus, with the mouse reason, does not.
void CUiAutomation::TabTo(CDialog* pDlg, int nId)
{
    kv::ui::RunOnUiThread([&] {
        if (QWidget* p = Control(pDlg, nId)) {
            // A control that already has the focus takes it anew.
            if (p->hasFocus())
                p->clearFocus();
            p->setFocus(Qt::TabFocusReason);
        }
    });
}

// The current row is the one with the keyboard focus, which need not be selected. Gives -1 if
// there is none.
int CUiAutomation::CurrentItem(CDialog* pDlg, int nId)
{
    return kv::ui::RunOnUiThread([&] {
        QTreeWidget* pList = ListOf(pDlg, nId);
        return pList != nullptr && pList->currentIndex().isValid() ? pList->currentIndex().row() : -1;
    });
}

void CUiAutomation::Focus(CDialog* pDlg, int nId)
{
    kv::ui::RunOnUiThread([&] {
        if (QWidget* p = Control(pDlg, nId))
            p->setFocus(Qt::MouseFocusReason);
    });
}

// An empty list gives 0, a missing one -1.
int CUiAutomation::ItemCount(CDialog* pDlg, int nId)
{
    return kv::ui::RunOnUiThread([&] {
        QTreeWidget* pList = ListOf(pDlg, nId);
        return pList != nullptr ? pList->topLevelItemCount() : -1;
    });
}

// A missing list or row gives an empty string, just like a blank cell, so check ItemCount where
// the difference matters.
std::string CUiAutomation::ItemText(CDialog* pDlg, int nId, int nItem, int nColumn)
{
    return kv::ui::RunOnUiThread([&] {
        QTreeWidget* pList = ListOf(pDlg, nId);
        QTreeWidgetItem* pItem = pList != nullptr ? pList->topLevelItem(nItem) : nullptr;
        return pItem != nullptr ? pItem->text(nColumn).toStdString() : std::string();
    });
}

std::vector<std::string> CUiAutomation::ColumnHeadings(CDialog* pDlg, int nId)
{
    return kv::ui::RunOnUiThread([&] {
        std::vector<std::string> headings;
        if (QTreeWidget* pList = ListOf(pDlg, nId)) {
            for (int i = 0; i < pList->columnCount(); ++i)
                headings.push_back(pList->headerItem()->text(i).toStdString());
        }
        return headings;
    });
}

void CUiAutomation::SelectItems(CDialog* pDlg, int nId, const std::vector<int>& aItems)
{
    kv::ui::RunOnUiThread([&] {
        QTreeWidget* pList = ListOf(pDlg, nId);
        if (pList == nullptr)
            return;
        pList->clearSelection();
        for (int nItem : aItems) {
            if (QTreeWidgetItem* pItem = pList->topLevelItem(nItem)) {
                pItem->setSelected(true);
                // NoUpdate moves the current row without touching the selection, which would
                // otherwise shrink to this row. For {0, 2} both rows end up selected and row 2 is
                // current; indexes without a row are skipped.
                pList->setCurrentItem(pItem, 0, QItemSelectionModel::NoUpdate);
            }
        }
    });
}

std::vector<int> CUiAutomation::SelectedItems(CDialog* pDlg, int nId)
{
    return kv::ui::RunOnUiThread([&] {
        std::vector<int> selected;
        if (QTreeWidget* pList = ListOf(pDlg, nId)) {
            for (int i = 0; i < pList->topLevelItemCount(); ++i) {
                if (pList->topLevelItem(i)->isSelected())
                    selected.push_back(i);
            }
        }
        return selected;
    });
}

namespace {
// The point is in viewport coordinates, so the events have to go to the viewport and not to the
// list itself. An index without a row, such as -1, stands for a click on the empty area.
QPoint ItemPoint(QTreeWidget* pList, int nItem)
{
    if (QTreeWidgetItem* pItem = pList->topLevelItem(nItem))
        return pList->visualItemRect(pItem).center();
    // Below the last item.
    return QPoint(pList->viewport()->width() / 2, pList->viewport()->height() - 2);
}
}  // namespace

void CUiAutomation::DoubleClickItem(CDialog* pDlg, int nId, int nItem)
{
    kv::ui::PostToUiThread([pDlg, nId, nItem] {
        QTreeWidget* pList = ListOf(pDlg, nId);
        if (pList == nullptr)
            return;
        const QPoint pt = ItemPoint(pList, nItem);
        // This is the order in which Qt reports a double click: the second press arrives as
        // MouseButtonDblClick, and each press has its release.
        SendMouse(pList->viewport(), QEvent::MouseButtonPress, Qt::LeftButton, pt);
        SendMouse(pList->viewport(), QEvent::MouseButtonRelease, Qt::LeftButton, pt);
        SendMouse(pList->viewport(), QEvent::MouseButtonDblClick, Qt::LeftButton, pt);
        SendMouse(pList->viewport(), QEvent::MouseButtonRelease, Qt::LeftButton, pt);
    });
    Sync();
}

void CUiAutomation::RightClickItem(CDialog* pDlg, int nId, int nItem)
{
    kv::ui::PostToUiThread([pDlg, nId, nItem] {
        QTreeWidget* pList = ListOf(pDlg, nId);
        if (pList == nullptr)
            return;
        const QPoint pt = ItemPoint(pList, nItem);
        // The press may open a menu, and by the time it returns the dialog and its list can be
        // gone. The guarded pointer then reads null and the release is left out.
        QPointer<QWidget> pViewport(pList->viewport());
        SendMouse(pViewport, QEvent::MouseButtonPress, Qt::RightButton, pt);
        if (pViewport != nullptr)
            SendMouse(pViewport, QEvent::MouseButtonRelease, Qt::RightButton, pt);
    });
    Sync();
}

void CUiAutomation::ClickColumn(CDialog* pDlg, int nId, int nColumn)
{
    kv::ui::PostToUiThread([pDlg, nId, nColumn] {
        QTreeWidget* pList = ListOf(pDlg, nId);
        if (pList == nullptr)
            return;
        QHeaderView* pHeader = pList->header();
        // The middle of the heading keeps clear of the edges, where a press would start resizing
        // the column. A column that begins at 80 and is 50 wide is clicked at 105.
        const QPoint pt(pHeader->sectionViewportPosition(nColumn) + pHeader->sectionSize(nColumn) / 2,
                        pHeader->height() / 2);
        SendMouse(pHeader->viewport(), QEvent::MouseButtonPress, Qt::LeftButton, pt);
        SendMouse(pHeader->viewport(), QEvent::MouseButtonRelease, Qt::LeftButton, pt);
    });
    Sync();
}

// Only reads the menu and leaves it open, so ChoosePopupCommand or DismissPopupMenu has to follow.
// Each entry's command number comes from the action's data.
std::vector<MenuEntryInfo> CUiAutomation::WaitForPopupMenu()
{
    std::vector<MenuEntryInfo> entries;
    WaitUntil(
        [&] {
        QMenu* pMenu = ActivePopup();
        if (pMenu == nullptr)
            return false;
        entries.clear();
        for (QAction* pAction : pMenu->actions())
            entries.push_back(MenuEntryInfo{pAction->text().toStdString(), pAction->data().toUInt(),
                                            pAction->isEnabled(), pAction->isSeparator()});
        return true;
        },
        "a popup menu");
    return entries;
}

void CUiAutomation::ChoosePopupCommand(UINT nId)
{
    kv::ui::PostToUiThread([nId] {
        QMenu* pMenu = ActivePopup();
        if (pMenu == nullptr)
            return;
        for (QAction* pAction : pMenu->actions()) {
            // Separators are ruled out first, because an action without a number reads as 0. An
            // unknown number leaves the menu open.
            if (!pAction->isSeparator() && pAction->data().toUInt() == nId) {
                pMenu->setActiveAction(pAction);
                SendKey(pMenu, Qt::Key_Return);
                // Return can close the menu, so it is not looked at again after the key.
                return;
            }
        }
    });
    Sync();
}

void CUiAutomation::DismissPopupMenu()
{
    kv::ui::PostToUiThread([] {
        if (QMenu* pMenu = ActivePopup())
            SendKey(pMenu, Qt::Key_Escape);
    });
    Sync();
}

void CUiAutomation::RightClickBackground(CDialog* pDlg)
{
    kv::ui::PostToUiThread([pDlg] {
        if (!IsLive(pDlg) || pDlg->Widget() == nullptr)
            return;
        QWidget* pWidget = pDlg->Widget();
        // A point in the corner, sent straight to the dialog's own widget, so no control takes the
        // event first.
        const QPoint pt(1, 1);
        QContextMenuEvent event(QContextMenuEvent::Mouse, pt, pWidget->mapToGlobal(pt));
        QCoreApplication::sendEvent(pWidget, &event);
    });
    Sync();
}

void CUiAutomation::SysCommand(CDialog* pDlg, UINT nId)
{
    kv::ui::PostToUiThread([pDlg, nId] {
        // Checked when the posted call runs and not when it is posted, as the dialog may close in
        // between.
        if (IsLive(pDlg))
            pDlg->SendSysCommand(nId);
    });
    Sync();
}

void CUiAutomation::MenuCommand(CDialog* pDlg, UINT nId)
{
    kv::ui::PostToUiThread([pDlg, nId] {
        if (IsLive(pDlg))
            pDlg->SendMenuCommand(nId);
    });
    Sync();
}

// Copies what the box shows and leaves it open. The default button's text stays empty if the box
// has none.
MessageBoxInfo CUiAutomation::WaitForMessageBox()
{
    MessageBoxInfo info;
    WaitUntil(
        [&] {
        QMessageBox* pBox = VisibleTopLevel<QMessageBox>("kvMessageBox");
        if (pBox == nullptr)
            return false;
        info = MessageBoxInfo{
            pBox->text().toStdString(), pBox->windowTitle().toStdString(), pBox->property("kvType").toUInt(), {}, {}};
        for (QAbstractButton* pButton : pBox->buttons())
            info.astrButtons.push_back(pButton->text().toStdString());
        if (pBox->defaultButton() != nullptr)
            info.strDefaultButton = pBox->defaultButton()->text().toStdString();
        return true;
        },
        "a message box");
    return info;
}

bool CUiAutomation::IsMessageBoxOpen()
{
    Sync();
    return kv::ui::RunOnUiThread([] { return VisibleTopLevel<QMessageBox>("kvMessageBox") != nullptr; });
}

// Waits for the box itself, so it can directly follow the action that brings it up. The button is
// found by its answer number and not by its caption; if none matches, the box stays open. Without
// bSync the test goes on while the effects of the answer are still running.
void CUiAutomation::AnswerMessageBox(int nButton, bool bSync)
{
    WaitForMessageBox();
    kv::ui::PostToUiThread([nButton] {
        QMessageBox* pBox = VisibleTopLevel<QMessageBox>("kvMessageBox");
        if (pBox == nullptr)
            return;
        for (QAbstractButton* pButton : pBox->buttons()) {
            if (pButton->property("kvAnswer").toInt() == nButton) {
                pButton->click();
                return;
            }
        }
    });
    if (bSync)
        Sync();
}

// Gives one entry for each control whose text does not fit, as number and text, so an empty result
// means that all checked texts fit.
std::vector<std::string> CUiAutomation::TextsCutOff(CDialog* pDlg)
{
    return kv::ui::RunOnUiThread([pDlg] {
        std::vector<std::string> cut;
        if (!IsLive(pDlg) || pDlg->Widget() == nullptr)
            return cut;
        for (QWidget* pChild : pDlg->Widget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            // The ampersand that marks a mnemonic is not drawn, so "&Action" needs only the width
            // of "Action".
            const QString strShown = kv::ui::StripMnemonics(kv::ui::WidgetText(pChild));
            // An edit's text scrolls, and a static that ends long texts with an ellipsis does
            // so on purpose; only the other labels and captions have to fit.
            if (strShown.isEmpty() || qobject_cast<QLineEdit*>(pChild) != nullptr ||
                (pChild->property(kv::ui::kPropStyle).toUInt() & SS_ENDELLIPSIS) != 0)
                continue;
            const QFontMetrics metrics(pChild->font());
            int nNeeded = metrics.horizontalAdvance(strShown);
            int nRows = 1;
            // A push button's text may use all but its frame.
            if (qobject_cast<QPushButton*>(pChild) != nullptr)
                nNeeded += 2 * pChild->style()->pixelMetric(QStyle::PM_DefaultFrameWidth);
            else if (qobject_cast<QCheckBox*>(pChild) != nullptr)
                nNeeded += pChild->style()->pixelMetric(QStyle::PM_IndicatorWidth) +
                    pChild->style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing);
            else if (auto* pLabel = qobject_cast<QLabel*>(pChild); pLabel != nullptr && pLabel->wordWrap())
                nRows = std::max(1, pChild->height() / metrics.height());
            // For a wrapped label the room is its width times the lines that fit: 100 wide and 40
            // high at a line height of 13 gives 3 rows, thus 300. This is an estimate, as line
            // breaks leave some space unused. The second test catches a control lower than a
            // single line, which still counts as one row.
            if (nNeeded > pChild->width() * nRows || metrics.height() > pChild->height())
                cut.push_back(std::to_string(kv::ui::ControlId(pChild)) + ": " +
                              kv::ui::WidgetText(pChild).toStdString());
        }
        return cut;
    });
}

// Returns the folder the browser shows when it is found, which is the starting folder if nothing
// has been changed yet.
std::string CUiAutomation::WaitForFolderBrowser()
{
    std::string strFolder;
    WaitUntil(
        [&] {
        QFileDialog* pDialog = VisibleTopLevel<QFileDialog>("kvFolderBrowser");
        if (pDialog == nullptr)
            return false;
        strFolder = pDialog->directory().absolutePath().toStdString();
        return true;
        },
        "the folder browser");
    return strFolder;
}

// The title comes first, then the button captions, then the labels. Hidden and empty ones are left
// out, so positions after the title depend on what is shown.
std::vector<std::string> CUiAutomation::FolderBrowserTexts()
{
    WaitForFolderBrowser();
    return kv::ui::RunOnUiThread([] {
        std::vector<std::string> texts;
        QFileDialog* pDialog = VisibleTopLevel<QFileDialog>("kvFolderBrowser");
        if (pDialog == nullptr)
            return texts;
        texts.push_back(pDialog->windowTitle().toStdString());
        for (QAbstractButton* pButton : pDialog->findChildren<QPushButton*>()) {
            if (pButton->isVisible() && !pButton->text().isEmpty())
                texts.push_back(pButton->text().toStdString());
        }
        for (QLabel* pLabel : pDialog->findChildren<QLabel*>()) {
            if (pLabel->isVisible() && !pLabel->text().isEmpty())
                texts.push_back(pLabel->text().toStdString());
        }
        return texts;
    });
}

void CUiAutomation::AnswerFolderBrowser(const std::string& strFolder)
{
    WaitForFolderBrowser();
    kv::ui::PostToUiThread([strFolder] {
        QFileDialog* pDialog = VisibleTopLevel<QFileDialog>("kvFolderBrowser");
        if (pDialog == nullptr)
            return;
        // An empty folder stands for cancelling the browser.
        if (strFolder.empty()) {
            pDialog->reject();
            return;
        }
        pDialog->setDirectory(ToQ(strFolder));
        // accept() is protected in QFileDialog, so it is called by name through the meta-object.
        // The folder has to be set before, as accepting closes the dialog with it.
        QMetaObject::invokeMethod(pDialog, "accept");
    });
    Sync();
}

}  // namespace kv::uitest
