// Window placement shared by the source's dialogs: each stores its centre when destroyed and
// centres itself on the saved point when initialised.
#pragma once

#include "resources/WinDefs.h"

class CWnd;

// The centre of the window's normal rectangle; nothing when either is missing.
void GetWindowCenter(CWnd* pWnd, POINT* pPoint);
// Centres the window's normal rectangle on (x, y), kept on the desktop; nothing when the
// window is missing or a coordinate is negative.
void CenterWindowAt(CWnd* pWnd, int x, int y);
// Fits the rectangle onto the desktop window's rectangle (the primary screen).
void ClampRectToDesktop(RECT* pRect);
// The same against a given desktop rectangle.
void ClampRectTo(RECT* pRect, const RECT& rcDesktop);
// The desktop window's rectangle; false when there is no screen.
bool GetDesktopRect(RECT* pRect);
