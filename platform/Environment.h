// Folders and environment. The system's folders come from environment settings:
//   KV_SYSTEM_DIR  the system folder ("the Windows directory": profile files, machine registry)
//   KV_USER_DIR    the per-user folder (per-user registry and other user-only files)
//   KV_RUNTIME_DIR the folder of the user's named objects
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
// The folder of the user's named objects: KV_RUNTIME_DIR when set, else the user's own
// $XDG_RUNTIME_DIR/korvel, else /tmp/korvel-<uid>.
std::string RuntimeDir();
// Makes sure RuntimeDir() exists (a missing folder is created 0700) and, for the per-user
// defaults, that it is a real folder owned by this user that nobody else can write. False
// when it cannot be used.
bool PrepareRuntimeDir();
// The per-user folder below strBase when no runtime folder is named: strBase/korvel-<uid>.
std::string FallbackRuntimeDir(const std::string& strBase);
// Creates strPath with mode 0700 when missing (its parent must exist), then checks that it is a
// folder, not a link, owned by the effective user and not writable by group or others.
bool EnsurePrivateDir(const std::string& strPath);
// The temporary folder without a trailing '/': TMPDIR, else /tmp.
std::string TempDir();
// Creates a folder and its missing parents with the given mode; true when it exists after.
bool MakeDirectories(const std::string& strPath, unsigned int nMode);
}  // namespace kv::platform
