// Template, control and command identifiers of the dialogs (the numbers of the resource
// script, ui/dialogs/Dialogs.rc).
#pragma once

// Save-location settings dialog.
inline constexpr unsigned int IDD_SETTING = 5008;
inline constexpr int IDC_EDIT_SAVE_FOLDER = 5020;
inline constexpr int IDC_BTN_BROWSE = 5021;
inline constexpr int kSaveFolderMaxChars = 230;

// About dialog.
inline constexpr unsigned int IDD_ABOUTBOX = 5009;
inline constexpr int IDC_ABOUT_PICTURE = 1094;
inline constexpr int IDC_ABOUT_VERSION = 5023;
inline constexpr unsigned int IDB_ABOUT = 1000;
// The system-menu entry that opens it (compared after masking with 0xFFF0).
inline constexpr unsigned int IDM_ABOUTBOX = 16;

// Main mailbox window.
inline constexpr unsigned int IDD_MAIN = 5000;
inline constexpr int IDC_FILE_LIST = 5000;
inline constexpr int IDC_PROGRESS = 5006;
inline constexpr int IDC_SCANNER_LABEL = 5007;
inline constexpr int IDC_BTN_SCAN = 5013;
inline constexpr int IDC_MAILBOX_LABEL = 5014;
inline constexpr int IDC_STATUS = 5017;
inline constexpr int IDC_BTN_DELETE = 4;
inline constexpr int IDC_BTN_UPDATE = 3;
inline constexpr int IDC_BTN_SCANNER = 6;
inline constexpr int IDC_BTN_SETUP = 7;

// Right-click menu of the file list and its commands.
inline constexpr unsigned int IDR_FILE_LIST_MENU = 5007;
inline constexpr unsigned int ID_FILE_IMPORT = 32775;
inline constexpr unsigned int ID_FILE_DELETE = 32776;
inline constexpr unsigned int ID_FILE_UPDATE = 32777;

// String-table entries of these dialogs.
inline constexpr unsigned int IDS_VERSION_FORMAT = 1200;
inline constexpr unsigned int IDS_BAD_SAVE_FOLDER = 4000;
inline constexpr unsigned int IDS_ABOUT_MENU = 5000;
