// CFileListCtrl: the mailbox window's document list. Adds to the plain report-view list the
// right-click menu whose commands reach the main window, and sorting by a clicked column that
// is applied again after every refill.
#pragma once

#include "ui/toolkit/ListCtrl.h"

#include <array>
#include <string>

class CFileListCtrl : public CListCtrl {
public:
    // The list's three columns: name, date and time, size.
    static constexpr int kColumnCount = 3;
    static constexpr int kSizeColumn = 2;

    // Sorts the items by the column. With bToggle (a column click) the column's direction
    // changes first (the first click gives 1, later ones alternate 2, 1, ...) and it becomes
    // the last sort column; without it (a refill) the current direction is used again.
    void SortFileList(int nColumn, BOOL bToggle);

    // The list's comparison: positive when the item with lParam1 comes after the one with
    // lParam2. Texts compare by their first 29 bytes; the size column by the bytes a size
    // text stands for, largest first in direction 1.
    static int CompareFileItems(LPARAM lParam1, LPARAM lParam2, LPARAM lParamSort);

    // Shows the file list menu at the pointer once the press has selected the item under it.
    void OnRButtonDown(UINT nFlags, POINT point) override;
};

// The number of bytes a size text stands for: its leading number (0 when there is none) times
// 1024 for a "K" anywhere in it, else 1024² for "M", else 1024³ for "G".
double SizeTextValue(const std::string& strText);

// The sort state of the loaded module, shared by every showing of the main window: the
// direction last used per column (0 never sorted, 1 or 2) and the last sort column (-1: none).
struct CFileListSortState {
    std::array<int, CFileListCtrl::kColumnCount> anDirection{0, 0, 0};
    int nLastColumn = -1;
};
CFileListSortState& FileListSortState();
