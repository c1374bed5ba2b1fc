/*
 * Reads and writes a control's text by finding out its Qt class, so that callers need not know
 * whether it is a label, edit, button, group box or window. A label keeps the text as set in a
 * dynamic property, because what it shows may have lost its markers or its end. Null widgets and
 * other classes are ignored or give an empty text.
 */
#include "ui/toolkit/ControlText.h"

#include "resources/WinDefs.h"

#include <QAbstractButton>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>

namespace kv::ui {

QString StripMnemonics(const QString& strText)
{
    QString strShown;
    strShown.reserve(strText.size());
    for (qsizetype i = 0; i < strText.size(); ++i) {
        // A marker is dropped and the character after it kept: "&Save && E&xit" becomes "Save &
        // Exit". For "&&" one "&" is added and the second skipped; a lone "&" at the end vanishes.
        if (strText[i] == u'&') {
            if (i + 1 < strText.size() && strText[i + 1] == u'&')
                strShown += u'&';
            ++i;
            if (i < strText.size() && strText[i] != u'&')
                strShown += strText[i];
            continue;
        }
        strShown += strText[i];
    }
    return strShown;
}

QString WidgetText(const QWidget* pWidget)
{
    if (pWidget == nullptr)
        return {};
    // Answers the text as set, not the shown one, which may be shortened.
    if (auto* pLabel = qobject_cast<const QLabel*>(pWidget))
        return pLabel->property(kPropText).toString();
    if (auto* pEdit = qobject_cast<const QLineEdit*>(pWidget))
        return pEdit->text();
    if (auto* pButton = qobject_cast<const QAbstractButton*>(pWidget))
        return pButton->text();
    if (auto* pGroup = qobject_cast<const QGroupBox*>(pWidget))
        return pGroup->title();
    if (pWidget->isWindow())
        return pWidget->windowTitle();
    return {};
}

void SetWidgetText(QWidget* pWidget, const QString& strText)
{
    if (pWidget == nullptr)
        return;
    if (auto* pLabel = qobject_cast<QLabel*>(pWidget)) {
        pLabel->setProperty(kPropText, strText);
        // A label without the property gives 0 and so has no style bits. With a buddy the markers
        // stay in the text, since QLabel itself then turns them into a shortcut.
        const DWORD dwStyle = pLabel->property(kPropStyle).toUInt();
        if ((dwStyle & SS_ENDELLIPSIS) != 0) {
            // A text longer than the control ends with an ellipsis instead of being cut.
            const QString strShown = (dwStyle & SS_NOPREFIX) != 0 ? strText : StripMnemonics(strText);
            // Cut for the label's present width, so the label needs its geometry before its text.
            pLabel->setText(pLabel->fontMetrics().elidedText(strShown, Qt::ElideRight, pLabel->contentsRect().width()));
        } else if ((dwStyle & SS_NOPREFIX) != 0 || pLabel->buddy() != nullptr)
            pLabel->setText(strText);
        else
            pLabel->setText(StripMnemonics(strText));
        return;
    }
    if (auto* pEdit = qobject_cast<QLineEdit*>(pWidget)) {
        pEdit->setText(strText);
        return;
    }
    if (auto* pButton = qobject_cast<QAbstractButton*>(pWidget)) {
        pButton->setText(strText);
        return;
    }
    if (auto* pGroup = qobject_cast<QGroupBox*>(pWidget)) {
        pGroup->setTitle(strText);
        return;
    }
    if (pWidget->isWindow())
        pWidget->setWindowTitle(strText);
}

int ControlId(const QWidget* pWidget)
{
    if (pWidget == nullptr)
        return 0;
    const QVariant id = pWidget->property(kPropId);
    // 0 stands for a control without an id.
    return id.isValid() ? id.toInt() : 0;
}

}  // namespace kv::ui
