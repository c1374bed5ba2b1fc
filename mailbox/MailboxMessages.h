// The mailbox client's messages to the user: string-table texts in stop-icon message boxes.
#pragma once

#include "resources/ResourceIds.h"
#include "platform/WinTypes.h"

#include <string>

namespace kv::mailbox {

// The string nID with its one %s or %d filled in.
std::string FormatString(UINT nID, const std::string& strArgument);
std::string FormatString(UINT nID, int nArgument);
std::string LoadText(UINT nID);
// A message box with the stop icon, owned by hWnd or, without one, by the application;
// captioned with the application's name, as the class library's message boxes are.
void ShowStopMessage(HWND hWnd, const std::string& strText);

}  // namespace kv::mailbox
