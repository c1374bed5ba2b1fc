// Message boxes shown with Qt behind the platform's MessageBox function, and the class
// library's AfxMessageBox over it.
#pragma once

#include "platform/MessageBox.h"

#include <string>

namespace kv::ui {
// Puts the Qt message box behind MessageBox, unless a test hook is installed already.
void InstallQtMessageBox();
// Takes it away again when it is still the installed handler.
void RemoveQtMessageBox();
// The Qt message box itself (any thread; shown on the UI thread). When no user can answer
// (CanAskUser) the text goes to the debug log as an ERR line and the box answers Cancel, No
// or its default button.
int QtMessageBox(HWND hWnd, const std::string& strText, const std::string& strCaption, UINT uType);
}  // namespace kv::ui

// The application's name: the caption of the source's message boxes.
std::string AfxGetAppName();

// The class library's message box: owned by the active window of the source, captioned with
// the application's name; without an icon in nType, OK and OK/Cancel boxes get the
// exclamation icon and Yes/No boxes the question icon.
int AfxMessageBox(const std::string& strText, UINT nType = MB_OK);
int AfxMessageBox(UINT nIDPrompt, UINT nType = MB_OK);
