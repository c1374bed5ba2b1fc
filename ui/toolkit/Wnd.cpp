/*
 * Implements a window object on top of Qt widgets. Two links tie the pair together: the object
 * holds a guarded pointer that turns null when the widget is deleted, and a permanently bound
 * widget carries the object's address in the kPropWnd property, which is how lookups get from a
 * widget back to its object. Temporary wrappers have only the first link. Posted messages take a
 * third route, a shared target that is emptied when the object lets go of its widget, so that late
 * messages find nobody and are dropped.
 */
#include "ui/toolkit/Wnd.h"

#include "resources/DialogTemplate.h"
#include "ui/toolkit/ControlText.h"
#include "ui/toolkit/Dialog.h"
#include "ui/toolkit/MessageBoxQt.h"

#include <QAbstractButton>
#include <QApplication>
#include <QIcon>
#include <QPixmap>
#include <QScreen>

#include <mutex>

using kv::ui::kPropWnd;

// Shared by the window object and by each message still in the queue, so it can outlive the
// object. Both pointers are read and cleared under the mutex.
struct CWnd::CPostTarget {
    std::mutex m_mutex;
    QPointer<QWidget> m_pWidget;
    CWnd* m_pWnd = nullptr;
};

namespace {

QWidget* Child(const QWidget* pParent, int nId)
{
    if (pParent == nullptr)
        return nullptr;
    // Only direct children are searched, so a control nested in another widget is not found; if
    // two children share an identifier, the first one wins.
    for (QWidget* pChild : pParent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (kv::ui::ControlId(pChild) == nId)
            return pChild;
    }
    return nullptr;
}

QString ToQ(const std::string& str)
{
    return QString::fromUtf8(str.data(), static_cast<qsizetype>(str.size()));
}

}  // namespace

CWnd::~CWnd()
{
    // Messages still queued must find an empty target before the object is gone.
    SetPostTarget(nullptr);
    // The property is cleared only if it names this object. A temporary wrapper, or an object
    // whose widget was since bound to another, must not break that other binding.
    if (m_pWidget != nullptr && FromHandlePermanent(m_pWidget.data()) == this)
        m_pWidget->setProperty(kPropWnd, QVariant());
}

CWnd* CWnd::FromHandlePermanent(HWND hWnd)
{
    auto* pWidget = static_cast<QWidget*>(hWnd);
    if (pWidget == nullptr)
        return nullptr;
    // The address is stored as an integer. An unbound widget has no such property and gives an
    // invalid variant, hence null.
    const QVariant wnd = pWidget->property(kPropWnd);
    return wnd.isValid() ? reinterpret_cast<CWnd*>(wnd.value<quintptr>()) : nullptr;
}

// Sets both links and a new post target; with null it only drops the object's own link and target.
void CWnd::Attach(QWidget* pWidget)
{
    m_pWidget = pWidget;
    if (pWidget != nullptr)
        pWidget->setProperty(kPropWnd, QVariant::fromValue(reinterpret_cast<quintptr>(this)));
    SetPostTarget(pWidget);
}

// Leaves kPropWnd alone, so FromHandlePermanent does not find the wrapper and an existing
// permanent binding stays in force.
void CWnd::AttachTemporary(QWidget* pWidget)
{
    m_pWidget = pWidget;
    SetPostTarget(pWidget);
}

// Gives the widget back without deleting it; the pointer is saved first because the member is
// cleared on the way.
QWidget* CWnd::Detach()
{
    QWidget* pWidget = m_pWidget.data();
    if (pWidget != nullptr && FromHandlePermanent(pWidget) == this)
        pWidget->setProperty(kPropWnd, QVariant());
    SetPostTarget(nullptr);
    m_pWidget = nullptr;
    return pWidget;
}

// Makes a new target for each widget instead of refilling the old one: messages queued earlier
// hold the old target, find it empty and are dropped.
void CWnd::SetPostTarget(QWidget* pWidget)
{
    if (m_pPostTarget != nullptr) {
        // The lock ends with this block, before reset can destroy the mutex it holds.
        std::lock_guard lock(m_pPostTarget->m_mutex);
        m_pPostTarget->m_pWidget = nullptr;
        m_pPostTarget->m_pWnd = nullptr;
    }
    m_pPostTarget.reset();
    if (pWidget != nullptr) {
        m_pPostTarget = std::make_shared<CPostTarget>();
        m_pPostTarget->m_pWidget = pWidget;
        m_pPostTarget->m_pWnd = this;
    }
}

CWnd* CWnd::GetTopLevelParent() const
{
    if (m_pWidget == nullptr)
        return nullptr;
    // For a top-level widget, window() is the widget itself, so a bound dialog returns itself.
    return FromHandlePermanent(m_pWidget->window());
}

