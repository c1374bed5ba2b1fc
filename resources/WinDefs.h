// Window, control and message constants of the Win32 user interface that the dialogs and the
// resource script use, with their Win32 values, and the small geometry records.
#pragma once

#include "platform/MessageBox.h"
#include "platform/WinTypes.h"

#include <cstdint>

using UINT_PTR = std::uintptr_t;
using LPARAM = std::intptr_t;
using WPARAM = std::uintptr_t;
using LRESULT = std::intptr_t;
using DWORD_PTR = std::uintptr_t;
using INT_PTR = std::intptr_t;
// An icon: the resource it comes from.
using HICON = const struct CBitmapResource*;

struct POINT {
    LONG x;
    LONG y;
};

// By Win32 convention right and bottom lie just outside the rectangle, so the width is right -
// left with no 1 added.
struct RECT {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
};

// WINDOWPLACEMENT: only the normal (restored) rectangle and the show state are kept.
struct WINDOWPLACEMENT {
    UINT length;
    UINT flags;
    UINT showCmd;
    POINT ptMinPosition;
    POINT ptMaxPosition;
    RECT rcNormalPosition;
};

// Window styles (winuser.h).
inline constexpr DWORD WS_OVERLAPPED = 0x00000000;
// The top bit of a 32-bit word: the value fits only an unsigned type, so styles should stay in
// DWORD.
inline constexpr DWORD WS_POPUP = 0x80000000;
inline constexpr DWORD WS_CHILD = 0x40000000;
inline constexpr DWORD WS_VISIBLE = 0x10000000;
inline constexpr DWORD WS_DISABLED = 0x08000000;
// WS_BORDER and WS_DLGFRAME together (0x00800000 | 0x00400000). Test for it with (style &
// WS_CAPTION) == WS_CAPTION, as a nonzero result alone also fits a window with just a border.
inline constexpr DWORD WS_CAPTION = 0x00C00000;
inline constexpr DWORD WS_BORDER = 0x00800000;
inline constexpr DWORD WS_DLGFRAME = 0x00400000;
inline constexpr DWORD WS_VSCROLL = 0x00200000;
inline constexpr DWORD WS_HSCROLL = 0x00100000;
inline constexpr DWORD WS_SYSMENU = 0x00080000;
inline constexpr DWORD WS_THICKFRAME = 0x00040000;
// WS_GROUP and WS_TABSTOP have the same bits as WS_MINIMIZEBOX and WS_MAXIMIZEBOX below. The bits
// mean the first pair on a control and the second on a top-level window, so check which kind it is
// before reading them.
inline constexpr DWORD WS_GROUP = 0x00020000;
inline constexpr DWORD WS_TABSTOP = 0x00010000;
inline constexpr DWORD WS_MINIMIZEBOX = 0x00020000;
inline constexpr DWORD WS_MAXIMIZEBOX = 0x00010000;
inline constexpr DWORD WS_EX_DLGMODALFRAME = 0x00000001;
inline constexpr DWORD WS_EX_CLIENTEDGE = 0x00000200;
inline constexpr DWORD WS_EX_STATICEDGE = 0x00020000;
// Dialog styles.
inline constexpr DWORD DS_SETFONT = 0x0040;
inline constexpr DWORD DS_MODALFRAME = 0x0080;
inline constexpr DWORD DS_CENTER = 0x0800;
// Contains the DS_SETFONT bit (0x0040) plus 0x0008, so a test for DS_SETFONT also succeeds on a
// DS_SHELLFONT template.
inline constexpr DWORD DS_SHELLFONT = 0x0048;
// Button styles.
inline constexpr DWORD BS_PUSHBUTTON = 0x0000;
inline constexpr DWORD BS_DEFPUSHBUTTON = 0x0001;
inline constexpr DWORD BS_CHECKBOX = 0x0002;
inline constexpr DWORD BS_AUTOCHECKBOX = 0x0003;
inline constexpr DWORD BS_RADIOBUTTON = 0x0004;
inline constexpr DWORD BS_AUTORADIOBUTTON = 0x0009;
inline constexpr DWORD BS_GROUPBOX = 0x0007;
// The button kinds are numbers in the low four bits, not flags: BS_AUTOCHECKBOX (3) contains the
// bits of BS_DEFPUSHBUTTON and BS_CHECKBOX. Mask first, then compare: 0x50010009 & 0x000F is 9,
// BS_AUTORADIOBUTTON.
inline constexpr DWORD BS_TYPEMASK = 0x000F;
// Edit styles.
inline constexpr DWORD ES_LEFT = 0x0000;
inline constexpr DWORD ES_CENTER = 0x0001;
inline constexpr DWORD ES_RIGHT = 0x0002;
inline constexpr DWORD ES_MULTILINE = 0x0004;
inline constexpr DWORD ES_UPPERCASE = 0x0008;
inline constexpr DWORD ES_LOWERCASE = 0x0010;
inline constexpr DWORD ES_PASSWORD = 0x0020;
inline constexpr DWORD ES_AUTOVSCROLL = 0x0040;
inline constexpr DWORD ES_AUTOHSCROLL = 0x0080;
inline constexpr DWORD ES_READONLY = 0x0800;
inline constexpr DWORD ES_NUMBER = 0x2000;
// Static styles.
inline constexpr DWORD SS_LEFT = 0x0000;
inline constexpr DWORD SS_CENTER = 0x0001;
inline constexpr DWORD SS_RIGHT = 0x0002;
inline constexpr DWORD SS_ICON = 0x0003;
inline constexpr DWORD SS_BITMAP = 0x000E;
inline constexpr DWORD SS_LEFTNOWORDWRAP = 0x000C;
// Static kinds are numbers too, in the low five bits: SS_ICON (3) is not SS_CENTER with SS_RIGHT.
// The styles from SS_NOPREFIX on lie outside this mask and can be combined with a kind.
inline constexpr DWORD SS_TYPEMASK = 0x001F;
inline constexpr DWORD SS_NOPREFIX = 0x0080;
inline constexpr DWORD SS_NOTIFY = 0x0100;
inline constexpr DWORD SS_CENTERIMAGE = 0x0200;
inline constexpr DWORD SS_SUNKEN = 0x1000;
inline constexpr DWORD SS_ENDELLIPSIS = 0x4000;
// List-view styles (commctrl.h).
inline constexpr DWORD LVS_ICON = 0x0000;
inline constexpr DWORD LVS_REPORT = 0x0001;
inline constexpr DWORD LVS_SMALLICON = 0x0002;
inline constexpr DWORD LVS_LIST = 0x0003;
// LVS_LIST (3) fills the whole mask, so a test for the LVS_REPORT bit alone would also accept a
// list-mode view.
inline constexpr DWORD LVS_TYPEMASK = 0x0003;
inline constexpr DWORD LVS_SINGLESEL = 0x0004;
inline constexpr DWORD LVS_SHOWSELALWAYS = 0x0008;
inline constexpr DWORD LVS_SORTASCENDING = 0x0010;
inline constexpr DWORD LVS_SORTDESCENDING = 0x0020;
inline constexpr DWORD LVS_NOSORTHEADER = 0x8000;
// The LVS_EX_ values belong to the list view's own extended style word, not to the window's:
// 0x0001 there would be read as WS_EX_DLGMODALFRAME.
inline constexpr DWORD LVS_EX_GRIDLINES = 0x0001;
inline constexpr DWORD LVS_EX_FULLROWSELECT = 0x0020;
// Progress bar styles.
inline constexpr DWORD PBS_SMOOTH = 0x01;

