// The session's texts built from the string table and the settings.
#pragma once

#include "platform/WinTypes.h"

#include <string>

class CSettings;

// The string-table text nID with its one "%s" replaced by strArgument (the text is never used
// as a format).
std::string FormatWithText(UINT nID, const std::string& strArgument);

// The text that names the current scanner in the window and the dialogs: "name(server)" of
// the current record, else the server as not registered, else nothing; '&' doubled so that
// a label shows it as it is.
std::string ScannerDisplayText(const CSettings& settings);
