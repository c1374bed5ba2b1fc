// Dialog units: the dialog font's average character width is 4 horizontal units and its
// height 8 vertical units, as the dialog manager computes them.
#pragma once

#include "resources/DialogTemplate.h"

#include <QFont>
#include <QRect>

namespace kv::ui {
struct CDialogBaseUnits {
    int cx;
    int cy;
};

// The font named by the template (the system's sans-serif font stands in for a face that
// is not installed).
QFont DialogFont(const CDialogTemplate& tmpl);
// Average width of the 52 letters, rounded, and the font's height.
CDialogBaseUnits BaseUnitsOf(const QFont& font);
QRect DialogUnitsToPixels(const CDialogBaseUnits& units, int x, int y, int cx, int cy);
// MulDiv: a * b / c rounded to the nearest integer.
int MulDiv(int a, int b, int c);
}  // namespace kv::ui
