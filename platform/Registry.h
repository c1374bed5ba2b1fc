// The registry: HKEY_LOCAL_MACHINE (machine-wide, in the system folder) and HKEY_CURRENT_USER
// (per user, in the user folder), each hive one REGEDIT4-style text file ("machine.reg",
// "user.reg"). Key and value names match case-insensitively; key paths use '\\'.
// Every call reads the file afresh; writers lock, re-read, change one thing and replace the
// file atomically (per-user files with mode 0600), so the last writer wins per value.
// Answers are Win32 error codes (ERROR_SUCCESS, ERROR_FILE_NOT_FOUND, ERROR_MORE_DATA, ...).
#pragma once

#include "platform/WinTypes.h"

#include <cstdint>

struct KvRegKey;
using HKEY = KvRegKey*;
using PHKEY = HKEY*;
using REGSAM = DWORD;

inline HKEY const HKEY_CURRENT_USER = reinterpret_cast<HKEY>(std::uintptr_t{0x80000001});
inline HKEY const HKEY_LOCAL_MACHINE = reinterpret_cast<HKEY>(std::uintptr_t{0x80000002});

// Value types.
inline constexpr DWORD REG_NONE = 0;
inline constexpr DWORD REG_SZ = 1;
inline constexpr DWORD REG_BINARY = 3;
inline constexpr DWORD REG_DWORD = 4;

// Access rights (accepted, not enforced beyond what the files' permissions allow).
inline constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
inline constexpr REGSAM KEY_SET_VALUE = 0x0002;
inline constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
inline constexpr REGSAM KEY_READ = 0x20019;
inline constexpr REGSAM KEY_WRITE = 0x20006;
inline constexpr REGSAM KEY_ALL_ACCESS = 0xF003F;

inline constexpr DWORD REG_OPTION_NON_VOLATILE = 0;
inline constexpr DWORD REG_CREATED_NEW_KEY = 1;
inline constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

// Opens an existing key; ERROR_FILE_NOT_FOUND when it does not exist.
LONG RegOpenKeyEx(HKEY hKey, LPCSTR lpSubKey, DWORD ulOptions, REGSAM samDesired, PHKEY phkResult);
// Opens the key, creating it and its parents when missing. lpClass and lpSecurityAttributes are
// ignored; lpdwDisposition (may be null) says whether the key was new.
LONG RegCreateKeyEx(HKEY hKey, LPCSTR lpSubKey, DWORD Reserved, LPSTR lpClass, DWORD dwOptions, REGSAM samDesired,
                    const void* lpSecurityAttributes, PHKEY phkResult, LPDWORD lpdwDisposition);
// Type and size of a value, and its data when lpData is not null (ERROR_MORE_DATA, with the
// needed size in *lpcbData, when the buffer is too small). A null or empty name is the
// key's default value.
LONG RegQueryValueEx(HKEY hKey, LPCSTR lpValueName, LPDWORD lpReserved, LPDWORD lpType, LPBYTE lpData,
                     LPDWORD lpcbData);
// Stores cbData bytes as a value of the given type (REG_SZ data includes its terminator).
LONG RegSetValueEx(HKEY hKey, LPCSTR lpValueName, DWORD Reserved, DWORD dwType, const BYTE* lpData, DWORD cbData);
LONG RegDeleteValue(HKEY hKey, LPCSTR lpValueName);
// Deletes a key that has no subkeys (ERROR_ACCESS_DENIED when it has some).
LONG RegDeleteKey(HKEY hKey, LPCSTR lpSubKey);
LONG RegCloseKey(HKEY hKey);
