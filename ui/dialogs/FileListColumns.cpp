#include "ui/dialogs/FileListColumns.h"

#include <QFontMetrics>
#include <QFrame>
#include <QStyle>
#include <QWidget>

#include <algorithm>
#include <cstddef>

namespace {

// The texts each column is made wide enough for.
constexpr const char* kWidestColumnTexts[CFileListCtrl::kColumnCount] = {"SCAN0001.TIF", "2024/06/01 07:30:00",
                                                                         "1023.KB"};

}  // namespace

std::array<int, CFileListCtrl::kColumnCount> FitFileColumnWidths(const QWidget& list)
{
    const QFontMetrics metrics(list.font());
    // The cell's own margins and the header's sort mark.
    const int nPadding = 2 * metrics.averageCharWidth();
    std::array<int, CFileListCtrl::kColumnCount> needed{};
    std::array<int, CFileListCtrl::kColumnCount> widths{};
    for (std::size_t i = 0; i < widths.size(); ++i) {
        needed[i] = metrics.horizontalAdvance(QString::fromLatin1(kWidestColumnTexts[i])) + nPadding;
        widths[i] = std::max(kDefaultFileColumnWidths[i], needed[i]);
    }
    const auto* pFrame = qobject_cast<const QFrame*>(&list);
    const int nAvailable = list.width() - 2 * (pFrame != nullptr ? pFrame->frameWidth() : 0) -
        list.style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, &list);
    const int nExcess = widths[0] + widths[1] + widths[2] - nAvailable;
    if (nExcess > 0)
        widths[0] = std::max(needed[0], widths[0] - nExcess);
    return widths;
}
