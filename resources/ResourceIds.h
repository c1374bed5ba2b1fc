// Identifiers of the resource script: strings, dialog templates, controls, menus and commands,
// icon and bitmap. The script (Korvel7020K.rc and the files it includes) and the C++ code both
// include this file, so that every identifier is written down once. Plain #defines of numbers:
// the resource compiler reads nothing else.
#pragma once

// ---- Strings ------------------------------------------------------------------------------

// The source's identity (TW_IDENTITY texts).
#define IDS_VERSION_INFO 1
#define IDS_MANUFACTURER 2
#define IDS_PRODUCT_FAMILY 3
#define IDS_PRODUCT_NAME 4

// Registry company key, application name (message captions, the session lock), registry root.
#define IDS_REGISTRY_KEY 50
#define IDS_APP_NAME 51
#define IDS_REGISTRY_ROOT 52

// The Data Source Manager library loaded for notifications, and its entry point.
#define IDS_DSM_LIBRARY 100
#define IDS_DSM_ENTRY 101

// Error reports: caption, the condition texts, the text of an unknown condition.
#define IDS_ERR_CAPTION 150
#define IDS_COND_BADCAP 151
#define IDS_COND_BADPROTOCOL 152
#define IDS_COND_BADVALUE 153
#define IDS_COND_BUMMER 154
#define IDS_COND_OPERATIONERROR 155
#define IDS_COND_LOWMEMORY 156
#define IDS_COND_MAXCONNECTIONS 157
#define IDS_COND_NODS 158
#define IDS_COND_SEQERROR 159
#define IDS_COND_SUCCESS 160
#define IDS_COND_UNKNOWN 161

// Context texts of the error reports.
#define IDS_ERR_IDENTITY 200
#define IDS_ERR_OPENDS 201
#define IDS_ERR_CLOSEDS 202
#define IDS_ERR_PALETTE8 203
#define IDS_ERR_IMAGEINFO 204
#define IDS_ERR_IMAGENATIVEXFER 205
#define IDS_ERR_IMAGEMEMXFER 206
#define IDS_ERR_XFER 207
#define IDS_ERR_XFERGROUP 208
#define IDS_ERR_SETUPFILEXFER 209
#define IDS_ERR_SETUPMEMXFER 210
#define IDS_ERR_USERINTERFACE 211
#define IDS_ERR_ENABLEDS 212
#define IDS_ERR_DISABLEDS 213
#define IDS_ERR_PENDINGXFER 214
#define IDS_ERR_IMAGEFILEXFER 215

// Capability ranges: the first of four texts each (default and current, minimum, maximum, step).
#define IDS_RANGE_XRESOLUTION 405
#define IDS_RANGE_THRESHOLD 410
#define IDS_RANGE_BRIGHTNESS 423
#define IDS_RANGE_HIGHLIGHT 427
#define IDS_RANGE_CONTRAST 431
#define IDS_RANGE_GAMMA 435
#define IDS_RANGE_SHADOW 439

// Default name of the bitmap file of file transfers.
#define IDS_FILEXFER_NAME 445

// Column headings: the file list (name, date/time, size follow each other), the scanner list.
#define IDS_COLUMN_NAME 1000
#define IDS_COLUMN_DATE 1001
#define IDS_COLUMN_SIZE 1002
#define IDS_COLUMN_SCANNER_NAME 1010
#define IDS_COLUMN_SERVER_NAME 1011

// About dialog.
#define IDS_VERSION_FORMAT 1200

// Questions and reports of the main window and the scanner list.
#define IDS_CANCEL_IMPORT 1500
#define IDS_FILE_NOT_DELETED 1501
#define IDS_FTP_CONNECT_FAILED 1502
#define IDS_CONFIRM_DELETE_SCANNER 1503
#define IDS_CONFIRM_DELETE_FILES 1504

// Import progress.
#define IDS_TRANSFERRING 1600
#define IDS_IMPORTING 1601

// The mailbox window waiting for the server.
#define IDS_CONNECTING_TO 1602
#define IDS_WAITING_FOR 1603

// Scanner label when the current scanner is not in the list.
#define IDS_NOT_REGISTERED 1700

// FTP failures.
#define IDS_FTP_ERROR 2000
#define IDS_FTP_CONNECTION_CUT 2001
#define IDS_FTP_FILE_NOT_FOUND 2050

// FTP failure texts: the download that would not start, and the texts of Internet error
// numbers shown when the server gave no text of its own.
#define IDS_INET_TIMEOUT 2010
#define IDS_INET_EXTENDED_ERROR 2011
#define IDS_INET_INTERNAL_ERROR 2012
#define IDS_INET_NAME_NOT_RESOLVED 2013
#define IDS_INET_INVALID_OPTION 2014
#define IDS_INET_INCORRECT_PASSWORD 2015
#define IDS_INET_OPERATION_CANCELLED 2016
#define IDS_INET_INCORRECT_HANDLE_STATE 2017
#define IDS_INET_CANNOT_CONNECT 2018
#define IDS_INET_CONNECTION_ABORTED 2019
#define IDS_INET_TRANSFER_IN_PROGRESS 2020
#define IDS_INET_SECURITY_CHANNEL_ERROR 2021
#define IDS_INET_INVALID_CA 2022
#define IDS_INET_SEC_INVALID_CERT 2023
#define IDS_INET_TLS_NOT_OFFERED 2024
#define IDS_INET_CONNECTION_RESET 2025
#define IDS_FTP_OPEN_FAILED 2051

