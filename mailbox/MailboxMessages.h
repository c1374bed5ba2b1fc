// The mailbox client's messages to the user: string-table texts in stop-icon message boxes.
#pragma once

#include "platform/WinTypes.h"

#include <string>

// String-table identifiers used by the mailbox client.
inline constexpr UINT IDS_APP_NAME = 51;              // the application's name: message captions
inline constexpr UINT IDS_FTP_CONNECT_FAILED = 1502;  // "Failed to connect to %s."
inline constexpr UINT IDS_FTP_ERROR = 2000;           // "FTP Error : %d."
inline constexpr UINT IDS_FTP_CONNECTION_CUT = 2001;  // "Connection to Server was cut."
inline constexpr UINT IDS_FTP_FILE_NOT_FOUND = 2050;  // "The file could not be found."
inline constexpr UINT IDS_UNABLE_TO_GET_FILES = 3005;  // "Unable to get files."

namespace kv::mailbox {

// The string nID with its one %s or %d filled in.
std::string FormatString(UINT nID, const std::string& strArgument);
std::string FormatString(UINT nID, int nArgument);
std::string LoadText(UINT nID);
// A message box with the stop icon, owned by hWnd or, without one, by the application;
// captioned with the application's name, as the class library's message boxes are.
void ShowStopMessage(HWND hWnd, const std::string& strText);

}  // namespace kv::mailbox