CWnd* CWnd::GetDlgItem(int nId) const
{
    QWidget* pChild = Child(m_pWidget.data(), nId);
    if (pChild == nullptr)
        return nullptr;
    // A bound control object goes first, so callers get the object with its own overrides. Only a
    // dialog can supply a wrapper for an unbound control; on other windows the result is null.
    if (CWnd* pPermanent = FromHandlePermanent(pChild))
        return pPermanent;
    if (auto* pDialog = dynamic_cast<const CDialog*>(this))
        return pDialog->TemporaryWrapper(pChild);
    return nullptr;
}

void CWnd::SetWindowText(const std::string& strText)
{
    kv::ui::SetWidgetText(m_pWidget.data(), ToQ(strText));
}

std::string CWnd::GetWindowText() const
{
    return kv::ui::WidgetText(m_pWidget.data()).toStdString();
}

int CWnd::GetWindowTextLength() const
{
    // Counts UTF-8 bytes, not characters, matching the size of GetWindowText: two kanji give 6.
    return static_cast<int>(GetWindowText().size());
}

void CWnd::SetDlgItemText(int nId, const std::string& strText)
{
    kv::ui::SetWidgetText(Child(m_pWidget.data(), nId), ToQ(strText));
}

std::string CWnd::GetDlgItemText(int nId) const
{
    return kv::ui::WidgetText(Child(m_pWidget.data(), nId)).toStdString();
}

BOOL CWnd::EnableWindow(BOOL bEnable)
{
    if (m_pWidget == nullptr)
        return FALSE;
    // The result is the state before the call: TRUE if the window was disabled.
    const BOOL bWasDisabled = m_pWidget->isEnabled() ? FALSE : TRUE;
    m_pWidget->setEnabled(bEnable != FALSE);
    return bWasDisabled;
}

BOOL CWnd::ShowWindow(int nCmdShow)
{
    if (m_pWidget == nullptr)
        return FALSE;
    const BOOL bWasVisible = m_pWidget->isVisible() ? TRUE : FALSE;
    // Every command other than SW_HIDE simply shows the widget; minimising or maximising is not
    // carried out here.
    m_pWidget->setVisible(nCmdShow != SW_HIDE);
    return bWasVisible;
}

BOOL CWnd::IsWindowVisible() const
{
    return m_pWidget != nullptr && m_pWidget->isVisible() ? TRUE : FALSE;
}

CWnd* CWnd::SetFocus()
{
    // Read before the focus moves, since afterwards it would name the new holder.
    CWnd* pPrevious = GetFocus();
    if (m_pWidget != nullptr)
        m_pWidget->setFocus(Qt::OtherFocusReason);
    return pPrevious;
}

CWnd* CWnd::GetFocus()
{
    QWidget* pFocus = QApplication::focusWidget();
    if (pFocus == nullptr)
        return nullptr;
    if (CWnd* pPermanent = FromHandlePermanent(pFocus))
        return pPermanent;
    // An unbound control gets its wrapper from the dialog that is its top-level window, if that is
    // a bound one.
    if (auto* pDialog = dynamic_cast<CDialog*>(FromHandlePermanent(pFocus->window())))
        return pDialog->TemporaryWrapper(pFocus);
    return nullptr;
}

void CWnd::GetWindowRect(RECT* pRect) const
{
    if (pRect == nullptr || m_pWidget == nullptr)
        return;
    // A top-level window is measured with its frame, a control by its own area. Right and bottom
    // are exclusive, while QRect::right() is one less: left 100 and width 640 give 740, not 739.
    QRect rc;
    if (m_pWidget->isWindow())
        rc = m_pWidget->frameGeometry();
    else
        rc = QRect(m_pWidget->mapToGlobal(QPoint(0, 0)), m_pWidget->size());
    *pRect = RECT{rc.left(), rc.top(), rc.left() + rc.width(), rc.top() + rc.height()};
}

void CWnd::ClientToScreen(POINT* pPoint) const
{
    if (pPoint == nullptr || m_pWidget == nullptr)
        return;
    const QPoint pt = m_pWidget->mapToGlobal(QPoint(pPoint->x, pPoint->y));
    *pPoint = POINT{pt.x(), pt.y()};
}