// Import failure.
#define IDS_UNABLE_TO_GET_FILES 3005

// Input checks of the dialogs.
#define IDS_BAD_SAVE_FOLDER 4000
#define IDS_NAME_TOO_LONG 4001
#define IDS_ENTER_SERVER_NAME 4100
#define IDS_ENTER_SCANNER_NAME 4101
#define IDS_SINGLE_BYTE_ONLY 4102
#define IDS_ALREADY_REGISTERED 4103
#define IDS_NO_PLUS 4104
#define IDS_SELECT_FILE 4105
#define IDS_SELECT_SCANNER 4106

// Connection security of a scanner: the three Security values (the scanner settings' choice
// and the scanner list's column), the first-use question and the refusals naming fingerprints.
#define IDS_SECURITY_OFF 1800
#define IDS_SECURITY_WHEN_OFFERED 1801
#define IDS_SECURITY_REQUIRED 1802
#define IDS_COLUMN_SECURITY 1803
#define IDS_TRUST_SCANNER 1804
#define IDS_CERT_CHANGED 1805
#define IDS_CERT_NOT_TRUSTED 1806

// System-menu entry of the dialogs.
#define IDS_ABOUT_MENU 5000

// Profile file of the scanner list.
#define IDS_PROFILE_NAME 14000

// Data-exchange messages of the dialog fields (the class library's own entries).
#define AFX_IDP_PARSE_INT 61712
#define AFX_IDP_PARSE_INT_RANGE 61714
#define AFX_IDP_PARSE_STRING_SIZE 61715

// Why a save folder is refused: the second line of message 4000.
#define IDS_FOLDER_MISSING 4010
#define IDS_FOLDER_NOT_WRITABLE 4011
#define IDS_NOT_A_FOLDER 4012

// The mailbox window's status line after a listing: an empty mailbox, a listing that failed.
#define IDS_MAILBOX_EMPTY 4020
#define IDS_LISTING_FAILED 4021

// ---- Icon and bitmap ----------------------------------------------------------------------
#define IDI_DIALOGS 5003
#define IDB_ABOUT 1000

// ---- Dialog templates and their controls --------------------------------------------------

// Main mailbox window.
#define IDD_MAIN 5000
#define IDC_FILE_LIST 5000
#define IDC_PROGRESS 5006
#define IDC_SCANNER_LABEL 5007
#define IDC_BTN_SCAN 5013
#define IDC_MAILBOX_LABEL 5014
#define IDC_STATUS 5017
#define IDC_BTN_DELETE 4
#define IDC_BTN_UPDATE 3
#define IDC_BTN_SCANNER 6
#define IDC_BTN_SETUP 7

// Login.
#define IDD_LOGIN 5001
#define IDC_EDIT_BOX_NO 5008
#define IDC_EDIT_PASSWORD 5009
#define IDC_CHECK_SAVE_PASSWORD 5010
#define IDC_BTN_CHANGE_SCANNER 4

// Scanner list.
#define IDD_SCANNER_LIST 5002
#define IDC_SCANNER_LIST 5012
#define IDC_BTN_ADD_SCANNER 5015
#define IDC_BTN_EDIT_SCANNER 8
#define IDC_BTN_DELETE_SCANNER 4

// Scanner settings.
#define IDD_SCANNER_SETTINGS 5005
#define IDC_EDIT_SCANNER_NAME 5019
#define IDC_EDIT_SERVER_NAME 5020
// The Security radio group, in the order of its values: Off, When offered, Required.
#define IDC_RADIO_SECURITY_OFF 5024
#define IDC_RADIO_SECURITY_WHEN_OFFERED 5025
#define IDC_RADIO_SECURITY_REQUIRED 5026

// Save-location settings.
#define IDD_SETTING 5008
#define IDC_EDIT_SAVE_FOLDER 5020
#define IDC_BTN_BROWSE 5021

// About box.
#define IDD_ABOUTBOX 5009
#define IDC_ABOUT_PICTURE 1094
#define IDC_ABOUT_VERSION 5023

// ---- Menus and their commands -------------------------------------------------------------

// Right-click menu of the scanner list.
#define IDR_SCANNER_LIST_MENU 5006
#define ID_SCANNER_ADD 32771
#define ID_SCANNER_EDIT 32772
#define ID_SCANNER_DELETE 32773
#define ID_SCANNER_SELECT 32774

// Right-click menu of the file list.
#define IDR_FILE_LIST_MENU 5007
#define ID_FILE_IMPORT 32775
#define ID_FILE_DELETE 32776
#define ID_FILE_UPDATE 32777

// The system-menu command that opens the About box (compared after masking with 0xFFF0).
#define IDM_ABOUTBOX 16
