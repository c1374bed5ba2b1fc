// Basic Win32 scalar types, handles and error codes used by the platform services.
// On Windows these come from <windows.h>; here they are our own.
#pragma once

#include <cstddef>
#include <cstdint>

using BOOL = int;
using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using LONG = std::int32_t;
using UINT = unsigned int;
using INT = int;
using LPSTR = char*;
using LPCSTR = const char*;
using LPBYTE = BYTE*;
using LPDWORD = DWORD*;
using LPVOID = void*;
using LPCVOID = const void*;
using SIZE_T = std::size_t;
using ULONGLONG = std::uint64_t;
using LONGLONG = std::int64_t;
using HANDLE = void*;
using HWND = void*;
using HMODULE = void*;

#ifndef TRUE
// Defined only if absent, so a definition from an earlier header stays in force.
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

#ifndef MAX_PATH
// As in Win32, the count includes the terminating NUL, leaving 259 characters.
#define MAX_PATH 260
#endif

// System error codes (winerror.h values).
inline constexpr LONG ERROR_SUCCESS = 0;
// The codes are LONG, as the registry functions return them; comparing one with a DWORD needs a
// cast, as CFtpConnection::Login does.
inline constexpr LONG ERROR_FILE_NOT_FOUND = 2;
inline constexpr LONG ERROR_PATH_NOT_FOUND = 3;
inline constexpr LONG ERROR_ACCESS_DENIED = 5;
inline constexpr LONG ERROR_INVALID_HANDLE = 6;
inline constexpr LONG ERROR_NOT_ENOUGH_MEMORY = 8;
inline constexpr LONG ERROR_WRITE_FAULT = 29;
inline constexpr LONG ERROR_READ_FAULT = 30;
inline constexpr LONG ERROR_LOCK_VIOLATION = 33;
// Login in CFtpConnection reports this code as an incorrect password when it comes from sending
// PASS.
inline constexpr LONG ERROR_INVALID_PARAMETER = 87;
inline constexpr LONG ERROR_INSUFFICIENT_BUFFER = 122;
inline constexpr LONG ERROR_ALREADY_EXISTS = 183;
inline constexpr LONG ERROR_FILENAME_EXCED_RANGE = 206;
// In Win32 the registry reports a buffer that is too small with this code, not with
// ERROR_INSUFFICIENT_BUFFER.
inline constexpr LONG ERROR_MORE_DATA = 234;
inline constexpr LONG ERROR_NOT_OWNER = 288;
inline constexpr LONG ERROR_BADKEY = 1010;
inline constexpr LONG ERROR_CANTOPEN = 1011;
inline constexpr LONG ERROR_CANTREAD = 1012;
inline constexpr LONG ERROR_CANTWRITE = 1013;
inline constexpr LONG ERROR_RESOURCE_DATA_NOT_FOUND = 1812;
// From here the list no longer follows numeric order, so search all of it before adding a code.
inline constexpr LONG ERROR_ENVVAR_NOT_FOUND = 203;
inline constexpr LONG ERROR_BAD_PATHNAME = 161;
inline constexpr LONG ERROR_KEY_DELETED = 1018;