// Window messages.
inline constexpr UINT WM_DESTROY = 0x0002;
inline constexpr UINT WM_CLOSE = 0x0010;
inline constexpr UINT WM_INITDIALOG = 0x0110;
inline constexpr UINT WM_COMMAND = 0x0111;
// Windows uses the low four bits of the command in wParam itself, so mask with 0xFFF0 before
// comparing with SC_CLOSE or an own entry.
inline constexpr UINT WM_SYSCOMMAND = 0x0112;
inline constexpr UINT WM_NOTIFY = 0x004E;
inline constexpr UINT WM_USER = 0x0400;
// System commands.
inline constexpr UINT SC_CLOSE = 0xF060;
// Notification codes of WM_COMMAND.
inline constexpr UINT BN_CLICKED = 0;
// WM_COMMAND carries this code in the high word of wParam and the control's identifier in the low
// word.
inline constexpr UINT EN_CHANGE = 0x0300;
// WM_NOTIFY codes (commctrl.h: NM_FIRST = 0, LVN_FIRST = -100).
inline constexpr UINT NM_CLICK = static_cast<UINT>(-2);
// The negative codes wrap to large unsigned numbers, -3 to 0xFFFFFFFD in 32 bits, which matches
// the unsigned NMHDR::code. Compare for equality, not for being below zero.
inline constexpr UINT NM_DBLCLK = static_cast<UINT>(-3);
inline constexpr UINT NM_RETURN = static_cast<UINT>(-4);
inline constexpr UINT NM_RCLICK = static_cast<UINT>(-5);
inline constexpr UINT LVN_ITEMCHANGED = static_cast<UINT>(-101);
inline constexpr UINT LVN_COLUMNCLICK = static_cast<UINT>(-108);
inline constexpr UINT LVN_KEYDOWN = static_cast<UINT>(-155);
// Virtual key codes that the list view reports.
inline constexpr WORD VK_DELETE = 0x2E;

