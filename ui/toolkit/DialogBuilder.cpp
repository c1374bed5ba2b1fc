// Builds a dialog's widgets from its template: one widget per control, placed by the
// template's rectangle in dialog units of the dialog's font.
#include "ui/toolkit/Beep.h"
#include "ui/toolkit/ControlText.h"
#include "ui/toolkit/Dialog.h"
#include "ui/toolkit/DialogUnits.h"
#include "ui/toolkit/DialogWidgets.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>

namespace kv::ui {
namespace {

// Shows a label's text again, elided for its new width, after each resize. Owned by the label.
class CElideOnResize : public QObject {
public:
    explicit CElideOnResize(QLabel* pLabel) : QObject(pLabel) { }
    bool eventFilter(QObject* pWatched, QEvent* pEvent) override
    {
        if (pEvent->type() == QEvent::Resize) {
            if (auto* pLabel = qobject_cast<QLabel*>(pWatched))
                SetWidgetText(pLabel, WidgetText(pLabel));
        }
        return false;
    }
};

// Resolved when an event arrives, not when the control is built. The answer is null when the
// window has no CDialog attached, and callers then drop the event.
CDialog* DialogOf(QWidget* pWidget)
{
    return dynamic_cast<CDialog*>(CWnd::FromHandlePermanent(pWidget->window()));
}

QString Text(const char* psz)
{
    return QString::fromUtf8(psz != nullptr ? psz : "");
}

// The picture of a static bitmap control: the resource's own image when the script has one,
// else a plain panel of the bitmap's size with the product's texts painted by the caller.
QPixmap Picture(const CDialogItemTemplate& item, const QSize& size)
{
    // Image data that Qt cannot load falls through to the plain panel, so the control does not
    // stay empty.
    if (const CBitmapResource* pBitmap = FindBitmapResource(item.nImageId)) {
        QPixmap pixmap;
        if (pixmap.loadFromData(pBitmap->pData, static_cast<uint>(pBitmap->nSize)))
            return pixmap;
    }
    QPixmap pixmap(size);
    pixmap.fill(QColor(0xE8, 0xEE, 0xF6));
    return pixmap;
}

QWidget* MakeButton(const CDialogItemTemplate& item, QWidget* pParent)
{
    const DWORD dwType = item.dwStyle & BS_TYPEMASK;
    const int nId = item.nId;
    // A group box is not a QAbstractButton and sends no click, so it leaves before the connection
    // below.
    if (dwType == BS_GROUPBOX)
        return new QGroupBox(Text(item.pszText), pParent);
    QAbstractButton* pButton = nullptr;
    // Button types are numbers and not single bits, hence the comparison of the masked value.
    if (dwType == BS_CHECKBOX || dwType == BS_AUTOCHECKBOX) {
        pButton = new QCheckBox(Text(item.pszText), pParent);
    } else if (dwType == BS_RADIOBUTTON || dwType == BS_AUTORADIOBUTTON) {
        pButton = new QRadioButton(Text(item.pszText), pParent);
    } else {
        auto* pPush = new QPushButton(Text(item.pszText), pParent);
        // Otherwise Qt would let any push button with the focus become the default by itself.
        // Enter is decided by CDialog::HandleEnterKey.
        pPush->setAutoDefault(false);
        pPush->setDefault(dwType == BS_DEFPUSHBUTTON);
        pButton = pPush;
    }
    // clicked does not fire for setChecked, so DDX_Check can load a value without causing a
    // BN_CLICKED. The id is captured by value, and the button as context ends the connection with
    // its own life.
    QObject::connect(pButton, &QAbstractButton::clicked, pButton, [pButton, nId] {
        if (CDialog* pDialog = DialogOf(pButton))
            pDialog->SendControlCommand(nId, BN_CLICKED);
    });
    return pButton;
}

QWidget* MakeEdit(const CDialogItemTemplate& item, QWidget* pParent)
{
    auto* pEdit = new QLineEdit(pParent);
    pEdit->setText(Text(item.pszText));
    if ((item.dwStyle & ES_PASSWORD) != 0)
        pEdit->setEchoMode(QLineEdit::Password);
    pEdit->setReadOnly((item.dwStyle & ES_READONLY) != 0);
    pEdit->setFrame((item.dwStyle & WS_BORDER) != 0 || (item.dwExStyle & WS_EX_CLIENTEDGE) != 0);
    if ((item.dwStyle & ES_CENTER) != 0)
        pEdit->setAlignment(Qt::AlignCenter);
    else if ((item.dwStyle & ES_RIGHT) != 0)
        pEdit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    const int nId = item.nId;
    QObject::connect(pEdit, &QLineEdit::textChanged, pEdit, [pEdit, nId] {
        if (CDialog* pDialog = DialogOf(pEdit))
            pDialog->SendControlCommand(nId, EN_CHANGE);
    });
    // A character past the edit's limit is refused audibly, not dropped in silence.
    QObject::connect(pEdit, &QLineEdit::inputRejected, pEdit, [] { Beep(); });
    return pEdit;
}

QWidget* MakeStatic(const CDialogItemTemplate& item, QWidget* pParent, const QRect& rc)
{
    auto* pLabel = new QLabel(pParent);
    pLabel->setTextFormat(Qt::PlainText);
    pLabel->setProperty(kPropStyle, static_cast<uint>(item.dwStyle));
    const DWORD dwType = item.dwStyle & SS_TYPEMASK;
    if (dwType == SS_BITMAP || dwType == SS_ICON) {
        pLabel->setPixmap(Picture(item, rc.size()));
        pLabel->setAlignment(Qt::AlignCenter);
        return pLabel;
    }
    Qt::Alignment align = Qt::AlignLeft;
    if (dwType == SS_CENTER)
        align = Qt::AlignHCenter;
    else if (dwType == SS_RIGHT)
        align = Qt::AlignRight;
    align |= (item.dwStyle & SS_CENTERIMAGE) != 0 ? Qt::AlignVCenter : Qt::AlignTop;
    pLabel->setAlignment(align);
    pLabel->setWordWrap(dwType != SS_LEFTNOWORDWRAP && (item.dwStyle & SS_ENDELLIPSIS) == 0);
    if ((item.dwStyle & SS_ENDELLIPSIS) != 0) {
        // The ellipsis is placed again whenever the control's width changes.
        pLabel->installEventFilter(new CElideOnResize(pLabel));
    }
    if ((item.dwStyle & SS_SUNKEN) != 0 || (item.dwExStyle & WS_EX_STATICEDGE) != 0)
        pLabel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    SetWidgetText(pLabel, Text(item.pszText));
    return pLabel;
}

QWidget* MakeProgress(QWidget* pParent)
{
    auto* pProgress = new QProgressBar(pParent);
    pProgress->setRange(0, 100);
    pProgress->setValue(0);
    pProgress->setTextVisible(false);
    return pProgress;
}

QWidget* MakeControl(const CDialogItemTemplate& item, QWidget* pParent, const QRect& rc)
{
    switch (item.eClass) {
    case ControlClass::Button: return MakeButton(item, pParent);
    case ControlClass::Edit: return MakeEdit(item, pParent);
    case ControlClass::Static: return MakeStatic(item, pParent, rc);
    case ControlClass::ListView: return new CListWidget(pParent, item.dwStyle);
    case ControlClass::Progress: return MakeProgress(pParent);
    }
    return nullptr;
}

// StrongFocus doubles as the mark of a tab stop: FocusFirstTabStop and NextDlgCtrl stop only at
// such children. A control without WS_TABSTOP can still take the focus by a click.
Qt::FocusPolicy FocusPolicyOf(const CDialogItemTemplate& item)
{
    if (item.eClass == ControlClass::Static || item.eClass == ControlClass::Progress)
        return Qt::NoFocus;
    if ((item.eClass == ControlClass::Button) && (item.dwStyle & BS_TYPEMASK) == BS_GROUPBOX)
        return Qt::NoFocus;
    return (item.dwStyle & WS_TABSTOP) != 0 ? Qt::StrongFocus : Qt::ClickFocus;
}

bool IsRadioButton(const CDialogItemTemplate& item)
{
    const DWORD dwType = item.dwStyle & BS_TYPEMASK;
    return item.eClass == ControlClass::Button && (dwType == BS_RADIOBUTTON || dwType == BS_AUTORADIOBUTTON);
}

bool TakesMnemonicFocus(const CDialogItemTemplate& item)
{
    return item.eClass == ControlClass::Edit || item.eClass == ControlClass::ListView;
}

}  // namespace

CDialogWidget* BuildDialogWidget(const CDialogTemplate& tmpl, QWidget* pParent)
{
    auto* pDialog = new CDialogWidget(pParent);
    pDialog->setProperty(kPropTemplate, tmpl.nId);
    pDialog->setProperty(kPropStyle, static_cast<uint>(tmpl.dwStyle));
    pDialog->setWindowTitle(Text(tmpl.pszCaption));
    const QFont font = DialogFont(tmpl);
    pDialog->setFont(font);
    const CDialogBaseUnits units = BaseUnitsOf(font);
    const QRect rcClient = DialogUnitsToPixels(units, 0, 0, tmpl.cx, tmpl.cy);
    pDialog->setFixedSize(rcClient.size());
    // Dialogs have no minimise or maximise boxes and are not resized.
    Qt::WindowFlags flags =
        Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint;
    if ((tmpl.dwStyle & WS_SYSMENU) != 0)
        flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    pDialog->setWindowFlags(flags);

    QLabel* pPendingBuddy = nullptr;
    // Radio buttons that follow each other form one group, one of them checked at a time; a
    // radio button with WS_GROUP starts a new group, as any other control ends one.
    QButtonGroup* pRadioGroup = nullptr;
    for (int i = 0; i < tmpl.nItems; ++i) {
        const CDialogItemTemplate& item = tmpl.pItems[i];
        const QRect rc = DialogUnitsToPixels(units, item.x, item.y, item.cx, item.cy);
        QWidget* pControl = MakeControl(item, pDialog, rc);
        if (pControl == nullptr)
            continue;
        pControl->setProperty(kPropId, item.nId);
        if (!pControl->property(kPropStyle).isValid())
            pControl->setProperty(kPropStyle, static_cast<uint>(item.dwStyle));
        pControl->setGeometry(rc);
        pControl->setFocusPolicy(FocusPolicyOf(item));
        // Only the background stands for the system menu: a right click on a list, a button
        // or a progress bar does not reach it (the list has its own menu).
        if (item.eClass == ControlClass::ListView || item.eClass == ControlClass::Button ||
            item.eClass == ControlClass::Progress)
            pControl->setContextMenuPolicy(Qt::PreventContextMenu);
        pControl->setEnabled((item.dwStyle & WS_DISABLED) == 0);
        pControl->setVisible((item.dwStyle & WS_VISIBLE) != 0);
        if (IsRadioButton(item)) {
            if (pRadioGroup == nullptr || (item.dwStyle & WS_GROUP) != 0)
                pRadioGroup = new QButtonGroup(pDialog);
            pRadioGroup->addButton(static_cast<QAbstractButton*>(pControl));
        } else {
            pRadioGroup = nullptr;
        }
        // A static's mnemonic moves the focus to the edit or list after it.
        if (pPendingBuddy != nullptr && TakesMnemonicFocus(item)) {
            const QString strText = WidgetText(pPendingBuddy);
            pPendingBuddy->setBuddy(pControl);
            SetWidgetText(pPendingBuddy, strText);
        }
        pPendingBuddy = nullptr;
        auto* pLabel = qobject_cast<QLabel*>(pControl);
        if (pLabel != nullptr && (item.dwStyle & SS_NOPREFIX) == 0 && WidgetText(pLabel).contains(u'&'))
            pPendingBuddy = pLabel;
    }
    return pDialog;
}

}  // namespace kv::ui
