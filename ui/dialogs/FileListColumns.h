// The default widths of the document list's columns: the widths the settings hold until the
// user changes one, fitted to the list's font and width when the window opens.
#pragma once

#include "ui/dialogs/FileListCtrl.h"

#include <array>

class QWidget;

inline constexpr std::array<int, CFileListCtrl::kColumnCount> kDefaultFileColumnWidths = {150, 120, 55};

// The default widths, each widened as far as the list's font needs for an 8.3 name, a date and
// a size (a larger font, a Japanese one). When they no longer fit side by side in the list (a
// vertical scroll bar included), the name column gives up its spare room first, so that the
// size stays in view.
std::array<int, CFileListCtrl::kColumnCount> FitFileColumnWidths(const QWidget& list);
