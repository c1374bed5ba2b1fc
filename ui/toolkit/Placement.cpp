/*
 * Saves and restores window positions as centre points. Both directions work on the normal
 * rectangle of the window placement, so a maximised or minimised window counts with its restored
 * position. A restored rectangle is fitted to the primary screen before it is applied.
 */
#include "ui/toolkit/Placement.h"

#include "ui/toolkit/Wnd.h"

#include <QGuiApplication>
#include <QScreen>

void GetWindowCenter(CWnd* pWnd, POINT* pPoint)
{
    if (pWnd == nullptr || pPoint == nullptr)
        return;
    WINDOWPLACEMENT wp{};
    wp.length = sizeof wp;
    if (pWnd->GetWindowPlacement(&wp) == FALSE)
        return;
    const RECT& rc = wp.rcNormalPosition;
    pPoint->x = (rc.left + rc.right) / 2;
    pPoint->y = (rc.top + rc.bottom) / 2;
}

void CenterWindowAt(CWnd* pWnd, int x, int y)
{
    if (pWnd == nullptr || x < 0 || y < 0)
        return;
    WINDOWPLACEMENT wp{};
    wp.length = sizeof wp;
    if (pWnd->GetWindowPlacement(&wp) == FALSE)
        return;
    const LONG w = wp.rcNormalPosition.right - wp.rcNormalPosition.left;
    const LONG h = wp.rcNormalPosition.bottom - wp.rcNormalPosition.top;
    RECT rc;
    // The far edges are derived from the near ones, which keeps an odd size exact: x 500 and w 401
    // give left 300 and right 701.
    rc.left = x - w / 2;
    rc.top = y - h / 2;
    rc.right = rc.left + w;
    rc.bottom = rc.top + h;
    ClampRectToDesktop(&rc);
    wp.rcNormalPosition = rc;
    pWnd->SetWindowPlacement(&wp);
}

bool GetDesktopRect(RECT* pRect)
{
    QScreen* pScreen = QGuiApplication::primaryScreen();
    if (pScreen == nullptr || pRect == nullptr)
        return false;
    // QRect::right() is left + width - 1, whereas a RECT's right edge is exclusive, so the edges
    // are computed from the size.
    const QRect rc = pScreen->geometry();
    *pRect = RECT{rc.left(), rc.top(), rc.left() + rc.width(), rc.top() + rc.height()};
    return true;
}

void ClampRectTo(RECT* pRect, const RECT& rcDesktop)
{
    if (pRect == nullptr)
        return;
    RECT& rc = *pRect;
    const LONG nDesktopWidth = rcDesktop.right - rcDesktop.left;
    const LONG nDesktopHeight = rcDesktop.bottom - rcDesktop.top;
    // Size comes before position: once the rectangle is no larger than the desktop, a shift from
    // one edge cannot push it over the other. A negative size becomes 100, then is cut to the
    // desktop if needed.
    if (rc.right - rc.left < 0)
        rc.right = rc.left + 100;
    if (rc.right - rc.left > nDesktopWidth)
        rc.right = rc.left + nDesktopWidth;
    if (rc.bottom - rc.top < 0)
        rc.bottom = rc.top + 100;
    if (rc.bottom - rc.top > nDesktopHeight)
        rc.bottom = rc.top + nDesktopHeight;
    if (rc.left < rcDesktop.left) {
        const LONG d = rcDesktop.left - rc.left;
        rc.left += d;
        rc.right += d;
    } else if (rc.right > rcDesktop.right) {
        // On a desktop from 0 to 1920, a rectangle from 1800 to 2200 moves by 280 to 1520 to 1920.
        const LONG d = rc.right - rcDesktop.right;
        rc.left -= d;
        rc.right -= d;
    }
    if (rc.top < rcDesktop.top) {
        const LONG d = rcDesktop.top - rc.top;
        rc.top += d;
        rc.bottom += d;
    } else if (rc.bottom > rcDesktop.bottom) {
        const LONG d = rc.bottom - rcDesktop.bottom;
        rc.top -= d;
        rc.bottom -= d;
    }
}

void ClampRectToDesktop(RECT* pRect)
{
    RECT rcDesktop;
    // Without a screen the rectangle stays as it is.
    if (!GetDesktopRect(&rcDesktop))
        return;
    ClampRectTo(pRect, rcDesktop);
}
