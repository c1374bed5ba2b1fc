#include "ui/dialogs/FileListCtrl.h"

#include "ui/dialogs/DialogIds.h"
#include "ui/toolkit/Menu.h"

#include <cctype>
#include <charconv>
#include <cstring>

namespace {

// The list that the comparison reads; set just before each sort (one sort at a time, on the
// UI thread).
CFileListCtrl* g_pSortedList = nullptr;
// Texts take part in a comparison up to this many bytes, terminator included.
constexpr int kCompareBufferSize = 30;

// The leading decimal number of the text as the C library reads it in the "C" locale: blanks,
// an optional sign, digits with an optional point and exponent; 0 when there is none. The
// user's locale must not turn "1.5MB" into 1.
double LeadingNumber(const std::string& strText)
{
    const char* p = strText.c_str();
    const char* pEnd = p + strText.size();
    while (p < pEnd && std::isspace(static_cast<unsigned char>(*p)) != 0)
        ++p;
    bool bNegative = false;
    if (p < pEnd && (*p == '+' || *p == '-')) {
        bNegative = *p == '-';
        ++p;
    }
    double dValue = 0.0;
    const std::from_chars_result result = std::from_chars(p, pEnd, dValue, std::chars_format::general);
    if (result.ec != std::errc() || result.ptr == p)
        return 0.0;
    return bNegative ? -dValue : dValue;
}

}  // namespace

CFileListSortState& FileListSortState()
{
    static CFileListSortState state;
    return state;
}

double SizeTextValue(const std::string& strText)
{
    const double dNumber = LeadingNumber(strText);
    if (strText.find('K') != std::string::npos)
        return dNumber * 1024.0;
    if (strText.find('M') != std::string::npos)
        return dNumber * 1024.0 * 1024.0;
    if (strText.find('G') != std::string::npos)
        return dNumber * 1024.0 * 1024.0 * 1024.0;
    return dNumber;
}

void CFileListCtrl::SortFileList(int nColumn, BOOL bToggle)
{
    // The direction array has room for the list's three columns only.
    if (nColumn < 0 || nColumn >= kColumnCount)
        return;
    CFileListSortState& state = FileListSortState();
    g_pSortedList = this;
    if (bToggle != FALSE) {
        int& nDirection = state.anDirection[static_cast<size_t>(nColumn)];
        nDirection = nDirection == 1 ? 2 : 1;
        state.nLastColumn = nColumn;
    }
    SortItems(&CFileListCtrl::CompareFileItems, static_cast<DWORD_PTR>(nColumn));
    g_pSortedList = nullptr;
}

int CFileListCtrl::CompareFileItems(LPARAM lParam1, LPARAM lParam2, LPARAM lParamSort)
{
    if (g_pSortedList == nullptr || lParamSort < 0 || lParamSort >= kColumnCount)
        return 0;
    const int nColumn = static_cast<int>(lParamSort);
    LVFINDINFO find{LVFI_PARAM, lParam1};
    const int nItem1 = g_pSortedList->FindItem(&find);
    find.lParam = lParam2;
    const int nItem2 = g_pSortedList->FindItem(&find);
    char szText1[kCompareBufferSize] = {};
    char szText2[kCompareBufferSize] = {};
    g_pSortedList->GetItemText(nItem1, nColumn, szText1, kCompareBufferSize);
    g_pSortedList->GetItemText(nItem2, nColumn, szText2, kCompareBufferSize);
    const int nDirection = FileListSortState().anDirection[static_cast<size_t>(nColumn)];

    if (nColumn == kSizeColumn) {
        const double dSize1 = SizeTextValue(szText1);
        const double dSize2 = SizeTextValue(szText2);
        const int nOrder = dSize1 < dSize2 ? 1 : (dSize1 > dSize2 ? -1 : 0);  // largest first
        return nDirection == 1 ? nOrder : -nOrder;
    }
    // Plain byte order of the texts: case-sensitive, no locale.
    const int nCompare = std::strcmp(szText1, szText2);
    const int nOrder = nCompare < 0 ? -1 : (nCompare > 0 ? 1 : 0);
    return nDirection == 1 ? nOrder : -nOrder;
}

void CFileListCtrl::OnRButtonDown(UINT nFlags, POINT point)
{
    // The default processing selects the item under the pointer first.
    CListCtrl::OnRButtonDown(nFlags, point);
    ClientToScreen(&point);
    CMenu menu;
    if (!menu.LoadMenu(IDR_FILE_LIST_MENU))
        return;
    CMenu* pPopup = menu.GetSubMenu(0);
    // The main window (the active window, the list's dialog) receives the chosen command.
    CWnd* pOwner = GetTopLevelParent();
    if (pPopup != nullptr && pOwner != nullptr)
        pPopup->TrackPopupMenu(TPM_LEFTALIGN | TPM_RIGHTBUTTON, point.x, point.y, pOwner);
    menu.DestroyMenu();
}
