// CWnd: the class library's window object over a Qt widget. A CWnd is either permanent (the
// dialog itself, or a control object bound with DDX_Control) or a temporary wrapper that the
// dialog keeps for GetDlgItem. Every call except PostMessage belongs to the UI thread.
#pragma once

#include "resources/WinDefs.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <string>

class CWnd {
public:
    CWnd() = default;
    virtual ~CWnd();
    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;

    // The widget as a window handle (null when there is no window).
    HWND GetSafeHwnd() const { return static_cast<HWND>(m_pWidget.data()); }
    QWidget* Widget() const { return m_pWidget.data(); }
    // The permanent object of a window handle of ours, or null.
    static CWnd* FromHandlePermanent(HWND hWnd);

    CWnd* GetTopLevelParent() const;
    // The dialog's control with this identifier (a temporary wrapper when none is bound).
    CWnd* GetDlgItem(int nId) const;

    void SetWindowText(const std::string& strText);
    std::string GetWindowText() const;
    int GetWindowTextLength() const;
    void SetDlgItemText(int nId, const std::string& strText);
    std::string GetDlgItemText(int nId) const;

    BOOL EnableWindow(BOOL bEnable = TRUE);
    BOOL ShowWindow(int nCmdShow);
    BOOL IsWindowVisible() const;
    CWnd* SetFocus();
    static CWnd* GetFocus();

    // Geometry in screen coordinates; the normal rectangle is the frame's.
    void GetWindowRect(RECT* pRect) const;
    void ClientToScreen(POINT* pPoint) const;
    BOOL GetWindowPlacement(WINDOWPLACEMENT* pPlacement) const;
    BOOL SetWindowPlacement(const WINDOWPLACEMENT* pPlacement);

    // Queues a message for the window's thread; callable from any thread. FALSE when the
    // window is gone.
    BOOL PostMessage(UINT nMsg, WPARAM wParam = 0, LPARAM lParam = 0);

    // The window's icon (an icon of the resource script, see AfxLoadIcon).
    HICON SetIcon(HICON hIcon, BOOL bBigIcon);

    // A message box owned by this window; a null caption is the application's name.
    int MessageBox(const std::string& strText, const char* pszCaption = nullptr, UINT nType = MB_OK);

    // Binds this object to a widget of a dialog (DDX_Control) or releases it.
    void Attach(QWidget* pWidget);
    QWidget* Detach();
    // Points a temporary wrapper at a widget without binding it.
    void AttachTemporary(QWidget* pWidget);

    // Message dispatch: the default answers 0.
    virtual LRESULT WindowProc(UINT nMsg, WPARAM wParam, LPARAM lParam);

protected:
    // Hands the thread-safe post target to a new widget, or clears it.
    void SetPostTarget(QWidget* pWidget);

    QPointer<QWidget> m_pWidget;

private:
    struct CPostTarget;
    std::shared_ptr<CPostTarget> m_pPostTarget;
};

// An icon of the resource script, or null.
HICON AfxLoadIcon(UINT nIDResource);

// The window that owns new top-level windows of the source: the active window of ours, else
// the last visible dialog; null when there is none.
CWnd* AfxGetMainWnd();

inline WORD LOWORD(WPARAM w)
{
    return static_cast<WORD>(w & 0xFFFF);
}
inline WORD HIWORD(WPARAM w)
{
    return static_cast<WORD>((w >> 16) & 0xFFFF);
}
inline WPARAM MAKEWPARAM(UINT lo, UINT hi)
{
    return (static_cast<WPARAM>(hi & 0xFFFF) << 16) | (lo & 0xFFFF);
}