BOOL CWnd::GetWindowPlacement(WINDOWPLACEMENT* pPlacement) const
{
    if (pPlacement == nullptr || m_pWidget == nullptr)
        return FALSE;
    *pPlacement = WINDOWPLACEMENT{};
    pPlacement->length = sizeof(WINDOWPLACEMENT);
    pPlacement->showCmd = m_pWidget->isVisible() ? SW_SHOWNORMAL : SW_HIDE;
    // A minimised or maximised window's normal rectangle is the one it is restored to.
    const QRect rcFrame = m_pWidget->frameGeometry();
    const QRect rcClient = m_pWidget->geometry();
    QRect rc = rcFrame;
    if ((m_pWidget->isMinimized() || m_pWidget->isMaximized()) && !m_pWidget->normalGeometry().isEmpty()) {
        // normalGeometry leaves out the frame, so the current frame margins are added. With the
        // frame at (100, 100) and the client area at (108, 131), a normal corner of (200, 200)
        // becomes (192, 169).
        const QRect rcNormal = m_pWidget->normalGeometry();
        rc = rcNormal.adjusted(rcFrame.left() - rcClient.left(), rcFrame.top() - rcClient.top(),
                               rcFrame.right() - rcClient.right(), rcFrame.bottom() - rcClient.bottom());
    }
    pPlacement->rcNormalPosition = RECT{rc.left(), rc.top(), rc.left() + rc.width(), rc.top() + rc.height()};
    return TRUE;
}

BOOL CWnd::SetWindowPlacement(const WINDOWPLACEMENT* pPlacement)
{
    if (pPlacement == nullptr || m_pWidget == nullptr)
        return FALSE;
    // Only the left and top values are used; showCmd is ignored.
    const RECT& rc = pPlacement->rcNormalPosition;
    // move() places the frame's top-left corner; the size stays the dialog's fixed size.
    m_pWidget->move(rc.left, rc.top);
    return TRUE;
}

// TRUE means queued, not handled: the message is still dropped if the object lets go of its widget
// before delivery.
BOOL CWnd::PostMessage(UINT nMsg, WPARAM wParam, LPARAM lParam)
{
    // The local copy keeps the target and its mutex alive for as long as the lock is held.
    std::shared_ptr<CPostTarget> pTarget = m_pPostTarget;
    if (pTarget == nullptr)
        return FALSE;
    std::lock_guard lock(pTarget->m_mutex);
    if (pTarget->m_pWidget == nullptr || pTarget->m_pWnd == nullptr)
        return FALSE;
    // The widget is the receiver, so the call runs in its thread, and Qt discards it if the widget
    // is deleted first. Being queued, it never runs inside this call, where the mutex is still
    // held.
    QMetaObject::invokeMethod(
        pTarget->m_pWidget.data(),
        [pTarget, nMsg, wParam, lParam] {
        CWnd* pWnd = nullptr;
        {
            // The lock covers only the read. The handler may post again, detach or destroy the
            // window, each of which takes this same non-recursive mutex and would deadlock.
            std::lock_guard innerLock(pTarget->m_mutex);
            pWnd = pTarget->m_pWnd;
        }
        if (pWnd != nullptr)
            pWnd->WindowProc(nMsg, wParam, lParam);
        },
        Qt::QueuedConnection);
    return TRUE;
}

int CWnd::MessageBox(const std::string& strText, const char* pszCaption, UINT nType)
{
    // A null caption must be replaced before it reaches std::string, which cannot be built from
    // null.
    const std::string strCaption = pszCaption != nullptr ? pszCaption : AfxGetAppName();
    return ::MessageBox(GetSafeHwnd(), strText.c_str(), strCaption.c_str(), nType);
}

// Posted messages arrive here; derived classes override it to handle them.
LRESULT CWnd::WindowProc(UINT, WPARAM, LPARAM)
{
    return 0;
}

HICON AfxLoadIcon(UINT nIDResource)
{
    return FindIconResource(nIDResource);
}

HICON CWnd::SetIcon(HICON hIcon, BOOL)
{
    if (m_pWidget == nullptr)
        return nullptr;
    // The handle is kept in a property because a QIcon cannot be turned back into one, and the
    // caller expects the previous handle. The big/small flag is ignored, so both share one icon.
    const QVariant previous = m_pWidget->property("kvIcon");
    QPixmap pixmap;
    if (hIcon != nullptr && pixmap.loadFromData(hIcon->pData, static_cast<uint>(hIcon->nSize)))
        m_pWidget->setWindowIcon(QIcon(pixmap));
    m_pWidget->setProperty("kvIcon", QVariant::fromValue(reinterpret_cast<quintptr>(hIcon)));
    return previous.isValid() ? reinterpret_cast<HICON>(previous.value<quintptr>()) : nullptr;
}

CWnd* AfxGetMainWnd()
{
    // The active window may be one without a bound object, such as a plain Qt dialog, or there may
    // be none; both lead to the fallback.
    if (CWnd* pActive = CWnd::FromHandlePermanent(QApplication::activeWindow()))
        return pActive;
    return CDialog::LastVisibleDialog();
}
