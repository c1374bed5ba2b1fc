// Texts the toolkit takes from the string table.
#pragma once

#include "platform/WinTypes.h"

#include <string>

// The class library's message text of an identifier (61712 and the like), in the user's
// language, from the string table.
std::string AfxClassLibraryText(UINT nId);
