// Folders and environment. The system's folders come from environment settings:
//   KV_SYSTEM_DIR  the system folder ("the Windows directory": profile files, machine registry)
//   KV_USER_DIR    the per-user folder (per-user registry and other user-only files)
//   KV_RUNTIME_DIR the folder of the machine-wide named objects
//   KV_TWAIN_DSM   the Data Source Manager library loaded for notifications
// An unset or empty setting takes the default of an installed system (see each function).
#pragma once

#include "platform/WinTypes.h"

#include <string>

// Win32-shaped folder and environment reads. Each answers the length copied (without the
// terminator), or, when the buffer is too small, the size needed including the terminator
// (the buffer is then left as an empty string when it has room for one), or 0 on failure.
// The temporary folder: TMPDIR, else "/tmp", always ending with '/'.
DWORD GetTempPath(DWORD nBufferLength, LPSTR lpBuffer);
DWORD GetCurrentDirectory(DWORD nBufferLength, LPSTR lpBuffer);
// 0 when the variable is not set.
DWORD GetEnvironmentVariable(LPCSTR lpName, LPSTR lpBuffer, DWORD nSize);
// The system folder (no trailing '/').
UINT GetWindowsDirectory(LPSTR lpBuffer, UINT uSize);

namespace kv::platform {
// The value of an environment variable, or "" when it is not set.
std::string GetEnv(const char* pszName);
// KV_SYSTEM_DIR, default /var/lib/korvel.
std::string SystemDir();
// KV_USER_DIR, default $XDG_CONFIG_HOME/korvel, else $HOME/.config/korvel.
std::string UserDir();
// KV_RUNTIME_DIR, default /run/lock when it is a writable folder, else /tmp.
std::string RuntimeDir();
// The temporary folder without a trailing '/': TMPDIR, else /tmp.
std::string TempDir();
// KV_TWAIN_DSM, default libtwaindsm.so.
std::string TwainDsmName();
// Creates a folder and its missing parents with the given mode; true when it exists after.
bool MakeDirectories(const std::string& strPath, unsigned int nMode);
}
