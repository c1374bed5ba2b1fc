#include "ui/toolkit/DialogWidgets.h"

#include "ui/toolkit/ControlText.h"
#include "ui/toolkit/Dialog.h"
#include "ui/toolkit/ListCtrl.h"

#include <QAbstractButton>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPushButton>
#include <QResizeEvent>

namespace kv::ui {

namespace {
// The lookup goes through the top-level window, so a list nested in other widgets still finds its
// dialog; the result is null when that window is not bound to a CDialog.
CDialog* DialogOf(const QWidget* pWidget)
{
    if (pWidget == nullptr)
        return nullptr;
    return dynamic_cast<CDialog*>(CWnd::FromHandlePermanent(pWidget->window()));
}
}  // namespace

CDialogWidget::CDialogWidget(QWidget* pParent) : QDialog(pParent)
{
    setObjectName("kvDialog");
}

CDialog* CDialogWidget::Owner() const
{
    return dynamic_cast<CDialog*>(CWnd::FromHandlePermanent(const_cast<CDialogWidget*>(this)));
}

void CDialogWidget::keyPressEvent(QKeyEvent* pEvent)
{
    CDialog* pOwner = Owner();
    if (pOwner == nullptr) {
        QDialog::keyPressEvent(pEvent);
        return;
    }
    switch (pEvent->key()) {
    case Qt::Key_Escape: pOwner->SendControlCommand(IDCANCEL, BN_CLICKED); return;
    case Qt::Key_Return:
    case Qt::Key_Enter: pOwner->HandleEnterKey(); return;
    case Qt::Key_F1:
        if (pOwner->GetDlgItem(ID_HELP) != nullptr) {
            pOwner->SendControlCommand(ID_HELP, BN_CLICKED);
            return;
        }
        break;
    default: break;
    }
    QDialog::keyPressEvent(pEvent);
}

void CDialogWidget::closeEvent(QCloseEvent* pEvent)
{
    // The window's close box is the system menu's Close: the dialog decides.
    pEvent->ignore();
    if (CDialog* pOwner = Owner())
        pOwner->SendSysCommand(SC_CLOSE);
}

void CDialogWidget::resizeEvent(QResizeEvent* pEvent)
{
    QDialog::resizeEvent(pEvent);
    if (CDialog* pOwner = Owner())
        pOwner->LayOutControls(pEvent->size().width(), pEvent->size().height());
}

void CDialogWidget::contextMenuEvent(QContextMenuEvent* pEvent)
{
    // The dialog's background stands in for the title bar's system menu.
    CDialog* pOwner = Owner();
    if (pOwner == nullptr)
        return;
    CMenu* pMenu = pOwner->GetSystemMenu(FALSE);
    if (pMenu == nullptr || pMenu->GetMenuItemCount() == 0)
        return;
    const UINT nCommand = static_cast<UINT>(pMenu->TrackPopupMenu(
        TPM_RETURNCMD | TPM_RIGHTBUTTON, pEvent->globalPos().x(), pEvent->globalPos().y(), pOwner));
    if (nCommand != 0) {
        if (CDialog* pStill = Owner())
            pStill->SendSysCommand(nCommand);
    }
}

CListWidget::CListWidget(QWidget* pParent, DWORD dwStyle) : QTreeWidget(pParent), m_dwStyle(dwStyle)
{
    setObjectName("kvList");
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSortingEnabled(false);
    setColumnCount(0);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    viewport()->setContextMenuPolicy(Qt::PreventContextMenu);
    setSelectionMode((dwStyle & LVS_SINGLESEL) != 0 ? QAbstractItemView::SingleSelection
                                                    : QAbstractItemView::ExtendedSelection);
    setHeaderHidden((dwStyle & LVS_TYPEMASK) != LVS_REPORT);
    header()->setStretchLastSection(false);
    header()->setSectionsMovable(false);
    header()->setSectionsClickable((dwStyle & LVS_NOSORTHEADER) == 0);
    connect(header(), &QHeaderView::sectionClicked, this,
            [this](int nColumn) { Notify(LVN_COLUMNCLICK, -1, nColumn); });
    connect(this, &QTreeWidget::itemSelectionChanged, this, [this] { Notify(LVN_ITEMCHANGED); });
}

void CListWidget::Notify(UINT nCode, int nItem, int nSubItem)
{
    CDialog* pDialog = DialogOf(this);
    if (pDialog == nullptr)
        return;
    NMLISTVIEW nm{};
    nm.hdr.hwndFrom = static_cast<HWND>(this);
    nm.hdr.idFrom = static_cast<UINT_PTR>(ControlId(this));
    nm.hdr.code = nCode;
    nm.iItem = nItem;
    nm.iSubItem = nSubItem;
    // The structure lives on this stack frame, so a handler must not keep the pointer after it
    // returns.
    pDialog->SendNotify(ControlId(this), nCode, &nm.hdr);
}

void CListWidget::DefaultRightButtonDown()
{
    if (m_pPendingPress == nullptr)
        return;
    QMouseEvent* pEvent = m_pPendingPress;
    // Cleared before the event is used, so the default handling runs at most once per press;
    // further calls return early.
    m_pPendingPress = nullptr;
    QTreeWidget::mousePressEvent(pEvent);
    // As the list view does: a press beside every item deselects them all.
    if (!indexAt(pEvent->position().toPoint()).isValid())
        clearSelection();
}

void CListWidget::mousePressEvent(QMouseEvent* pEvent)
{
    if (pEvent->button() != Qt::RightButton) {
        QTreeWidget::mousePressEvent(pEvent);
        return;
    }
    m_pPendingPress = pEvent;
    const QPoint pt = pEvent->position().toPoint();
    auto* pControl = dynamic_cast<CListCtrl*>(CWnd::FromHandlePermanent(this));
    // The handler may destroy this widget; the guarded pointer tells whether members can still be
    // touched afterwards.
    QPointer<CListWidget> pSelf(this);
    if (pControl != nullptr)
        pControl->OnRButtonDown(0, POINT{pt.x(), pt.y()});
    else
        DefaultRightButtonDown();
    if (pSelf == nullptr)
        return;
    // An override may never have called the default handling. The event is valid only during this
    // dispatch, so the pointer must not outlive it.
    m_pPendingPress = nullptr;
    // Looked up after the handler, so the reported row reflects changes the handler made to the
    // list; -1 means no row under the pointer.
    const QModelIndex index = indexAt(pt);
    Notify(NM_RCLICK, index.isValid() ? index.row() : -1);
}

void CListWidget::mouseDoubleClickEvent(QMouseEvent* pEvent)
{
    QTreeWidget::mouseDoubleClickEvent(pEvent);
    if (pEvent->button() != Qt::LeftButton)
        return;
    const QModelIndex index = indexAt(pEvent->position().toPoint());
    Notify(NM_DBLCLK, index.isValid() ? index.row() : -1);
}

void CListWidget::focusInEvent(QFocusEvent* pEvent)
{
    const bool bHadCurrent = currentIndex().isValid();
    QTreeWidget::focusInEvent(pEvent);
    if (bHadCurrent || !currentIndex().isValid())
        return;
    // The view gives the focus frame to its first row. The frame goes where the selection is,
    // or nowhere while nothing is selected: a framed row that is not selected looks chosen but
    // is not, and the arrows then move from the selection (or select the first row).
    QTreeWidgetItem* pFirstSelected = nullptr;
    for (int i = 0; i < topLevelItemCount() && pFirstSelected == nullptr; ++i) {
        if (topLevelItem(i)->isSelected())
            pFirstSelected = topLevelItem(i);
    }
    if (pFirstSelected != nullptr)
        setCurrentItem(pFirstSelected, 0, QItemSelectionModel::NoUpdate);
    else
        selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
}

void CListWidget::keyPressEvent(QKeyEvent* pEvent)
{
    const bool bEnter = pEvent->key() == Qt::Key_Return || pEvent->key() == Qt::Key_Enter;
    CDialog* pDialog = DialogOf(this);
    // The keys that the list view reports to its dialog before its own handling.
    if (pEvent->key() == Qt::Key_Delete && pDialog != nullptr && pDialog->HandlesNotify(LVN_KEYDOWN, ControlId(this))) {
        NMLVKEYDOWN nm{};
        nm.hdr.hwndFrom = static_cast<HWND>(this);
        nm.hdr.idFrom = static_cast<UINT_PTR>(ControlId(this));
        nm.hdr.code = LVN_KEYDOWN;
        nm.wVKey = VK_DELETE;
        const QPointer<CListWidget> pSelf(this);
        pDialog->SendNotify(ControlId(this), LVN_KEYDOWN, &nm.hdr);
        if (pSelf == nullptr)
            return;
        pDialog = DialogOf(this);
    }
    if (bEnter && pDialog != nullptr && pDialog->HandlesNotify(NM_RETURN, ControlId(this))) {
        Notify(NM_RETURN);
        return;
    }
    QTreeWidget::keyPressEvent(pEvent);
}

}  // namespace kv::ui