// Control identifiers with a meaning of their own.
inline constexpr int IDC_STATIC = -1;
inline constexpr int ID_HELP = 0xE146;  // 57670, the class library's help command

// Menus.
inline constexpr UINT MF_STRING = 0x0000;
inline constexpr UINT MF_GRAYED = 0x0001;
inline constexpr UINT MF_DISABLED = 0x0002;
inline constexpr UINT MF_CHECKED = 0x0008;
inline constexpr UINT MF_POPUP = 0x0010;
inline constexpr UINT MF_SEPARATOR = 0x0800;
inline constexpr UINT TPM_LEFTALIGN = 0x0000;
inline constexpr UINT TPM_RIGHTBUTTON = 0x0002;
// Makes TrackPopupMenu return the chosen command, or 0 for none, instead of a plain success value.
inline constexpr UINT TPM_RETURNCMD = 0x0100;

// List-view items.
inline constexpr UINT LVIS_FOCUSED = 0x0001;
inline constexpr UINT LVIS_SELECTED = 0x0002;
inline constexpr UINT LVNI_ALL = 0x0000;
// The same number as LVIS_SELECTED but for another use: this one filters a search for the next
// item, the other is a bit of an item's state.
inline constexpr UINT LVNI_SELECTED = 0x0002;
inline constexpr UINT LVFI_PARAM = 0x0001;
inline constexpr int LVCFMT_LEFT = 0x0000;
// Right is 1 and center 2 here, the reverse of the ES_ and SS_ alignments, so a value cannot be
// passed from one family to the other.
inline constexpr int LVCFMT_RIGHT = 0x0001;
inline constexpr int LVCFMT_CENTER = 0x0002;

// Show commands.
inline constexpr int SW_HIDE = 0;
inline constexpr int SW_SHOWNORMAL = 1;
inline constexpr int SW_SHOW = 5;

// Notification header of WM_NOTIFY, and the list view's.
struct NMHDR {
    HWND hwndFrom;
    UINT_PTR idFrom;
    UINT code;
};

// The header must stay the first member: a WM_NOTIFY handler gets a pointer to NMHDR and casts it
// to this type once the code shows a list-view notification.
struct NMLISTVIEW {
    NMHDR hdr;
    int iItem;
    int iSubItem;
    // An item has just become selected when LVIS_SELECTED is set in uNewState and clear in
    // uOldState; looking at the new state alone would also catch changes to other bits.
    UINT uNewState;
    UINT uOldState;
    UINT uChanged;
    POINT ptAction;
    LPARAM lParam;
};

// A key pressed in a list view (LVN_KEYDOWN).
struct NMLVKEYDOWN {
    // First for the same reason as in NMLISTVIEW: the cast from the NMHDR pointer depends on it.
    NMHDR hdr;
    WORD wVKey;
    UINT flags;
};

// Help commands.
inline constexpr UINT HELP_CONTEXT = 0x0001;
