// Copying a text into a caller's buffer the way the Win32 folder and environment calls do.
#pragma once

#include "platform/WinTypes.h"

#include <string>

namespace kv::platform {
// Answers the length copied without the terminator, or, when the buffer is too small, the size
// needed including the terminator (an empty string is left when there is room for one).
DWORD CopyToBuffer(const std::string& strText, LPSTR lpBuffer, DWORD nSize);
// Copies at most nSize - 1 characters and the terminator; answers the characters copied.
DWORD CopyCut(const std::string& strText, LPSTR lpBuffer, DWORD nSize);
}  // namespace kv::platform
