#include "ui/toolkit/DialogUnits.h"

#include <QFontMetrics>

#include <cstdint>
#include <cstdlib>

namespace kv::ui {

QFont DialogFont(const CDialogTemplate& tmpl)
{
    QFont font(QString::fromUtf8(tmpl.pszFontFace != nullptr ? tmpl.pszFontFace : ""));
    font.setStyleHint(QFont::SansSerif);
    font.setPointSize(tmpl.nPointSize > 0 ? tmpl.nPointSize : 8);
    return font;
}

CDialogBaseUnits BaseUnitsOf(const QFont& font)
{
    const QFontMetrics metrics(font);
    const int nExtent =
        metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    return CDialogBaseUnits{(nExtent / 26 + 1) / 2, metrics.height()};
}

int MulDiv(int a, int b, int c)
{
    if (c == 0)
        return -1;
    const std::int64_t nProduct = static_cast<std::int64_t>(a) * b;
    const std::int64_t nHalf = std::llabs(c) / 2;
    const std::int64_t nRounded =
        (nProduct >= 0) == (c > 0) ? nProduct + (c > 0 ? nHalf : -nHalf) : nProduct - (c > 0 ? nHalf : -nHalf);
    return static_cast<int>(nRounded / c);
}

QRect DialogUnitsToPixels(const CDialogBaseUnits& units, int x, int y, int cx, int cy)
{
    return QRect(MulDiv(x, units.cx, 4), MulDiv(y, units.cy, 8), MulDiv(cx, units.cx, 4), MulDiv(cy, units.cy, 8));
}

}  // namespace kv::ui
