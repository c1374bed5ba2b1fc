// Profile (INI) files with the behaviour of the Windows profile API.
// A bare file name (no '/' or '\\') lives in the system folder (kv::platform::SystemDir()).
// Sections and keys match case-insensitively; one pair of surrounding quotes ("..." or '...')
// is removed from a value when it is read. Writers re-read the file under a lock and replace
// it atomically, so concurrent processes never tear it; the last writer wins per value.
#pragma once

#include "platform/WinTypes.h"

#include <string>

// The value as an integer (decimal, or 0x hexadecimal, with an optional sign), or nDefault
// when the key is missing or empty. Text that is not a number reads as 0.
UINT GetPrivateProfileInt(LPCSTR lpAppName, LPCSTR lpKeyName, INT nDefault, LPCSTR lpFileName);

// Copies the value (or lpDefault, or "" when that is null) into the buffer, cut to nSize - 1
// characters plus the terminator; answers the number of characters copied.
// A null lpKeyName lists the section's keys, a null lpAppName the file's sections, each
// terminated by a zero and the list by a second zero.
DWORD GetPrivateProfileString(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpDefault, LPSTR lpReturnedString, DWORD nSize,
                              LPCSTR lpFileName);

// Writes the value; a null lpString deletes the key, a null lpKeyName removes the section.
// Removing what does not exist succeeds. FALSE when the file cannot be written or when a
// name or value holds a line break (it would change the file's structure).
BOOL WritePrivateProfileString(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpString, LPCSTR lpFileName);

namespace kv::platform {
// The file a profile file name stands for: bare names resolve to the system folder.
std::string ProfileFilePath(const char* pszFileName);
}  // namespace kv::platform
