// The Qt widgets behind a dialog and its list-view control: they turn keys, clicks and
// closes into the commands and notifications that the dialog's message map expects.
#pragma once

#include "resources/DialogTemplate.h"

#include <QDialog>
#include <QTreeWidget>

class CDialog;
class CListCtrl;

namespace kv::ui {

class CDialogWidget : public QDialog {
public:
    explicit CDialogWidget(QWidget* pParent);
    CDialog* Owner() const;

protected:
    void keyPressEvent(QKeyEvent* pEvent) override;
    void closeEvent(QCloseEvent* pEvent) override;
    void contextMenuEvent(QContextMenuEvent* pEvent) override;
    void resizeEvent(QResizeEvent* pEvent) override;
};

// A report-view list: a flat tree widget with a header.
class CListWidget : public QTreeWidget {
public:
    CListWidget(QWidget* pParent, DWORD dwStyle);
    DWORD Style() const { return m_dwStyle; }
    // The default processing of the right button press that is being dispatched.
    void DefaultRightButtonDown();

protected:
    void mousePressEvent(QMouseEvent* pEvent) override;
    void mouseDoubleClickEvent(QMouseEvent* pEvent) override;
    void keyPressEvent(QKeyEvent* pEvent) override;
    void focusInEvent(QFocusEvent* pEvent) override;

private:
    void Notify(UINT nCode, int nItem = -1, int nSubItem = -1);

    DWORD m_dwStyle;
    QMouseEvent* m_pPendingPress = nullptr;
};

// Builds the dialog's widget tree from its template.
CDialogWidget* BuildDialogWidget(const CDialogTemplate& tmpl, QWidget* pParent);

}  // namespace kv::ui
